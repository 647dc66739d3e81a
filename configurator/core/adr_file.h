#pragma once
// The address list of a controller (ADR file) read into the rows of the address grid.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace configurator {

constexpr size_t kAdrColumns = 10;

namespace AdrColumn {
constexpr size_t Partition = 0;
constexpr size_t Block = 1;
constexpr size_t Variable = 2;
constexpr size_t Type = 3;
constexpr size_t LowLimit = 4;
constexpr size_t HiLimit = 5;
constexpr size_t Access = 6;
constexpr size_t ValueType = 7;
constexpr size_t Address = 8;
constexpr size_t Size = 9;
}  // namespace AdrColumn

extern const std::array<const char*, kAdrColumns> kAdrHeaders;

using TAdrRow = std::array<std::string, kAdrColumns>;

// The grid's data rows (grid row r is Rows[r - 1]); there is always at least one, blank when nothing was read.
struct TAdrGrid {
    std::vector<TAdrRow> Rows = std::vector<TAdrRow>(1);
};

// Called after every data line, so that a window can keep itself responsive while a long file is read.
using TLineHook = void (*)(void* context);

// Fills the grid from the file's bytes. False when no line begins with "{" or a data line is empty or holds
// only TABs; the grid is then one blank row.
bool ReadAdrText(std::string_view bytes, TAdrGrid& grid, TLineHook hook = nullptr, void* context = nullptr);

enum class TAdrRead { Read, CannotOpen, Malformed };

// The file read whole, then ReadAdrText. A file that cannot be opened leaves the grid as it was.
TAdrRead nacti_adr(const std::string& path, TAdrGrid& grid, TLineHook hook = nullptr, void* context = nullptr);

}  // namespace configurator
