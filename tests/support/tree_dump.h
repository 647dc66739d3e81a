#pragma once
// A configurator tree as lines, so a test compares a whole tree at once: two blanks per level, the text, then
// the state unless it is -1, and "+" for an expanded node.
#include <string>
#include <vector>

#include "configurator/core/adr_file.h"
#include "configurator/core/tree_nodes.h"

namespace testsupport {

inline std::vector<std::string> TreeLines(const configurator::TTreeNodes& tree) {
    std::vector<std::string> lines;
    for (int32_t node : tree.TreeOrder()) {
        const configurator::TTreeNode& n = tree[node];
        std::string line(static_cast<size_t>(n.Level) * 2, ' ');
        line += n.Text;
        if (n.State != configurator::kNoBox) line += " [" + std::to_string(n.State) + "]";
        if (n.Expanded) line += " +";
        lines.push_back(line);
    }
    return lines;
}

// Grid rows from their first four cells: partition, block, variable, type.
inline configurator::TAdrGrid GridRows(std::initializer_list<std::vector<std::string>> rows) {
    configurator::TAdrGrid grid;
    grid.Rows.clear();
    for (const auto& cells : rows) {
        configurator::TAdrRow row;
        for (size_t c = 0; c < cells.size(); ++c) row[c] = cells[c];
        grid.Rows.push_back(row);
    }
    return grid;
}

}  // namespace testsupport
