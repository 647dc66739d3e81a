// A section block as the platform hands it out (lines ended by zero bytes), looked up by every key it holds and
// compared with a plain reading of the same lines: the first line of a key wins, keys ignore case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini/core/ini_section.h"

using platform::IniTextValue;
using platform::TIniSection;

namespace {

std::string_view Trim(std::string_view s) {
    const std::string_view blanks = " \t\n\v\f\r";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string Folded(std::string_view key, bool upper) {
    std::string out(key);
    for (char& c : out) {
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string block(reinterpret_cast<const char*>(data), size);

    // folded key -> the trimmed value of its first line, none for a line without "="
    std::map<std::string, std::optional<std::string>> expected;
    size_t lines = 0;
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\0', pos);
        if (end == std::string::npos) end = block.size();
        if (end == pos) break;
        const std::string_view line(block.data() + pos, end - pos);
        pos = end + 1;
        ++lines;
        const size_t eq = line.find('=');
        std::optional<std::string> value;
        if (eq != std::string_view::npos) value = std::string(Trim(line.substr(eq + 1)));
        expected.emplace(Folded(Trim(line.substr(0, eq)), false), value);
    }

    const TIniSection section(block);
    if (section.LineCount() != lines) std::abort();
    for (const auto& [key, raw] : expected) {
        for (const bool upper : {false, true}) {
            const auto value = section.Value(Folded(key, upper));
            if (value.has_value() != raw.has_value()) std::abort();
            if (value && *value != IniTextValue(*raw)) std::abort();
        }
        // a key one character longer is another key
        const std::string longer = key + "0";
        if (expected.count(longer) == 0 && section.Value(longer)) std::abort();
        // a numbered key read by its word and number gives what the key gives
        const size_t hash = key.rfind('#');
        if (hash == std::string::npos) continue;
        const std::string digits = key.substr(hash + 1);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const size_t number = std::stoul(digits);
        if (std::to_string(number) != digits) continue;
        if (section.Numbered(Folded(key.substr(0, hash + 1), true)).Value(number) != section.Value(key)) std::abort();
    }
    return 0;
}
