#pragma once
// A section of a profile file's text as the platform lists it for a whole-section read, so that pure code can be
// checked natively against what the profile functions would give it (the Windows tests check the real thing).
#include <string>
#include <string_view>

namespace testsupport {

// The lines of the first section of that name (compared without case), each ended by a zero byte; lines end at
// CR LF, LF or a lone CR, and empty ones are left out.
inline std::string SectionBlock(std::string_view text, std::string_view name) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    auto trim = [&](std::string_view s) {
        while (!s.empty() && blank(s.front())) s.remove_prefix(1);
        while (!s.empty() && blank(s.back())) s.remove_suffix(1);
        return s;
    };
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
            char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
            if (x != y) return false;
        }
        return true;
    };
    std::string block;
    bool inside = false, done = false;
    size_t pos = 0;
    while (pos < text.size() && !done) {
        size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = trim(text.substr(pos, stop - pos));
        pos = stop + (stop + 1 < text.size() && text[stop] == '\r' && text[stop + 1] == '\n' ? 2 : 1);
        size_t close = line.rfind(']');
        if (!line.empty() && line[0] == '[' && close != 0 && close != std::string_view::npos) {
            if (inside)
                done = true;
            else
                inside = same(trim(line.substr(1, close - 1)), name);
            continue;
        }
        if (inside && !line.empty()) block.append(line).append(1, '\0');
    }
    return block;
}

}  // namespace testsupport
