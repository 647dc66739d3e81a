#pragma once
// A profile file's text composed in memory: chosen sections and keys replaced, every other line kept byte for byte.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace configurator {

// A text value as it must stand in the file so that the profile functions give it back unchanged: quoted when it
// begins or ends with a blank or a quote, which they would strip. No value when it cannot stand on one line.
std::optional<std::string> ProfileValue(std::string_view text);
// The same, appended to a file's text; false (and nothing appended) when the text cannot stand on one line.
bool AppendProfileValue(std::string& out, std::string_view text);

// Lines end at CR LF, LF or a lone CR, as the profile functions see them. Sections are found as those functions
// find them: the first section of a name counts, names compare without regard to case, and a line is a section's
// head when, after blanks, it begins with "[" and holds a "]" (the name lies between, blanks around it dropped).
class TProfileMerge {
public:
    explicit TProfileMerge(std::string_view old);

    // Each key ("key", value as it stands in the file) replaces the first line of that key in the section where it
    // stands; keys the section lacks follow its last line in the order given. One call per section name.
    void SetKeys(std::string_view section, std::vector<std::pair<std::string, std::string>> keys);
    // The section's lines (each ended by CR LF) replace those of its first occurrence; empty lines remove it.
    void ReplaceSection(std::string_view section, std::string lines);

    // Sections the old text lacks are appended in the order of the calls above.
    std::string Compose() const;

private:
    struct TLine {
        std::string_view text;  // without its line end
        std::string_view end;   // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct THead {
        size_t line;
        std::string_view name;
    };
    struct TEdit {
        std::string section;
        bool keys;
        std::vector<std::pair<std::string, std::string>> keyValues;
        std::string lines;
    };

    // The first section of the name: its head and the end of its lines, or nothing.
    bool FindSection(std::string_view name, size_t& head, size_t& end) const;

    std::vector<TLine> lines_;
    std::vector<THead> heads_;
    std::vector<TEdit> edits_;
};

}  // namespace configurator
