#pragma once
// The device file that the server reads: composed from the settings, the data types and the chosen records, and
// read back over them.
#include <cstdint>
#include <string>
#include <string_view>

#include "configurator/core/device_settings.h"
#include "configurator/core/type_table.h"
#include "configurator/core/variables.h"
#include "platform/ini/core/ini_section.h"

namespace configurator {

constexpr const char* kMainSection = "Main";
constexpr const char* kTypesSection = "Typy";
constexpr const char* kVariablesSection = "Promene";

struct TComposedFile {
    bool Ok = false;
    std::string Message;  // why not, for the error box
    std::string Text;     // the whole new file
    int32_t Exported = 0;
};

// The new file from the old one's text (empty for a new file): "Main" keys replaced where they stand, "Typy" and
// "Promene" rewritten, every other section and line kept. Every exported address and text is checked first; on
// any fault the result carries the message and no text.
TComposedFile ComposeDeviceFile(std::string_view old, const TDeviceSettings& settings, const TTypeTable& types,
                                const TVariableRecords& records);

// "Open device" after the import: the settings and the data types from the file, and the names, priorities and
// choices of the records it names. Counts beyond what the sections could hold are cut down.
void ApplyDeviceFile(const platform::TIniSection& main, const platform::TIniSection& types,
                     const platform::TIniSection& variables, TDeviceSettings& settings, TTypeTable& table,
                     TVariableRecords& records);

}  // namespace configurator
