#pragma once
// One section of a profile file, looked up the way the platform's profile functions look up a single key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bridge {

// A text value holds at most this many characters (a 2048-byte buffer with its terminating zero).
constexpr size_t kIniTextLimit = 2047;

class TIniSection {
public:
    TIniSection() = default;
    // block: the section's lines "key=value" (or a bare "key"), each ended by a zero byte; an empty line or the
    // end of the block ends the list. This is what the platform hands out for a whole section.
    explicit TIniSection(std::string block);

    TIniSection(const TIniSection&) = delete;
    TIniSection& operator=(const TIniSection&) = delete;
    TIniSection(TIniSection&&) = default;
    TIniSection& operator=(TIniSection&&) = default;

    // The value as a single-key read gives it: blanks around it removed, one pair of enclosing quotes removed, cut
    // to kIniTextLimit characters. No value for a missing key or a line without "=".
    std::optional<std::string> Value(std::string_view key) const;

    std::string Text(std::string_view key, std::string_view fallback) const;
    int32_t Integer(std::string_view key, int32_t fallback) const;
    bool Boolean(std::string_view key, bool fallback) const;

    // Lines of the section, whatever their keys; bounds what the file can really describe.
    size_t LineCount() const { return lines_; }

private:
    std::optional<std::string_view> Raw(std::string_view key) const;

    std::string block_;
    // lower-case key -> raw value (trimmed, quotes still on); nullopt for a line without "="
    std::unordered_map<std::string, std::optional<std::string_view>> entries_;
    size_t lines_ = 0;
};

// A numbered key: the key word (ending in "#") and the index in decimal, e.g. "Nazev#12".
std::string NumberedKey(std::string_view word, int64_t index);

// The rule of a single-key read applied to a raw value: blanks, enclosing quotes, length limit.
std::string IniTextValue(std::string_view raw);

}  // namespace bridge
