/*
 * Derives one record per grid row and finds records again by their original names. BuildRecords
 * walks the rows in order and carries the partition and block last seen down to the rows under
 * them, so a row's names depend on the rows before it. It gives each record two names: the
 * proposed one from reliance_name and the original one, which find_var and TFirstMatchIndex look
 * up.
 */
#include "configurator/core/variables.h"

namespace configurator {

// Partition P1, block Motor:FB12 and variable a.b:c give P1.Motor.a_b_c. The block loses its type,
// and points and colons in the variable become underscores, so different variables can end up with
// one name.
std::string reliance_name(std::string_view partition, std::string_view block, std::string_view variable) {
    std::string name;
    std::string_view blockName = block.substr(0, block.find(':'));
    name.reserve(partition.size() + blockName.size() + variable.size() + 2);
    name.append(partition).append(".").append(blockName).append(".");
    for (char c : variable) name += c == '.' || c == ':' ? '_' : c;
    return name;
}

std::string extractblocktype(std::string_view block) {
    size_t colon = block.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(block.substr(colon + 1));
}

bool isin(std::string_view prefix, std::string_view text) { return text.substr(0, prefix.size()) == prefix; }

TVariableRecords BuildRecords(const TAdrGrid& grid) {
    TVariableRecords records;
    records.Variables.resize(grid.Rows.size());
    std::string partition;
    std::string block;
    for (size_t i = 0; i < grid.Rows.size(); ++i) {
        const TAdrRow& row = grid.Rows[i];
        TVariable& v = records.Variables[i];
        v.Level = 3;
        // a partition row keeps the block last seen
        if (!row[AdrColumn::Block].empty()) {
            block = row[AdrColumn::Block];
            v.Level = 2;
        }
        // Tested after the block, so a row that fills both cells ends up as level 1.
        if (!row[AdrColumn::Partition].empty()) {
            partition = row[AdrColumn::Partition];
            v.Level = 1;
        }
        // On a partition row the block may still be the one of the partition before, so its type
        // is not recorded.
        if (v.Level != 1) v.BlockType = extractblocktype(block);
        const std::string& variable = row[AdrColumn::Variable];
        v.Name = reliance_name(partition, block, variable);
        v.OriginalName.reserve(partition.size() + block.size() + variable.size() + 2);
        v.OriginalName.append(partition).append("$").append(block).append("$").append(variable);
        if (v.Level != 3) continue;
        v.VariableName = variable;
        v.Address = row[AdrColumn::Address];
        v.Namespace = row[AdrColumn::ValueType];
        v.DataType = row[AdrColumn::Type];
        v.Access = row[AdrColumn::Access];
        v.LowLimit = row[AdrColumn::LowLimit];
        v.HiLimit = row[AdrColumn::HiLimit];
        v.Size = row[AdrColumn::Size];
        v.Priority = 1;
    }
    return records;
}

bool IsExported(const TVariable& v) { return v.Level == 3 && v.Selected && !v.Address.empty(); }

int32_t find_var(const TVariableRecords& records, std::string_view originalName) {
    for (size_t k = 0; k < records.Variables.size(); ++k) {
        if (records.Variables[k].OriginalName == originalName) return static_cast<int32_t>(k);
    }
    return -1;
}

TFirstMatchIndex::TFirstMatchIndex(const TVariableRecords& records) {
    first_.reserve(records.Variables.size());
    for (size_t k = 0; k < records.Variables.size(); ++k) {
        // emplace leaves an existing key alone, so of several equal names the lowest index stays,
        // as in find_var.
        first_.emplace(records.Variables[k].OriginalName, static_cast<int32_t>(k));
    }
}

int32_t TFirstMatchIndex::Find(std::string_view originalName) const {
    auto found = first_.find(originalName);
    return found == first_.end() ? -1 : found->second;
}

}  // namespace configurator
