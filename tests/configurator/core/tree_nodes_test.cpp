/*
 * Exercises a tree whose nodes are addressed by the index that Add returns. Nodes added in mixed
 * order are read back in display order, and expansion then decides which of them are displayed. A
 * node's state number decides whether it has a box and what a click makes of it.
 */
#include "configurator/core/tree_nodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace configurator {
namespace {

TEST(TreeNodesTest, TreeOrderPutsLateChildrenBelowTheirParents) {
    TTreeNodes tree;
    int32_t a = tree.Add(kNoNode, "a", kUnticked);
    int32_t b = tree.Add(kNoNode, "b", kUnticked);
    int32_t a1 = tree.Add(a, "a1", kUnticked);
    int32_t b1 = tree.Add(b, "b1", kUnticked);
    int32_t a2 = tree.Add(a, "a2", kUnticked);
    int32_t a11 = tree.Add(a1, "a11", kUnticked);
    EXPECT_EQ(tree.TreeOrder(), (std::vector<int32_t>{a, a1, a11, a2, b, b1}));
    EXPECT_EQ(tree[a11].Level, 2);
    EXPECT_EQ(tree[a].Next, b);
    EXPECT_EQ(tree[a].LastChild, a2);

    // A root is displayed at once; a deeper node needs every ancestor expanded, so opening a shows
    // a1 but not yet a11.
    EXPECT_TRUE(tree.IsDisplayed(a));
    EXPECT_FALSE(tree.IsDisplayed(a1));
    tree[a].Expanded = true;
    EXPECT_TRUE(tree.IsDisplayed(a1));
    EXPECT_FALSE(tree.IsDisplayed(a11));
    tree.SetAllExpanded(true);
    EXPECT_TRUE(tree.IsDisplayed(a11));
}

TEST(TreeNodesTest, AVeryDeepTreeIsWalkedWithoutRecursion) {
    TTreeNodes tree;
    int32_t node = kNoNode;
    // Each node becomes the parent of the next, giving 200000 levels; a walk with one call per
    // level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) node = tree.Add(node, "x", kNoBox);
    EXPECT_EQ(tree.TreeOrder().size(), 200000u);
}

TEST(TreeNodesTest, BoxesAndTheirClicks) {
    struct {
        int32_t state;
        bool box;
        // 1 and 2 swap, 3 goes to 2 and 4 to 1; a number outside 1 to 4 has no box and stays as it
        // is.
        int32_t toggled;
    } cases[] = {{-1, false, -1}, {0, false, 0}, {1, true, 2},  {2, true, 1},
                 {3, true, 2},    {4, true, 1},  {5, false, 5}, {-7, false, -7}};
    for (const auto& c : cases) {
        EXPECT_EQ(HasBox(c.state), c.box) << c.state;
        EXPECT_EQ(ToggledState(c.state), c.toggled) << c.state;
    }
}

TEST(TreeNodesTest, ChildrenStateTouchesOnlyDirectChildrenInTheGivenState) {
    TTreeNodes tree;
    int32_t top = tree.Add(kNoNode, "t", kUnticked);
    int32_t a = tree.Add(top, "a", kUnticked);
    int32_t b = tree.Add(top, "b", 3);
    int32_t c = tree.Add(top, "c", kTicked);
    int32_t deep = tree.Add(a, "deep", kUnticked);
    EXPECT_EQ(SetChildrenState(tree, top, kUnticked, kTicked), std::vector<int32_t>{a});
    EXPECT_EQ(tree[top].State, kUnticked);
    EXPECT_EQ(tree[b].State, 3);
    EXPECT_EQ(tree[c].State, kTicked);
    EXPECT_EQ(tree[deep].State, kUnticked);
    // No node does not stand for the roots: top is unticked here and still is not returned.
    EXPECT_TRUE(SetChildrenState(tree, kNoNode, kUnticked, kTicked).empty());
}

}  // namespace
}  // namespace configurator
