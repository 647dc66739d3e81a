/*
 * Turns the sections of a device's ini file into a TDeviceConfig, and the section of a list file
 * into the paths it names. Declared counts pass through CountToLoad before they size or drive
 * anything, and whatever is cut or unknown is reported in problems while loading goes on.
 * Variables are read in two passes: the first gathers names and limits as views of the section and
 * adds up their lengths, the second copies them into Texts and points the views there. The
 * sections must therefore outlive the parse, and both passes must agree on the size.
 */
#include "bridge/core/device_config.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "bridge/core/type_codes.h"
#include "platform/ini/core/ini_number.h"

namespace bridge {

// The device index takes the top 8 bits and the variable index the low 24, so device 2 and
// variable 5 give 0x02000005. The mask keeps a large or negative variable index out of the
// device's byte.
uint32_t ItemHandle(int32_t deviceIndex, int32_t variableIndex) {
    return static_cast<uint32_t>(deviceIndex) << 24 | (static_cast<uint32_t>(variableIndex) & 0x00FFFFFFu);
}

// Any version other than 1 gets the 17/19 pair.
int32_t VariableCommand(bool klValue, int32_t protocolVersion) {
    bool virlo = protocolVersion == 1;
    if (klValue) return virlo ? 7 : 17;
    return virlo ? 9 : 19;
}

// The flag matters for Step and DeltaTime alone; a type code outside the list gives 0.
int32_t VariableSize(int32_t deviceType, bool sizeFlag) {
    switch (deviceType) {
    case DeviceTypeCode::Step: return sizeFlag ? 2 : 1;
    case DeviceTypeCode::Real: return 4;
    case DeviceTypeCode::Time: return 2;
    case DeviceTypeCode::DeltaTime: return sizeFlag ? 4 : 2;
    case DeviceTypeCode::DeltaTimeLong: return 4;
    case DeviceTypeCode::Date: return 2;
    default: return 0;
    }
}

// The match is exact, case included: "R" or a missing entry gives 3.
int32_t VariableAccess(std::string_view access) {
    if (access == "r") return 1;
    if (access == "r/w") return 2;
    return 3;
}

TInitialValue InitialValueKind(int32_t opcType) {
    switch (opcType) {
    case OpcTypeCode::Word: return TInitialValue::Int4;
    case OpcTypeCode::Float: return TInitialValue::Real8;
    case OpcTypeCode::Binary: return TInitialValue::Bool;
    case OpcTypeCode::String: return TInitialValue::String;
    case OpcTypeCode::LongWord: return TInitialValue::Int4;
    default: return TInitialValue::Empty;
    }
}

// Bounds a count from the file before memory is reserved for it: the smallest of the count, the
// hard limit and the section's lines plus kCountSlack wins.
int32_t CountToLoad(int32_t count, int32_t hardLimit, size_t lines, const char* key, const std::string& path,
                    std::vector<std::string>& problems) {
    if (count < 0) {
        problems.push_back(std::string("Negative ") + key + "=" + std::to_string(count) + " in " + path +
                           ", taken as 0");
        return 0;
    }
    // Summed in 64 bits, so that neither a long section nor the slack can overflow. The result
    // still fits 32 bits, being no larger than count.
    int64_t backed = static_cast<int64_t>(lines) + kCountSlack;
    int64_t usable = std::min<int64_t>({count, hardLimit, backed});
    if (usable < count) {
        problems.push_back(std::string(key) + "=" + std::to_string(count) + " in " + path + " is too large, only " +
                           std::to_string(usable) + " loaded");
    }
    return static_cast<int32_t>(usable);
}

TDeviceConfig ParseDeviceConfig(const std::string& iniPath, const TIniSection& main, const TIniSection& types,
                                const TIniSection& variables, std::vector<std::string>& problems) {
    TDeviceConfig c;
    c.ComNumber = static_cast<uint16_t>(main.Integer("COMPort", 1));
    c.Baudrate = main.Integer("Baudrate", 2400);
    c.PortKind = main.Integer("COMPortTyp", 0);
    c.TcpPort = main.Text("COMPortSocket", "");
    c.TcpAddress = main.Text("COMPortIP", "");
    c.ServerName = main.Text("ServerName", iniPath);
    // Keeps the low 8 bits: 257 becomes station 1.
    c.Station = static_cast<uint8_t>(main.Integer("CisloStanice", 0));
    int32_t variableCount = main.Integer("PocetPromenych", 0);
    int32_t typeCount = main.Integer("PocetTypu", 0);
    bool bigKL = main.Boolean("BigKL", false);
    bool bigPA = main.Boolean("BigPA", true);
    c.ProtocolVersion = main.Integer("Verze", 1);
    c.Timeout = main.Integer("Timeout", 1000);

    // Types have no limit of their own, so INT32_MAX leaves the section's line count as the bound.
    typeCount = CountToLoad(typeCount, INT32_MAX, types.LineCount(), "PocetTypu", iniPath, problems);
    c.TypeCodes.reserve(typeCount);
    c.OpcTypeCodes.reserve(typeCount);
    c.TypeNames.reserve(typeCount);
    // first type of a name wins
    std::unordered_map<std::string_view, int32_t> typeByName;
    TNumberedKey typeName("Nazev#"), konst("Konst#"), oleKonst("OLEKonst#");
    for (int32_t k = 1; k <= typeCount; ++k) {
        c.TypeNames.push_back(types.Text(typeName(k), ""));
        c.TypeCodes.push_back(types.Integer(konst(k), 0));
        c.OpcTypeCodes.push_back(types.Integer(oleKonst(k), 0));
    }
    // after the list is complete, so that the views stay put
    for (int32_t k = 0; k < typeCount; ++k) typeByName.emplace(c.TypeNames[k], k);

    variableCount =
        CountToLoad(variableCount, kMaxVariables, variables.LineCount(), "PocetPromenych", iniPath, problems);
    c.Variables.resize(variableCount);
    const TIniSection::TNumbered name = variables.Numbered("Nazev#"), address = variables.Numbered("Adresa#"),
                                 minimum = variables.Numbered("Minimum#"), maximum = variables.Numbered("Maximum#"),
                                 dataType = variables.Numbered("DatovyTyp#"),
                                 addressing = variables.Numbered("Adresovani#"),
                                 priority = variables.Numbered("Priorita#"), access = variables.Numbered("Pristup#");
    // The texts are gathered as views of the section first and copied into Texts once its size is known; a
    // plant's limits are few different texts, each kept once.
    size_t textSize = 0;
    std::unordered_map<std::string_view, std::string_view> limitTexts;
    // most variables have the limits of the one before, which need no look-up
    std::string_view lastLimits[2][2];  // [low, high][the text read, the same text in the map]
    // Gives equal texts one shared view, the map's key, and counts their length once: "100" as the
    // limit of 500 variables adds 3 to textSize. Low and high limits have separate last entries
    // but share the map.
    auto limitText = [&](int which, std::string_view text) {
        std::string_view(&last)[2] = lastLimits[which];
        // The null check marks an entry not used yet. Without it an empty first limit would equal
        // the default view and never reach the map.
        if (last[1].data() == nullptr || text != last[0]) {
            auto [it, added] = limitTexts.try_emplace(text, text);
            if (added) textSize += text.size();
            last[0] = text;
            last[1] = it->first;
        }
        return last[1];
    };
    for (int32_t j = 1; j <= variableCount; ++j) {
        TVariableConfig& v = c.Variables[j - 1];
        v.Name = name.Value(j).value_or("");
        // Room for "server.name": "PLC" and "T1" need 3 + 1 + 2 = 6. It must match what the last
        // loop writes, since keep checks no bounds.
        textSize += c.ServerName.size() + 1 + v.Name.size();
        v.Address = static_cast<uint16_t>(platform::IniInteger(address.Value(j).value_or(""), 0));
        v.LowLimit = limitText(0, minimum.Value(j).value_or(""));
        v.HiLimit = limitText(1, maximum.Value(j).value_or(""));
        const std::string_view typeName = dataType.Value(j).value_or("");
        auto type = typeByName.find(typeName);
        if (type != typeByName.end()) {
            v.DeviceType = c.TypeCodes[type->second];
            v.OpcType = c.OpcTypeCodes[type->second];
        } else {
            // read as "STEP" and "WORD", which may well be wrong: the operator must be able to find it
            problems.push_back("Variable " + std::to_string(j) + " (" + c.ServerName + "." + std::string(v.Name) +
                               ") of " + iniPath + ": data type \"" + std::string(typeName) +
                               "\" is not declared in [Typy], it is read as STEP and WORD");
        }
        bool klValue = addressing.Value(j).value_or("") == "KLValue";
        v.Command = VariableCommand(klValue, c.ProtocolVersion);
        v.Priority = platform::IniInteger(priority.Value(j).value_or(""), 0);
        v.Access = VariableAccess(access.Value(j).value_or(""));
        // The addressing that chose the command also chooses which of the two size flags applies.
        v.Size = VariableSize(v.DeviceType, klValue ? bigKL : bigPA);
        v.Initial = InitialValueKind(v.OpcType);
    }

    // Sized once and not resized afterwards, because the views made below point into it.
    c.Texts.resize(textSize);
    char* out = c.Texts.data();
    auto keep = [&out](std::string_view text) {
        if (!text.empty()) std::memcpy(out, text.data(), text.size());
        std::string_view kept(out, text.size());
        out += text.size();
        return kept;
    };
    // Only the mapped values move to Texts; the keys stay views of the section, which the look-ups
    // below still need.
    for (auto& [text, kept] : limitTexts) kept = keep(text);
    // each limit is the map's own view of its text, so the same data pointer is the same text
    auto kept = [&limitTexts](std::string_view text, std::string_view(&last)[2]) {
        if (last[0].data() != text.data()) {
            last[0] = text;
            // The find needs no check for a miss, as limitText entered each limit in the map.
            last[1] = limitTexts.find(text)->second;
        }
        return last[1];
    };
    std::string_view lastLow[2], lastHigh[2];
    for (TVariableConfig& v : c.Variables) {
        // The three pieces land one after another, so a single view from start to out covers the
        // full name. The old v.Name is read before it is replaced.
        char* const start = out;
        keep(c.ServerName);
        keep(".");
        keep(v.Name);
        v.Name = std::string_view(start, static_cast<size_t>(out - start));
        v.LowLimit = kept(v.LowLimit, lastLow);
        v.HiLimit = kept(v.HiLimit, lastHigh);
    }
    return c;
}

std::vector<std::string> ParseDeviceList(const std::string& listPath, const TIniSection& main,
                                         std::vector<std::string>& problems) {
    int32_t count =
        CountToLoad(main.Integer("PocetDacto", 0), kMaxDevices, main.LineCount(), "PocetDacto", listPath, problems);
    std::vector<std::string> paths;
    paths.reserve(count);
    TNumberedKey name("ININame#");
    // Numbering starts at 0 here, unlike the types and variables, which start at 1. A missing
    // entry stays as an empty path, so positions keep matching the numbers in the file.
    for (int32_t i = 0; i < count; ++i) paths.push_back(main.Text(name(i), ""));
    return paths;
}

}  // namespace bridge
