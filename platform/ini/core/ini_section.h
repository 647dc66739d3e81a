#pragma once
// One section of a profile file, looked up the way the platform's profile functions look up a single key.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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
    // to kIniTextLimit characters. No value for a missing key or a line without "=". The view lives as long as
    // the section.
    std::optional<std::string_view> Value(std::string_view key) const;

    std::string Text(std::string_view key, std::string_view fallback) const;
    int32_t Integer(std::string_view key, int32_t fallback) const;
    bool Boolean(std::string_view key, bool fallback) const;

    // Lines of the section, whatever their keys; bounds what the file can really describe.
    size_t LineCount() const { return lines_; }

private:
    struct TEntry {
        std::string_view key;    // folded to lower case
        std::string_view value;  // trimmed, quotes still on
        uint32_t hash;
        bool hasValue;  // false for a line without "="
    };
    // Numbered keys ("nazev#12") of one key word, by number: entry number + 1, 0 for none. The variables are read
    // in the order of the file, so these lists are walked from front to back instead of jumping around a table.
    struct TWord {
        std::string_view word;  // with its "#"
        std::vector<uint32_t> byNumber;
    };

    void Add(std::string_view foldedKey, std::string_view line, size_t eq);
    std::optional<std::string_view> Raw(std::string_view key) const;
    const TEntry* Find(std::string_view foldedKey) const;
    TWord* FindWord(std::string_view word);
    size_t HashedSlot(std::string_view foldedKey, uint32_t hash) const;

    // keys folded to lower case in place; held apart so that a move keeps the entries' views valid
    std::unique_ptr<std::string> block_;
    std::vector<TEntry> entries_;  // in file order, the first line of each key only
    std::vector<TWord> words_;
    size_t numberLimit_ = 0;       // higher numbers go to the hash table, so a stray "nazev#999999999" costs nothing
    std::vector<uint32_t> slots_;  // the other keys: open addressing, entry number + 1, 0 is free
    size_t lines_ = 0;
};

// Numbered keys of one key word (ending in "#"): the word and the index in decimal, e.g. "Nazev#12". One object
// builds them all without allocating for each.
class TNumberedKey {
public:
    explicit TNumberedKey(std::string_view word) : key_(word), word_(word.size()) {}
    std::string_view operator()(int64_t index);

private:
    std::string key_;
    size_t word_;
};

// The rule of a single-key read applied to a raw value: blanks, enclosing quotes, length limit.
std::string_view IniTextValue(std::string_view raw);

}  // namespace platform
