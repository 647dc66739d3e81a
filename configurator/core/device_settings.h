#pragma once
// The settings of a device as the tab "Setup" holds them: each choice box and radio group by its item index
// (-1 for none), each edit by its text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace configurator {

constexpr int32_t kPortItems = 16;  // "COM1" to "COM16"
extern const std::array<const char*, 11> kBaudrates;
constexpr int32_t kHighestTimeout = 10000;

struct TDeviceSettings {
    int32_t Port = 0;  // item of "COM1" to "COM16"
    std::string ServerName = "Station1";
    std::string Ip = "127.0.0.1";
    int32_t Baudrate = 4;  // item of kBaudrates: "2400"
    std::string Socket = "0";
    int32_t PortType = 0;  // 0 "Serial", 1 "IP Socket"
    int32_t Version = 0;   // 0 "Virlo80", 1 "Dacto"
    int32_t Timeout = 2000;
};

// Item of kBaudrates with that text, -1 for none.
int32_t BaudrateItem(std::string_view text);

// The time-out as typed into its spin edit; a text that is no whole number counts as 0. A number outside 0 to
// kHighestTimeout gives none: Open would read another value from the file, so it is not saved.
std::optional<int32_t> TimeoutOfText(std::string_view text);
// Why such a time-out is not saved, naming the field.
std::string TimeoutRefused(std::string_view text);

}  // namespace configurator
