#pragma once
// One record per row of the address grid: the configurator's variables, with their proposed OPC names.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "configurator/core/adr_file.h"

namespace configurator {

struct TVariable {
    std::string Name;
    std::string OriginalName;
    std::string Address;
    std::string Size;
    std::string DataType;
    std::string Namespace;
    std::string Access;
    int32_t Priority = 0;
    bool Selected = false;
    bool Visible = false;
    std::string LowLimit;
    std::string HiLimit;
    std::string BlockType;
    std::string VariableName;
    int32_t Level = 0;
    bool WasShown = false;
};

// Element k belongs to grid row k + 1.
struct TVariableRecords {
    std::vector<TVariable> Variables;
    int32_t VariableCount() const { return static_cast<int32_t>(Variables.size()); }
};

std::string reliance_name(std::string_view partition, std::string_view block, std::string_view variable);
std::string extractblocktype(std::string_view block);
bool isin(std::string_view prefix, std::string_view text);

// One record per grid row, every variable row with priority 1 and nothing selected, visible or shown.
TVariableRecords BuildRecords(const TAdrGrid& grid);

// A record is exported when it is a chosen variable row with an address.
bool IsExported(const TVariable& v);

// Index of the first record whose OriginalName is the text, or -1.
int32_t find_var(const TVariableRecords& records, std::string_view originalName);

// The same answers as find_var, each in constant time, for reading many names back. Keeps views into the
// records: rebuild it after they change.
class TFirstMatchIndex {
public:
    explicit TFirstMatchIndex(const TVariableRecords& records);
    int32_t Find(std::string_view originalName) const;

private:
    std::unordered_map<std::string_view, int32_t> first_;
};

}  // namespace configurator
