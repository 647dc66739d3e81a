#pragma once
// What turns the tree a view shows into another one while keeping the nodes that stay: a view then deletes and
// inserts only what changed, where making it again would cost it every node.
#include <cstdint>
#include <vector>

#include "configurator/core/tree_nodes.h"

namespace configurator {

struct TTreeAddition {
    int32_t Node;   // with its descendants
    int32_t After;  // the sibling it follows, kNoNode for the first child
};

struct TTreeChanges {
    // By node of the new tree: the node of the shown one that stays for it (same text, a box or none alike, under
    // the node that stays for its parent), kNoNode for a new one.
    std::vector<int32_t> Kept;
    std::vector<int32_t> Gone;         // nodes of the shown tree, each with its descendants
    std::vector<TTreeAddition> Added;  // a node's parent, and the sibling before it, come first
    int32_t Nodes = 0;                 // the nodes gone and added, descendants included
};

// Siblings are matched in order by their texts; among siblings sharing a text none is kept.
TTreeChanges ChangesBetween(const TTreeNodes& shown, const TTreeNodes& now);

}  // namespace configurator
