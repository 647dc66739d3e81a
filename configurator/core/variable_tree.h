#pragma once
// The variables tree: built from the address grid and its records, its expansion kept across rebuilds, and every
// selection operation on it.
#include <cstdint>

#include "configurator/core/adr_file.h"
#include "configurator/core/tree_nodes.h"
#include "configurator/core/variables.h"

namespace configurator {

// Partitions, visible blocks, variables, members and sub-members, each node with the record of its row; the
// branches that held a node whose record WasShown come out expanded, everything else collapsed.
TTreeNodes zpracuj_adr(const TAdrGrid& grid, const TVariableRecords& records);

// WasShown := the record's node is displayed; records without a node get false.
void uloz_visibility(const TTreeNodes& tree, TVariableRecords& records);

// A released button over the node's box: the box turns and the record's choice with it. False when the node has
// no box.
bool promene_ViewBoxClick(TTreeNodes& tree, int32_t node, TVariableRecords& records);

// Every node with a record is chosen (or not), boxed or not; records without a node keep their choice.
void vybrat_vse(TTreeNodes& tree, TVariableRecords& records);
void vybrat_nic(TTreeNodes& tree, TVariableRecords& records);

// The direct children of node with an unticked (ticked) box; nothing without a node.
void vybrat_deti(TTreeNodes& tree, int32_t node, TVariableRecords& records);
void zrus_deti(TTreeNodes& tree, int32_t node, TVariableRecords& records);

}  // namespace configurator
