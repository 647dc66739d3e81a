#include "bridge/core/ini_section.h"

#include "bridge/core/ini_number.h"

namespace bridge {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Keys compare without regard to case; the keys of our files are plain ASCII.
std::string FoldCase(std::string_view s) {
    std::string folded(s);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace

std::string IniTextValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    // Like the single-key read: the closing quote counts against the buffer, so a quoted value that only just fits
    // loses its last real character, and a longer one keeps the characters that fit (the closing quote is cut off).
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string_view inner = value.substr(1);
        std::string_view kept = inner.substr(0, kIniTextLimit);
        if (inner.size() <= kIniTextLimit + 1) kept.remove_suffix(1);
        return std::string(kept);
    }
    return std::string(value.substr(0, kIniTextLimit));
}

TIniSection::TIniSection(std::string block) : block_(std::move(block)) {
    std::string_view rest(block_);
    while (!rest.empty()) {
        size_t end = rest.find('\0');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) break;
        ++lines_;
        size_t eq = line.find('=');
        std::string_view key = Trim(line.substr(0, eq));
        std::optional<std::string_view> value;
        if (eq != std::string_view::npos) value = Trim(line.substr(eq + 1));
        // the first line of a key wins, as with a single-key read
        entries_.emplace(FoldCase(key), value);
    }
}

std::optional<std::string_view> TIniSection::Raw(std::string_view key) const {
    auto it = entries_.find(FoldCase(Trim(key)));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> TIniSection::Value(std::string_view key) const {
    auto raw = Raw(key);
    if (!raw) return std::nullopt;
    return IniTextValue(*raw);
}

std::string TIniSection::Text(std::string_view key, std::string_view fallback) const {
    auto value = Value(key);
    return value ? std::move(*value) : std::string(fallback);
}

int32_t TIniSection::Integer(std::string_view key, int32_t fallback) const {
    auto value = Value(key);
    return value ? IniInteger(*value, fallback) : fallback;
}

bool TIniSection::Boolean(std::string_view key, bool fallback) const {
    return Integer(key, fallback ? 1 : 0) != 0;
}

std::string NumberedKey(std::string_view word, int64_t index) {
    std::string key(word);
    key += std::to_string(index);
    return key;
}

}  // namespace bridge
