#pragma once
// The nodes of a tree view kept as a list: the model that both configurator trees draw from.
#include <cstdint>
#include <string>
#include <vector>

namespace configurator {

constexpr int32_t kNoNode = -1;

// State indexes: -1 draws no box, 1 an unticked one, 2 a ticked one; 3 and 4 have images but are never made here.
constexpr int32_t kNoBox = -1;
constexpr int32_t kUnticked = 1;
constexpr int32_t kTicked = 2;

struct TTreeNode {
    std::string Text;
    int32_t Record = -1;  // index of the record of its grid row, -1 for none
    int32_t State = kNoBox;
    bool Expanded = false;
    int32_t Level = 0;
    int32_t Parent = kNoNode;
    int32_t FirstChild = kNoNode;
    int32_t LastChild = kNoNode;
    int32_t Next = kNoNode;
};

// Nodes are numbered in the order they were added; children keep the order of their adding.
class TTreeNodes {
public:
    int32_t Add(int32_t parent, std::string text, int32_t state, int32_t record = -1);
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(nodes_.size()); }
    const TTreeNode& operator[](int32_t node) const { return nodes_[static_cast<size_t>(node)]; }
    TTreeNode& operator[](int32_t node) { return nodes_[static_cast<size_t>(node)]; }
    int32_t FirstTop() const { return firstTop_; }

    // Each node before its children, children in order. Walks the links, so any depth is safe.
    std::vector<int32_t> TreeOrder() const;
    // The node, then its descendants in tree order.
    std::vector<int32_t> SubtreeOrder(int32_t root) const;
    // By node: its count with its descendants.
    std::vector<int32_t> SubtreeSizes() const;
    // Every ancestor is expanded, scrolled into view or not.
    bool IsDisplayed(int32_t node) const;
    void SetAllExpanded(bool expanded);

private:
    std::vector<TTreeNode> nodes_;
    int32_t firstTop_ = kNoNode;
    int32_t lastTop_ = kNoNode;
};

// A box exists for states 1 to 4; a click on it turns 1 and 3 to ticked, 2 and 4 to unticked.
bool HasBox(int32_t state);
int32_t ToggledState(int32_t state);

// Direct children of node in state from go to state to; the changed ones are returned, in order.
std::vector<int32_t> SetChildrenState(TTreeNodes& tree, int32_t node, int32_t from, int32_t to);

}  // namespace configurator
