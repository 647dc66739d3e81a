#pragma once
// The configurator's files on disk: the device file saved whole or not at all, read back, and the name list.
#include <optional>
#include <string>

#include "configurator/core/device_settings.h"
#include "configurator/core/type_table.h"
#include "configurator/core/variables.h"
#include "platform/ini/core/ini_section.h"

namespace configurator {

// Composes the file over the one at path and puts it in place of it; an empty result is success, anything else
// is the message for the error box. On every failure the old file stays exactly as it was.
std::string SaveDeviceFile(const std::string& path, const TDeviceSettings& settings, const TTypeTable& types,
                           const TVariableRecords& records);

struct TDeviceFileSections {
    platform::TIniSection Main;
    platform::TIniSection Types;
    platform::TIniSection Variables;
};

// The three sections, read before the import so that a file that does not exist changes nothing: then no value,
// and message says so.
std::optional<TDeviceFileSections> ReadDeviceFile(const std::string& path, std::string& message);

// Writes the name list of the exported records; an empty result is success, anything else the message.
std::string WriteNameList(const std::string& path, const TVariableRecords& records, const TTypeTable& types);

// Puts bytes in place of the file at path through a temporary file in the same folder, so that a failure at any
// step leaves the old file untouched. 0 on success, else the system's error code.
unsigned long ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace configurator
