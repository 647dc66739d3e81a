/*
 * Indexes the lines of one section so that a key is found without scanning the text again. The
 * constructor folds the keys to lower case inside the owned text, and Add files each one: a key
 * such as "nazev#12" in its word's list by number, the others in a hash table. Find must choose
 * between the two by the same rules as Add, or stored keys would be missed. Value looks up the raw
 * text and applies the quote and length rules, and the typed readers build on Value.
 */
#include "platform/ini/core/ini_section.h"

#include "platform/ini/core/ini_number.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Keys compare without regard to case; the keys of our files are plain ASCII.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view IniTextValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    // Like the single-key read: the closing quote counts against the buffer, so a quoted value that only just fits
    // loses its last real character, and a longer one keeps the characters that fit (the closing quote is cut off).
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string_view inner = value.substr(1);
        std::string_view kept = inner.substr(0, kIniTextLimit);
        // inner still ends in the closing quote. At 2048 characters the cut has already dropped
        // the quote, and one more goes, leaving 2046; at 2049 the first 2047 all stay.
        if (inner.size() <= kIniTextLimit + 1) kept.remove_suffix(1);
        return kept;
    }
    return value.substr(0, kIniTextLimit);
}

namespace {

// Few key words per section; any beyond these go to the hash table with their numbers.
constexpr size_t kMaxWords = 64;

uint32_t HashKey(std::string_view folded) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : folded) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // the table uses the low bits, which FNV alone leaves poorly mixed
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// "word#123" with the number in canonical decimal (no sign, no leading zero); "nazev#01" is a key of its own.
bool SplitNumbered(std::string_view key, std::string_view& word, size_t& number) {
    size_t hash = key.rfind('#');
    if (hash == std::string_view::npos) return false;
    std::string_view digits = key.substr(hash + 1);
    // Nine digits at most keep n within even a 32-bit size_t.
    if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1)) return false;
    size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    word = key.substr(0, hash + 1);
    number = n;
    return true;
}

}  // namespace

TIniSection::TIniSection(std::string block) : block_(std::make_unique<std::string>(std::move(block))) {
    std::string& text = *block_;
    size_t lines = 0;
    // Counts lines by the same stop rule as the loop below, an empty line or the end, because the
    // table sizes are derived from the count.
    for (size_t pos = 0; pos < text.size() && text[pos] != '\0'; ++lines) {
        size_t end = text.find('\0', pos);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    // A power of two lets a mask replace the modulo, and at least twice as many slots as lines
    // leaves free ones, without which a search for a missing key would not end. 5 lines give 16
    // slots.
    size_t slots = 8;
    while (slots < lines * 2) slots *= 2;
    slots_.assign(slots, 0);
    entries_.reserve(lines);
    // The limit grows with the section: 100 lines allow numbers up to 1224, which bounds the
    // length of each word's list.
    numberLimit_ = lines * 2 + 1024;

    char* const base = text.empty() ? nullptr : &text[0];
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\0', pos);
        if (end == std::string::npos) end = text.size();
        if (end == pos) break;
        std::string_view line(base + pos, end - pos);
        pos = end + 1;
        ++lines_;
        size_t eq = line.find('=');
        std::string_view key = Trim(line.substr(0, eq));
        // The view is read-only, so its offset is used to get a writable pointer to the same
        // bytes. Folding must come before Add, which hashes and compares the folded key.
        char* folded = base + (key.data() - base);
        for (size_t i = 0; i < key.size(); ++i) folded[i] = FoldCase(folded[i]);
        Add(key, line, eq);
    }
}

