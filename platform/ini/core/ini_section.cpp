#include "platform/ini/core/ini_section.h"

#include <cstring>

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
constexpr size_t kReservedWords = 16;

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

// "word#123" with the number in canonical decimal (no sign, no leading zero); "nazev#01" is a key of its own. hash is
// where the key's last "#" stands.
bool SplitNumberedAt(std::string_view key, size_t hash, std::string_view& word, size_t& number) {
    if (hash == std::string_view::npos) return false;
    std::string_view digits = key.substr(hash + 1);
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

bool SplitNumbered(std::string_view key, std::string_view& word, size_t& number) {
    return SplitNumberedAt(key, key.rfind('#'), word, number);
}

}  // namespace

TIniSection::TIniSection(std::string block) : block_(new char[block.size()]), size_(block.size()) {
    if (size_ > 0) std::memcpy(block_.get(), block.data(), size_);
    Parse();
}

TIniSection::TIniSection(std::unique_ptr<char[]> block, size_t size) : block_(std::move(block)), size_(size) {
    Parse();
}

void TIniSection::Parse() {
    char* const base = block_.get();
    char* const end = base + size_;
    // the hash table grows with the keys that go to it, which in a device file are few
    slots_.assign(8, 0);
    // a number beyond this is not a line of a list: each line takes more than one byte of the block
    numberLimit_ = size_ + 1024;

    // one pass over each line: the key folded up to the first "=", with its last "#" noted, then the value
    for (char* p = base; p < end && *p != '\0';) {
        char* q = p;
        char* lastHash = nullptr;
        for (; q < end && *q != '\0' && *q != '='; ++q) {
            const char c = *q;
            if (c >= 'A' && c <= 'Z') {
                *q = static_cast<char>(c - 'A' + 'a');
            } else if (c == '#') {
                lastHash = q;
            }
        }
        const std::string_view key = Trim(std::string_view(p, static_cast<size_t>(q - p)));
        const bool hasValue = q < end && *q == '=';
        std::string_view value;
        if (hasValue) {
            char* const valueStart = q + 1;
            void* zero = std::memchr(valueStart, '\0', static_cast<size_t>(end - valueStart));
            q = zero ? static_cast<char*>(zero) : end;
            value = Trim(std::string_view(valueStart, static_cast<size_t>(q - valueStart)));
        }
        p = q < end ? q + 1 : end;
        ++lines_;
        Add(key, lastHash ? static_cast<size_t>(lastHash - key.data()) : std::string_view::npos, value, hasValue);
    }
}

void TIniSection::Add(std::string_view foldedKey, size_t lastHash, std::string_view value, bool hasValue) {
    // a line without "=" still takes its key: it stands where its value would
    const char* const at = hasValue ? value.data() : foldedKey.data();
    const TValueRef ref{static_cast<uint32_t>(at - block_.get()) + 1,
                        static_cast<uint32_t>(value.size()) | (hasValue ? 0u : kNoValue)};
    std::string_view word;
    size_t number = 0;
    if (SplitNumberedAt(foldedKey, lastHash, word, number) && number <= numberLimit_) {
        TWord* w = FindWord(word);
        if (!w && words_.size() < kMaxWords) {
            words_.push_back(TWord{word, {}});
            w = &words_.back();
            lastWord_ = words_.size() - 1;
            // room for what a device file's word has (a line of each of some ten words per variable), so that
            // the list seldom moves; the room beyond what is used is never touched
            if (words_.size() <= kReservedWords) w->byNumber.reserve(size_ / 128 + 16);
        }
        if (w) {
            std::vector<TValueRef>& byNumber = w->byNumber;
            if (number == byNumber.size()) {
                byNumber.push_back(ref);
            } else if (number > byNumber.size()) {
                byNumber.resize(number + 1);
                byNumber[number] = ref;
            } else if (byNumber[number].start == 0) {
                // the first line of a key wins, as with a single-key read
                byNumber[number] = ref;
            }
            return;
        }
    }
    const uint32_t hash = HashKey(foldedKey);
    size_t slot = HashedSlot(foldedKey, hash);
    if (slots_[slot] != 0) return;
    if (2 * (entries_.size() + 1) > slots_.size()) {
        GrowSlots();
        slot = HashedSlot(foldedKey, hash);
    }
    entries_.push_back(TEntry{foldedKey, hash, ref});
    slots_[slot] = static_cast<uint32_t>(entries_.size());
}

void TIniSection::GrowSlots() {
    slots_.assign(slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (size_t e = 0; e < entries_.size(); ++e) {
        size_t slot = entries_[e].hash & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<uint32_t>(e + 1);
    }
}

TIniSection::TWord* TIniSection::FindWord(std::string_view word) {
    const size_t count = words_.size();
    for (size_t k = 1; k <= count; ++k) {
        size_t i = lastWord_ + k;
        if (i >= count) i -= count;
        // short words, compared in place rather than through a library call
        const std::string_view w = words_[i].word;
        bool same = w.size() == word.size();
        for (size_t c = 0; same && c < w.size(); ++c) same = w[c] == word[c];
        if (same) {
            lastWord_ = i;
            return &words_[i];
        }
    }
    return nullptr;
}

const TIniSection::TWord* TIniSection::FindWord(std::string_view word) const {
    for (const TWord& w : words_) {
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

TIniSection::TValueRef TIniSection::Find(std::string_view foldedKey) const {
    std::string_view word;
    size_t number = 0;
    if (SplitNumbered(foldedKey, word, number) && number <= numberLimit_) {
        for (const TWord& w : words_) {
            if (w.word != word) continue;
            // a numbered key of a listed word lives only in that word's list
            return number < w.byNumber.size() ? w.byNumber[number] : TValueRef();
        }
    }
    if (slots_.empty()) return TValueRef();
    uint32_t e = slots_[HashedSlot(foldedKey, HashKey(foldedKey))];
    return e == 0 ? TValueRef() : entries_[e - 1].value;
}

std::optional<std::string_view> TIniSection::ValueOf(TValueRef ref) const {
    if (ref.start == 0 || (ref.length & kNoValue) != 0) return std::nullopt;
    return std::string_view(block_.get() + ref.start - 1, ref.length);
}

std::optional<std::string_view> TIniSection::Raw(std::string_view key) const {
    key = Trim(key);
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
    return ValueOf(Find(folded));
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

TIniSection::TNumbered TIniSection::Numbered(std::string_view word) const {
    std::string folded(word);
    for (char& c : folded) c = FoldCase(c);
    // a word that a lookup would not split off its number is looked up key by key
    const TWord* w = !folded.empty() && folded.back() == '#' ? FindWord(folded) : nullptr;
    return TNumbered(*this, w, std::string(word));
}

std::optional<std::string_view> TIniSection::TNumbered::Value(size_t number) const {
    // numbers of ten digits and more, or beyond the lists' limit, live in the hash table
    if (!word_ || number > section_.numberLimit_ || number > 999999999) {
        return section_.Value(TNumberedKey(text_)(static_cast<int64_t>(number)));
    }
    if (number >= word_->byNumber.size()) return std::nullopt;
    const auto raw = section_.ValueOf(word_->byNumber[number]);
    if (!raw) return std::nullopt;
    return IniTextValue(*raw);
}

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
