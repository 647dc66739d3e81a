/*
 * Reads a TAB-indented address list into grid rows. ReadAdrText skips everything before the first
 * line that begins with "{"; from there TLines delivers the lines and FillRow turns each into a
 * row, the number of leading TABs choosing the column of its first field. Rows are collected apart
 * from the grid and moved in only at the end, so a malformed line leaves the blank row set at the
 * start. nacti_adr supplies the bytes of a file.
 */
#include "configurator/core/adr_file.h"

#include <fstream>
#include <iterator>

namespace configurator {

const std::array<const char*, kAdrColumns> kAdrHeaders = {
    "Partition", "Block", "Variable", "Type", "Lowlimit", "Hilimit", "Permitions", "Value type", "Address", "Size"};

namespace {

constexpr char kTab = '\t';
constexpr char kEndOfFile = 26;  // Ctrl+Z

// Lines end at LF; a CR before the LF belongs to the line end and a CR anywhere else is dropped, so every CR goes.
class TLines {
public:
    explicit TLines(std::string_view bytes) : rest_(bytes) {}

    bool Next(std::string& line) {
        if (rest_.empty()) return false;
        size_t end = rest_.find('\n');
        std::string_view raw = rest_.substr(0, end);
        // The last line may lack an LF; bytes that end in LF give no extra empty line, since rest_
        // is then empty.
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        line.clear();
        for (char c : raw) {
            if (c != '\r') line += c;
        }
        return true;
    }

private:
    std::string_view rest_;
};

// The next TAB-separated field; an exhausted line gives empty fields.
std::string_view NextField(std::string_view& rest, bool& more) {
    if (!more) return {};
    size_t tab = rest.find(kTab);
    std::string_view field = rest.substr(0, tab);
    if (tab == std::string_view::npos) {
        more = false;
        rest = {};
    } else {
        rest.remove_prefix(tab + 1);
    }
    return field;
}

bool FillRow(std::string_view line, TAdrRow& row) {
    // Two leading TABs, then "Temp", a TAB and "INT" give level 2: Temp goes to Variable, INT to
    // Type, and the fields that the line lacks stay empty.
    size_t level = 0;
    while (level < line.size() && line[level] == kTab) ++level;
    if (level == line.size()) return false;
    std::string_view rest = line.substr(level);
    bool more = true;
    std::string_view first = NextField(rest, more);
    if (level >= kAdrColumns) return true;
    row[level] = first;
    if (level != AdrColumn::Variable) return true;
    for (size_t column = AdrColumn::Type; column <= AdrColumn::Address; ++column) row[column] = NextField(rest, more);
    if (row[AdrColumn::ValueType] == "KLValue") row[AdrColumn::Size] = NextField(rest, more);
    return true;
}

}  // namespace

bool ReadAdrText(std::string_view bytes, TAdrGrid& grid, TLineHook hook, void* context) {
    grid.Rows.assign(1, TAdrRow());
    TLines lines(bytes);
    std::string line;
    bool found = false;
    while (!found && lines.Next(line)) found = !line.empty() && line[0] == '{';
    if (!found) return false;
    // the "{" line is data only when another line follows it
    std::string next;
    bool readAhead = lines.Next(next);
    if (!readAhead) return true;
    std::vector<TAdrRow> rows;
    for (;;) {
        if (!line.empty() && line[0] == kEndOfFile) break;
        rows.emplace_back();
        if (!FillRow(line, rows.back())) return false;
        if (hook) hook(context);
        if (readAhead) {
            // The first pass worked on the "{" line; the line read ahead takes its place before
            // TLines is asked again, so none is lost or read twice.
            line.swap(next);
            readAhead = false;
        } else if (!lines.Next(line)) {
            break;
        }
    }
    // The "{" line has been stored by now, so the grid receives at least one row.
    grid.Rows = std::move(rows);
    return true;
}

TAdrRead nacti_adr(const std::string& path, TAdrGrid& grid, TLineHook hook, void* context) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TAdrRead::CannotOpen;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        grid.Rows.assign(1, TAdrRow());
        return TAdrRead::Malformed;
    }
    return ReadAdrText(bytes, grid, hook, context) ? TAdrRead::Read : TAdrRead::Malformed;
}

}  // namespace configurator
