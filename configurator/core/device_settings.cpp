#include "configurator/core/device_settings.h"

#include <algorithm>

namespace configurator {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const std::array<const char*, 11> kBaudrates = {"150",  "300",   "600",   "1200",  "2400",  "4800",
                                                "9600", "19200", "38400", "57600", "115200"};

int32_t BaudrateItem(std::string_view text) {
    for (size_t i = 0; i < kBaudrates.size(); ++i) {
        if (text == kBaudrates[i]) return static_cast<int32_t>(i);
    }
    return -1;
}

std::optional<int32_t> TimeoutOfText(std::string_view text) {
    // as the spin edit reads it: blanks before an optional sign, then digits and nothing else
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return 0;
    bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    std::string_view digits = text.substr(at);
    if (digits.empty()) return 0;
    for (char c : digits)
        if (!IsDigit(c)) return 0;
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) return 0;
    if (negative || digits.size() > 5) return std::nullopt;
    int32_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    if (value > kHighestTimeout) return std::nullopt;
    return value;
}

std::string TimeoutRefused(std::string_view text) {
    return "Timeout[ms] " + std::string(text) + " is outside 0 to " + std::to_string(kHighestTimeout) +
           ": the device file is not saved";
}

}  // namespace configurator
