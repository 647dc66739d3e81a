/*
 * Composes the text of a device file from the settings, data types and exported variables, and
 * applies such a file to them again. ComposeDeviceFile builds both numbered sections first, since
 * either may refuse the save, then merges them and the main keys into the old text.
 * ApplyDeviceFile goes the other way, but refills the type table while merely updating records
 * already in the list. Both directions must agree on the key names and on the shift between
 * zero-based items and the one-based numbers of the file.
 */
#include "configurator/core/device_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/core/device_config.h"
#include "configurator/core/address_text.h"
#include "configurator/core/profile_text.h"

namespace configurator {
namespace {

using TKeys = std::vector<std::pair<std::string, std::string>>;

// Collects the "word#index=value" lines of one section in a single buffer. Text can fail and then
// leaves the buffer as it was; Key takes numbers and has no failure to report. Take moves the
// buffer out, so it must be the last call.
class TSectionWriter {
public:
    explicit TSectionWriter(size_t expected) { lines_.reserve(expected); }
    // false when the text cannot be written
    bool Text(const char* word, int32_t index, std::string_view text) {
        size_t start = lines_.size();
        lines_.append(word).append("#");
        Number(index);
        lines_.append("=");
        if (!AppendProfileValue(lines_, text)) {
            // Cuts off the key already appended, together with anything AppendProfileValue added
            // before it failed, so no partial line remains.
            lines_.resize(start);
            return false;
        }
        lines_.append("\r\n");
        return true;
    }
    void Key(const char* word, int32_t index, int32_t value) {
        lines_.append(word).append("#");
        Number(index);
        lines_.append("=");
        Number(value);
        lines_.append("\r\n");
    }
    std::string Take() { return std::move(lines_); }

private:
    void Number(int32_t value) {
        // The longest int32_t, -2147483648, takes 11 characters, so to_chars has room and its
        // error result needs no check.
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        lines_.append(digits, static_cast<size_t>(end - digits));
    }

