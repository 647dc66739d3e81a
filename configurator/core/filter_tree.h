#pragma once
// The filter tree: block types with the names that occur in their blocks, and its application to the records'
// Visible flags.
#include "configurator/core/adr_file.h"
#include "configurator/core/tree_nodes.h"
#include "configurator/core/variables.h"

namespace configurator {

// Every block type once, below it every variable, member and sub-member name of its blocks once, in the order of
// first appearance; all unticked and collapsed. Reads no record.
TTreeNodes vytvor_prazdny_filtr(const TAdrGrid& grid);

// Block records get Visible from their type's node, variable rows from the node of their name below their type,
// nodes in tree order; any state but unticked counts as ticked. Nodes below the fourth level and records that no
// node names keep what they had.
void proved_filtr(const TTreeNodes& filter, TVariableRecords& records);

// A released button over the node's box turns it; false when the node has no box.
bool filtr_viewBoxClick(TTreeNodes& filter, int32_t node);

}  // namespace configurator