void TIniSection::Add(std::string_view foldedKey, std::string_view line, size_t eq) {
    uint32_t* slot = nullptr;
    uint32_t hash = 0;
    std::string_view word;
    size_t number = 0;
    // A number over the limit, or a new word once the word list is full, leaves slot null and
    // sends the key to the hash table below.
    if (SplitNumbered(foldedKey, word, number) && number <= numberLimit_) {
        TWord* w = FindWord(word);
        if (!w && words_.size() < kMaxWords) {
            words_.push_back(TWord{word, {}});
            w = &words_.back();
        }
        if (w) {
            // Growing may move the list, so the slot's address is taken only afterwards.
            if (number >= w->byNumber.size()) w->byNumber.resize(number + 1, 0);
            slot = &w->byNumber[number];
        }
    }
    if (!slot) {
        hash = HashKey(foldedKey);
        slot = &slots_[HashedSlot(foldedKey, hash)];
    }
    // the first line of a key wins, as with a single-key read
    if (*slot != 0) return;
    bool hasValue = eq != std::string_view::npos;
    // Entries in a word's list keep hash 0; HashedSlot never compares them, as it meets only
    // entries held in slots_.
    entries_.push_back(TEntry{foldedKey, hasValue ? Trim(line.substr(eq + 1)) : std::string_view(), hash, hasValue});
    *slot = static_cast<uint32_t>(entries_.size());
}

TIniSection::TWord* TIniSection::FindWord(std::string_view word) {
    for (TWord& w : words_) {
        if (w.word == word) return &w;
    }
    return nullptr;
}

// Probes onward from the low bits of the hash, wrapping at the end, and stops at the key's own
// slot or the first free one. Add fills that free slot, while Find takes it to mean the key is
// missing. slots_ must not be empty.
size_t TIniSection::HashedSlot(std::string_view foldedKey, uint32_t hash) const {
    size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const TEntry& other = entries_[slots_[slot] - 1];
        if (other.hash == hash && other.key == foldedKey) break;
    }
    return slot;
}

const TIniSection::TEntry* TIniSection::Find(std::string_view foldedKey) const {
    std::string_view word;
    size_t number = 0;
    if (SplitNumbered(foldedKey, word, number) && number <= numberLimit_) {
        for (const TWord& w : words_) {
            if (w.word != word) continue;
            // a numbered key of a listed word lives only in that word's list
            uint32_t e = number < w.byNumber.size() ? w.byNumber[number] : 0;
            return e == 0 ? nullptr : &entries_[e - 1];
        }
    }
    // A section made by the default constructor has no table to probe.
    if (slots_.empty()) return nullptr;
    uint32_t e = slots_[HashedSlot(foldedKey, HashKey(foldedKey))];
    return e == 0 ? nullptr : &entries_[e - 1];
}

std::optional<std::string_view> TIniSection::Raw(std::string_view key) const {
    key = Trim(key);
    // Keys of up to 64 characters are folded on the stack. The folded view points into small or
    // large, so both must last until Find returns; the entry found points into the section's text
    // instead.
    char small[64];
    std::string large;
    std::string_view folded;
    if (key.size() <= sizeof small) {
        for (size_t i = 0; i < key.size(); ++i) small[i] = FoldCase(key[i]);
        folded = std::string_view(small, key.size());
    } else {
        for (char c : key) large += FoldCase(c);
        folded = large;
    }
    const TEntry* entry = Find(folded);
    // As the first line of a key wins, a bare "a" followed by "a=1" still gives no value.
    if (!entry || !entry->hasValue) return std::nullopt;
    return entry->value;
}

std::optional<std::string_view> TIniSection::Value(std::string_view key) const {
    auto raw = Raw(key);
    if (!raw) return std::nullopt;
    return IniTextValue(*raw);
}

std::string TIniSection::Text(std::string_view key, std::string_view fallback) const {
    return std::string(Value(key).value_or(fallback));
}

int32_t TIniSection::Integer(std::string_view key, int32_t fallback) const {
    auto value = Value(key);
    // A value that is present but not a valid integer gives the fallback, just as a missing one
    // does.
    return value ? IniInteger(*value, fallback) : fallback;
}

bool TIniSection::Boolean(std::string_view key, bool fallback) const { return Integer(key, fallback ? 1 : 0) != 0; }

std::string_view TNumberedKey::operator()(int64_t index) {
    char digits[24];
    size_t n = 0;
    // Negating as unsigned also works for the smallest int64_t, whose magnitude has no signed
    // form.
    uint64_t magnitude = index < 0 ? 0 - static_cast<uint64_t>(index) : static_cast<uint64_t>(index);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Cuts the previous number off but keeps the word and the capacity. The next call overwrites
    // the text behind the returned view, so use or copy it before then.
    key_.resize(word_);
    if (index < 0) key_ += '-';
    while (n > 0) key_ += digits[--n];
    return key_;
}

}  // namespace platform
