/*
 * Finds a baud rate by exact text against the table, so "2400" gives 4, the settings' default,
 * while "02400" gives -1.
 */
#include "configurator/core/device_settings.h"

namespace configurator {

const std::array<const char*, 11> kBaudrates = {"150",  "300",   "600",   "1200",  "2400",  "4800",
                                                "9600", "19200", "38400", "57600", "115200"};

int32_t BaudrateItem(std::string_view text) {
    for (size_t i = 0; i < kBaudrates.size(); ++i) {
        if (text == kBaudrates[i]) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace configurator