    std::string lines_;
};

TComposedFile Refused(std::string message) {
    TComposedFile result;
    result.Message = std::move(message);
    return result;
}

std::string TextRefused(const std::string& name) {
    return "A text of " + name + " holds a line break and cannot be saved";
}

// All checks before anything is composed, so a refused save leaves no half-written file behind.
std::optional<std::string> TypesSection(const TTypeTable& types, std::string& lines) {
    TSectionWriter out(types.Count() * 64);
    for (size_t i = 0; i < types.Count(); ++i) {
        const TTypeRow& row = types.Row(i);
        // Numbers in the file start at 1: row 0 becomes Nazev#1, Konst#1 and OLEKonst#1, which
        // ApplyDeviceFile reads back with k from 1.
        int32_t k = static_cast<int32_t>(i + 1);
        if (!out.Text("Nazev", k, row.Name)) return TextRefused(row.Name);
        out.Key("Konst", k, DeviceTypeCodeOf(row.DeviceType));
        out.Key("OLEKonst", k, OpcTypeCodeOf(row.OpcType));
    }
    lines = out.Take();
    return std::nullopt;
}

std::optional<std::string> VariablesSection(const TVariableRecords& records, std::string& lines, int32_t& exported) {
    // about 150 bytes of keys and numbers for each exported record, besides its texts
    size_t expected = 0;
    for (const TVariable& v : records.Variables) {
        if (!IsExported(v)) continue;
        expected += 150 + v.Name.size() + v.DataType.size() + v.Namespace.size() + v.Access.size() + v.LowLimit.size() +
                    v.HiLimit.size() + v.OriginalName.size();
    }
    TSectionWriter out(expected);
    int32_t j = 0;
    for (const TVariable& v : records.Variables) {
        if (!IsExported(v)) continue;
        std::optional<int32_t> address = ConvertAddress(v.Address);
        if (!address) return "'" + v.Address + "' is not a valid integer value";
        // Hexadecimal text reaches this test as well: "$FFFF" is 65535 and passes, "$10000" is
        // 65536 and is refused.
        if (*address < 0 || *address > kHighestAddress) {
            return "The address " + v.Address + " of " + v.Name + " lies outside 0 to 65535";
        }
        // Counts only exported records, so the numbering has no gaps: with the second of three
        // records left out, the others become 1 and 2, and PocetPromenych is 2.
        ++j;
        bool written = out.Text("Nazev", j, v.Name);
        out.Key("Adresa", j, *address);
        // After a failed text the && chain writes no further texts, while the Key calls still add
        // their numbers; that does no harm, because the function returns below before lines
        // receives the buffer.
        written = written && out.Text("DatovyTyp", j, v.DataType) && out.Text("Adresovani", j, v.Namespace);
        out.Key("Priorita", j, v.Priority);
        written = written && out.Text("Pristup", j, v.Access) && out.Text("Minimum", j, v.LowLimit) &&
                  out.Text("Maximum", j, v.HiLimit) && out.Text("DactoNazev", j, v.OriginalName);
        if (!written) return TextRefused(v.Name);
    }
    lines = out.Take();
    exported = j;
    return std::nullopt;
}

}  // namespace

TComposedFile ComposeDeviceFile(std::string_view old, const TDeviceSettings& settings, const TTypeTable& types,
                                const TVariableRecords& records) {
    std::string typeLines, variableLines;
    int32_t exported = 0;
    if (auto fault = TypesSection(types, typeLines)) return Refused(*fault);
    if (auto fault = VariablesSection(records, variableLines, exported)) return Refused(*fault);
    auto serverName = ProfileValue(settings.ServerName), ip = ProfileValue(settings.Ip),
         socket = ProfileValue(settings.Socket);
    if (!serverName || !ip || !socket) return Refused(TextRefused(settings.ServerName));

    // An item outside the list is written as 0, which ApplyDeviceFile turns into -1, no choice;
    // item 2 is written as 3 and read back as 2.
    bool portChosen = settings.Port >= 0 && settings.Port < kPortItems;
    // This test also protects the index into kBaudrates below; without a valid item, Baudrate is
    // written empty.
    bool baudrateChosen = settings.Baudrate >= 0 && settings.Baudrate < static_cast<int32_t>(kBaudrates.size());
    TKeys main = {
        {"COMPort", std::to_string(portChosen ? settings.Port + 1 : 0)},
        {"CisloStanice", "0"},
        {"ServerName", *serverName},
        {"COMPortIP", *ip},
        {"Baudrate", baudrateChosen ? kBaudrates[settings.Baudrate] : ""},
        {"COMPortSocket", *socket},
        {"COMPortTyp", std::to_string(settings.PortType >= 0 && settings.PortType <= 1 ? settings.PortType : -1)},
        {"Verze", std::to_string(settings.Version >= 0 && settings.Version <= 1 ? settings.Version + 1 : 0)},
        {"Timeout", std::to_string(settings.Timeout)},
        {"PocetTypu", std::to_string(types.Count())},
        {"PocetPromenych", std::to_string(exported)},
    };
    TProfileMerge merge(old);
    merge.SetKeys(kMainSection, std::move(main));
    merge.ReplaceSection(kTypesSection, std::move(typeLines));
    merge.ReplaceSection(kVariablesSection, std::move(variableLines));
    TComposedFile result;
    result.Ok = true;
    result.Text = merge.Compose();
    result.Exported = exported;
    return result;
}

namespace {

// The item of a radio group of two from a number of the file: above the last item the last, below the first none.
int32_t RadioItem(int32_t value) { return value > 1 ? 1 : value < 0 ? -1 : value; }

int32_t CountOf(const platform::TIniSection& main, const char* key, const platform::TIniSection& section) {
    std::vector<std::string> problems;
    return bridge::CountToLoad(main.Integer(key, 0), INT32_MAX, section.LineCount(), key, "", problems);
}

}  // namespace

void ApplyDeviceFile(const platform::TIniSection& main, const platform::TIniSection& types,
                     const platform::TIniSection& variables, TDeviceSettings& settings, TTypeTable& table,
                     TVariableRecords& records) {
    int32_t port = main.Integer("COMPort", 0);
    // Undoes the shift made on saving: 1 is item 0, while 0 or a number above kPortItems selects
    // nothing.
    settings.Port = port >= 1 && port <= kPortItems ? port - 1 : -1;
    settings.ServerName = main.Text("ServerName", "");
    settings.Ip = main.Text("COMPortIP", "");
    settings.Socket = main.Text("COMPortSocket", "");
    settings.Baudrate = BaudrateItem(main.Text("Baudrate", "2400"));
    settings.PortType = RadioItem(main.Integer("COMPortTyp", 0));
    settings.Timeout = std::clamp(main.Integer("Timeout", 1000), 0, kHighestTimeout);
    int32_t typeCount = CountOf(main, "PocetTypu", types);
    int32_t version = main.Integer("Verze", 1);
    // Versions 1 and 2 become items 0 and 1, and 3 still gives 1. Anything below 1 is turned into
    // -1 before the subtraction, which would overflow for the lowest int32_t.
    settings.Version = RadioItem(version < 1 ? -1 : version - 1);
    int32_t variableCount = CountOf(main, "PocetPromenych", variables);

    table.Clear();
    platform::TNumberedKey typeName("Nazev#"), konst("Konst#"), oleKonst("OLEKonst#");
    for (int32_t k = 1; k <= typeCount; ++k) {
        std::string name = types.Text(typeName(k), "");
        std::string_view deviceType = DeviceTypeName(types.Integer(konst(k), 0));
        table.pridej_typ(name, deviceType, OpcTypeName(types.Integer(oleKonst(k), 0)));
    }

    TFirstMatchIndex index(records);
    platform::TNumberedKey originalName("DactoNazev#"), name("Nazev#"), priority("Priorita#");
    for (int32_t j = 1; j <= variableCount; ++j) {
        // DactoNazev holds the name that the save took from OriginalName, so the lookup does not
        // depend on Nazev, which can differ from it.
        int32_t k = index.Find(variables.Value(originalName(j)).value_or(""));
        if (k < 0) continue;
        TVariable& v = records.Variables[k];
        // Only these three fields come from the file; address, data type, access and limits stay
        // as the record has them. Records that the file does not mention keep their Selected flag.
        v.Name = variables.Text(name(j), "");
        v.Priority = variables.Integer(priority(j), 0);
        v.Selected = true;
    }
}

}  // namespace configurator
