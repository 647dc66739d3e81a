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
    class TNumbered;

    TIniSection() = default;
    // block: the section's lines "key=value" (or a bare "key"), each ended by a zero byte; an empty line or the
    // end of the block ends the list. This is what the platform hands out for a whole section.
    explicit TIniSection(std::string block);
    // The same for size bytes of a buffer the section takes over.
    TIniSection(std::unique_ptr<char[]> block, size_t size);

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

    // The numbered keys of one key word (ending in "#"), looked up by their number alone.
    TNumbered Numbered(std::string_view word) const;

    // Lines of the section, whatever their keys; bounds what the file can really describe.
    size_t LineCount() const { return lines_; }

private:
    // A line's value in the block: its offset + 1 (0: no line of the key) and its length, whose top bit marks a
    // line without "=". Eight bytes a line, for sections of a few hundred thousand lines.
    struct TValueRef {
        uint32_t start = 0;
        uint32_t length = 0;
    };
    static constexpr uint32_t kNoValue = 0x80000000u;
    // The keys that are not numbered keys of a listed word.
    struct TEntry {
        std::string_view key;  // folded to lower case
        uint32_t hash;
        TValueRef value;
    };
    // Numbered keys ("nazev#12") of one key word, by number. The variables are read in the order of the file, so
    // these lists are walked from front to back instead of jumping around a table.
    struct TWord {
        std::string_view word;  // with its "#"
        std::vector<TValueRef> byNumber;
    };

    void Parse();
    // lastHash: where the key's last "#" stands, npos for none
    void Add(std::string_view foldedKey, size_t lastHash, std::string_view value, bool hasValue);
    std::optional<std::string_view> Raw(std::string_view key) const;
    TValueRef Find(std::string_view foldedKey) const;
    std::optional<std::string_view> ValueOf(TValueRef ref) const;  // trimmed, quotes still on
    void GrowSlots();
    TWord* FindWord(std::string_view word);
    const TWord* FindWord(std::string_view word) const;
    size_t HashedSlot(std::string_view foldedKey, uint32_t hash) const;

    // keys folded to lower case in place; held apart so that a move keeps the entries' views valid
    std::unique_ptr<char[]> block_;
    size_t size_ = 0;
    std::vector<TEntry> entries_;  // in file order, the first line of each key only
    std::vector<TWord> words_;
    size_t lastWord_ = 0;          // the lines of a file repeat their words in turn: the next one is tried first
    size_t numberLimit_ = 0;       // higher numbers go to the hash table, so a stray "nazev#999999999" costs nothing
    std::vector<uint32_t> slots_;  // the other keys: open addressing, entry number + 1, 0 is free
    size_t lines_ = 0;
};

// Value(word + number) without forming the key: the variables of a file are read by number, key word by key word.
class TIniSection::TNumbered {
public:
    std::optional<std::string_view> Value(size_t number) const;

private:
    friend class TIniSection;
    TNumbered(const TIniSection& section, const TWord* word, std::string word_text)
        : section_(section), word_(word), text_(std::move(word_text)) {}

    const TIniSection& section_;
    const TWord* word_;  // none when the word's keys went to the hash table
    std::string text_;   // the word, for those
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
