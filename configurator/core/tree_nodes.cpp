#include "configurator/core/tree_nodes.h"

#include <utility>

namespace configurator {

int32_t TTreeNodes::Add(int32_t parent, std::string text, int32_t state, int32_t record) {
    int32_t node = Count();
    TTreeNode added;
    added.Text = std::move(text);
    added.Record = record;
    added.State = state;
    added.Parent = parent;
    if (parent != kNoNode) added.Level = (*this)[parent].Level + 1;
    nodes_.push_back(std::move(added));
    // Bound only after push_back, which may move the nodes and would leave a reference into the
    // old storage dangling.
    int32_t& first = parent == kNoNode ? firstTop_ : (*this)[parent].FirstChild;
    int32_t& last = parent == kNoNode ? lastTop_ : (*this)[parent].LastChild;
    if (last == kNoNode) {
        first = node;
    } else {
        (*this)[last].Next = node;
    }
    last = node;
    return node;
}

void TTreeNodes::Clear() {
    nodes_.clear();
    firstTop_ = lastTop_ = kNoNode;
}

std::vector<int32_t> TTreeNodes::TreeOrder() const {
    std::vector<int32_t> order;
    order.reserve(nodes_.size());
    for (int32_t top = firstTop_; top != kNoNode; top = (*this)[top].Next) {
        std::vector<int32_t> part = SubtreeOrder(top);
        order.insert(order.end(), part.begin(), part.end());
    }
    return order;
}

std::vector<int32_t> TTreeNodes::SubtreeOrder(int32_t root) const {
    std::vector<int32_t> order;
    int32_t node = root;
    while (node != kNoNode) {
        order.push_back(node);
        const TTreeNode& n = (*this)[node];
        if (n.FirstChild != kNoNode) {
            node = n.FirstChild;
            continue;
        }
        while (node != root && (*this)[node].Next == kNoNode) node = (*this)[node].Parent;
        node = node == root ? kNoNode : (*this)[node].Next;
    }
    return order;
}

std::vector<int32_t> TTreeNodes::SubtreeSizes() const {
    // children have higher numbers than their parents
    std::vector<int32_t> sizes(nodes_.size(), 1);
    for (size_t i = nodes_.size(); i-- > 0;)
        if (nodes_[i].Parent != kNoNode) sizes[static_cast<size_t>(nodes_[i].Parent)] += sizes[i];
    return sizes;
}

bool TTreeNodes::IsDisplayed(int32_t node) const {
    for (int32_t a = (*this)[node].Parent; a != kNoNode; a = (*this)[a].Parent) {
        if (!(*this)[a].Expanded) return false;
    }
    return true;
}

void TTreeNodes::SetAllExpanded(bool expanded) {
    for (TTreeNode& n : nodes_) n.Expanded = expanded;
}

bool HasBox(int32_t state) { return state >= 1 && state <= 4; }

int32_t ToggledState(int32_t state) {
    switch (state) {
    case 1:
    case 3: return kTicked;
    case 2:
    case 4: return kUnticked;
    default: return state;
    }
}

std::vector<int32_t> SetChildrenState(TTreeNodes& tree, int32_t node, int32_t from, int32_t to) {
    std::vector<int32_t> changed;
    if (node == kNoNode) return changed;
    for (int32_t c = tree[node].FirstChild; c != kNoNode; c = tree[c].Next) {
        if (tree[c].State != from) continue;
        tree[c].State = to;
        changed.push_back(c);
    }
    return changed;
}

}  // namespace configurator
