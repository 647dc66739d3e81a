// Device files composed over arbitrary old files from arbitrary settings, types and records: when the writer takes
// them, the reader gives back every setting, data type, name, priority and choice, the server loads the addresses,
// and the old file's other keys and sections read as before.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/core/device_config.h"
#include "configurator/core/address_text.h"
#include "configurator/core/device_file.h"
#include "tests/support/profile_sections.h"

using namespace configurator;
using platform::TIniSection;

namespace {

std::string Text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(40); }

// The sections as the profile functions would list them.
TIniSection Section(const std::string& text, const char* name) {
    return TIniSection(testsupport::SectionBlock(text, name));
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string old = in.ConsumeRandomLengthString(4000);
    // a zero byte cannot stand in a profile file's text
    for (char& c : old) c = c == '\0' ? ' ' : c;

    TDeviceSettings settings;
    settings.Port = in.ConsumeIntegralInRange<int32_t>(-1, kPortItems - 1);
    settings.ServerName = Text(in);
    settings.Ip = Text(in);
    settings.Baudrate = in.ConsumeIntegralInRange<int32_t>(-1, static_cast<int32_t>(kBaudrates.size()) - 1);
    settings.Socket = Text(in);
    settings.PortType = in.ConsumeIntegralInRange<int32_t>(-1, 1);
    settings.Version = in.ConsumeIntegralInRange<int32_t>(-1, 1);
    settings.Timeout = in.ConsumeIntegralInRange<int32_t>(0, kHighestTimeout);

    TTypeTable types;
    for (int n = in.ConsumeIntegralInRange(0, 8); n > 0; --n) {
        types.pridej_typ(Text(in), DeviceTypeName(in.ConsumeIntegralInRange(0, 6)),
                         OpcTypeName(in.ConsumeIntegralInRange(0, 5)));
    }
    TVariableRecords records;
    for (int k = 0, n = in.ConsumeIntegralInRange(0, 20); k < n; ++k) {
        TVariable v;
        v.Level = in.ConsumeIntegralInRange(1, 3);
        v.Selected = in.ConsumeBool();
        v.Address = in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(-2, 70000)) : Text(in);
        v.Name = Text(in);
        v.DataType = Text(in);
        v.Namespace = in.ConsumeBool() ? "KLValue" : Text(in);
        v.Access = Text(in);
        v.LowLimit = Text(in);
        v.HiLimit = Text(in);
        v.Priority = in.ConsumeIntegral<int32_t>();
        // the digits before the first "$" keep the names apart
        v.OriginalName = std::to_string(k) + "$" + Text(in);
        records.Variables.push_back(v);
    }

    TComposedFile file = ComposeDeviceFile(old, settings, types, records);
    if (!file.Ok) {
        Check(!file.Message.empty() && file.Text.empty());
        return 0;
    }

    TIniSection main = Section(file.Text, kMainSection), typy = Section(file.Text, kTypesSection),
                promene = Section(file.Text, kVariablesSection);
    TDeviceSettings read;
    TTypeTable readTypes;
    TVariableRecords readRecords = records;
    for (TVariable& v : readRecords.Variables) {
        v.Selected = false;
        v.Name.clear();
        v.Priority = 0;
    }
    ApplyDeviceFile(main, typy, promene, read, readTypes, readRecords);
    Check(read.Port == settings.Port && read.ServerName == settings.ServerName && read.Ip == settings.Ip &&
          read.Baudrate == settings.Baudrate && read.Socket == settings.Socket && read.PortType == settings.PortType &&
          read.Version == settings.Version && read.Timeout == settings.Timeout);
    Check(readTypes.Count() == types.Count());
    for (size_t i = 0; i < types.Count(); ++i) {
        Check(readTypes.Row(i).Name == types.Row(i).Name && readTypes.Row(i).DeviceType == types.Row(i).DeviceType &&
              readTypes.Row(i).OpcType == types.Row(i).OpcType);
    }

    std::vector<std::string> problems;
    bridge::TDeviceConfig loaded = bridge::ParseDeviceConfig("dev.ini", main, typy, promene, problems);
    // nothing is cut; the only lines name variables whose data type the table lacks
    for (const std::string& line : problems) Check(line.find("is not declared in [Typy]") != std::string::npos);
    Check(loaded.Variables.size() == static_cast<size_t>(file.Exported));
    size_t j = 0;
    for (size_t k = 0; k < records.Variables.size(); ++k) {
        const TVariable& saved = records.Variables[k];
        const TVariable& back = readRecords.Variables[k];
        Check(back.Selected == IsExported(saved));
        if (!IsExported(saved)) continue;
        Check(back.Name == saved.Name && back.Priority == saved.Priority);
        const bridge::TVariableConfig& server = loaded.Variables[j++];
        Check(server.Address == *ConvertAddress(saved.Address));
        Check(server.Name == settings.ServerName + "." + saved.Name);
        Check(server.Priority == saved.Priority && server.LowLimit == saved.LowLimit &&
              server.HiLimit == saved.HiLimit);
    }

    // what the configurator does not write reads as it did
    TIniSection oldMain = Section(old, kMainSection);
    for (const char* key : {"BigKL", "BigPA"}) Check(oldMain.Value(key) == main.Value(key));
    Check(testsupport::SectionBlock(old, "Other") == testsupport::SectionBlock(file.Text, "Other"));
    return 0;
}
