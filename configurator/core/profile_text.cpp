/*
 * Edits a profile text by lines. The constructor cuts the old text into views of lines and notes
 * the section heads, SetKeys and ReplaceSection only queue edits, and Compose works out what each
 * edit does to the old lines before writing them all out in one pass. The views point into the
 * text given to the constructor, so that text must outlive the object. Compose changes no member
 * and can be called again after further edits.
 */
#include "configurator/core/profile_text.h"

#include <algorithm>
#include <unordered_map>

namespace configurator {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, so bytes of other alphabets must match exactly, whatever the locale.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

std::string FoldedKey(std::string_view key) {
    std::string folded(key);
    for (char& c : folded) c = Fold(c);
    return folded;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The key of a line: the text before its first "=", or the whole line for a bare key, blanks dropped.
std::string_view KeyOf(std::string_view line) { return Trim(line.substr(0, line.find('='))); }

bool SectionHead(std::string_view line, std::string_view& name) {
    std::string_view s = Trim(line);
    if (s.empty() || s.front() != '[') return false;
    // The last "]" closes the name, so "[a]b]" is the section "a]b".
    size_t close = s.rfind(']');
    if (close == std::string_view::npos || close == 0) return false;
    name = Trim(s.substr(1, close - 1));
    return true;
}

// Without this, text added after an old last line that has no line end would run on in that line.
void BreakLine(std::string& out) {
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
}

}  // namespace

bool AppendProfileValue(std::string& out, std::string_view text) {
    // The whole text is checked before the first append, which keeps out untouched on failure.
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    // Blanks inside do not matter: "a b" stays bare, while "a " is quoted. A text already in
    // quotes gets a second pair, as reading strips one.
    bool quoted = !text.empty() &&
                  (IsBlank(text.front()) || IsBlank(text.back()) || IsQuote(text.front()) || IsQuote(text.back()));
    if (quoted) out += '"';
    out.append(text);
    if (quoted) out += '"';
    return true;
}

std::optional<std::string> ProfileValue(std::string_view text) {
    std::string value;
    if (!AppendProfileValue(value, text)) return std::nullopt;
    return value;
}

TProfileMerge::TProfileMerge(std::string_view old) {
    lines_.reserve(static_cast<size_t>(std::count(old.begin(), old.end(), '\n')) + 1);
    size_t pos = 0;
    while (pos < old.size()) {
        size_t stop = old.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            lines_.push_back(TLine{old.substr(pos), {}});
            break;
        }
        // The line end is kept beside the text, so a file with mixed line ends comes out with the
        // same mixture.
        size_t endLength = old[stop] == '\r' && stop + 1 < old.size() && old[stop + 1] == '\n' ? 2 : 1;
        lines_.push_back(TLine{old.substr(pos, stop - pos), old.substr(stop, endLength)});
        pos = stop + endLength;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionHead(lines_[i].text, name)) heads_.push_back(THead{i, name});
    }
}

// Values go into the file as given, so a text must have passed through ProfileValue before it gets
// here.
void TProfileMerge::SetKeys(std::string_view section, std::vector<std::pair<std::string, std::string>> keys) {
    edits_.push_back(TEdit{std::string(section), true, std::move(keys), {}});
}

void TProfileMerge::ReplaceSection(std::string_view section, std::string lines) {
    edits_.push_back(TEdit{std::string(section), false, {}, std::move(lines)});
}

bool TProfileMerge::FindSection(std::string_view name, size_t& head, size_t& end) const {
    for (size_t h = 0; h < heads_.size(); ++h) {
        if (!SameName(heads_[h].name, name)) continue;
        head = heads_[h].line;
        // A section runs to the next head of any name, or to the end of the text for the last one.
        end = h + 1 < heads_.size() ? heads_[h + 1].line : lines_.size();
        return true;
    }
    return false;
}

std::string TProfileMerge::Compose() const {
    // What happens at an old line: replaced by a text, followed by new lines, or dropped.
    std::unordered_map<size_t, std::string> replaced;
    // These pointers into edits_ hold because Compose adds no edits; emit also derives an edit's
    // index from them.
    std::unordered_map<size_t, std::vector<const TEdit*>> after;
    std::vector<bool> dropped(lines_.size(), false);
    std::vector<const TEdit*> appended;
    std::vector<std::string> freshKeys(edits_.size());
    size_t bytes = 0;
    for (const TLine& line : lines_) bytes += line.text.size() + line.end.size();

    for (size_t e = 0; e < edits_.size(); ++e) {
        const TEdit& edit = edits_[e];
        size_t head = 0, end = 0;
        bool found = FindSection(edit.section, head, end);
        // a section's trailing empty lines stay where they are, between it and the next one
        size_t last = head;
        // For "[Main]", "A=1", an empty line and "[X]", last is the line "A=1", so a new key goes
        // right below it and the empty line still parts the sections.
        for (size_t i = head + 1; found && i < end; ++i) {
            if (!Trim(lines_[i].text).empty()) last = i;
        }
        if (edit.keys) {
            // emplace does not overwrite, so of several lines with the same key the first is kept
            // and the later ones stay unchanged in the file.
            std::unordered_map<std::string, size_t> firstLine;
            for (size_t i = head + 1; found && i < end; ++i) {
                firstLine.emplace(FoldedKey(KeyOf(lines_[i].text)), i);
            }
            for (const auto& [key, value] : edit.keyValues) {
                std::string text = key + "=" + value;
                auto at = firstLine.find(FoldedKey(key));
                if (at != firstLine.end()) {
                    replaced[at->second] = std::move(text);
                } else {
                    freshKeys[e] += text + "\r\n";
                }
            }
        } else if (found) {
            // The head is dropped too, since emit writes a new one when there are lines to put
            // under it.
            for (size_t i = head; i <= last; ++i) dropped[i] = true;
        }
        // Only a size to reserve; the 8 covers the brackets and line ends around a head, and a
        // replaced line that grows may still enlarge the string.
        bytes += freshKeys[e].size() + edit.lines.size() + edit.section.size() + 8;
        if (found) {
            after[last].push_back(&edit);
        } else {
            appended.push_back(&edit);
        }
    }

    std::string out;
    out.reserve(bytes);
    auto emit = [&](const TEdit* edit, bool found) {
        const std::string& fresh = edit->keys ? freshKeys[static_cast<size_t>(edit - edits_.data())] : edit->lines;
        // a found section of keys keeps its head; a replaced one with no lines left, or a missing one, has none
        bool head = edit->keys ? !found : !fresh.empty();
        if (!head && fresh.empty()) return;
        BreakLine(out);
        if (head) out.append("[").append(edit->section).append("]\r\n");
        out += fresh;
    };
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!dropped[i]) {
            auto r = replaced.find(i);
            out.append(r == replaced.end() ? lines_[i].text : std::string_view(r->second));
            out.append(lines_[i].end);
        }
        // Looked up for dropped lines as well, because a replaced section's new text hangs on its
        // last dropped line.
        auto a = after.find(i);
        if (a != after.end()) {
            for (const TEdit* edit : a->second) emit(edit, true);
        }
    }
    for (const TEdit* edit : appended) emit(edit, false);
    return out;
}

}  // namespace configurator
