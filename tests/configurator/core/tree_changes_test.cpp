#include "configurator/core/tree_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace configurator {
namespace {

using Lines = std::vector<std::string>;

// One line per node in tree order: a blank per level, the text, and "*" for a node with a box.
TTreeNodes TreeOf(const Lines& lines) {
    TTreeNodes tree;
    std::vector<int32_t> parents;  // by level
    for (const std::string& line : lines) {
        size_t level = line.find_first_not_of(' ');
        std::string text = line.substr(level);
        bool box = !text.empty() && text.back() == '*';
        if (box) text.pop_back();
        parents.resize(level);
        int32_t parent = level == 0 ? kNoNode : parents[level - 1];
        parents.push_back(tree.Add(parent, text, box ? kUnticked : kNoBox));
    }
    return tree;
}

Lines LinesOf(const TTreeNodes& tree) {
    Lines lines;
    for (int32_t node : tree.TreeOrder())
        lines.push_back(std::string(static_cast<size_t>(tree[node].Level), ' ') + tree[node].Text +
                        (HasBox(tree[node].State) ? "*" : ""));
    return lines;
}

// The shown tree changed as a view would change it: the nodes gone deleted, then the ones added inserted where
// they are said to go, each with its descendants.
struct TAppliedView {
    struct TNode {
        std::string text;
        std::vector<int32_t> children;
    };
    std::vector<TNode> nodes{TNode{}};  // 0 is the root
    std::vector<int32_t> parentOf{-1};

    int32_t Make(int32_t parent, size_t at, const std::string& text) {
        nodes.push_back(TNode{text, {}});
        parentOf.push_back(parent);
        auto& siblings = nodes[static_cast<size_t>(parent)].children;
        int32_t made = static_cast<int32_t>(nodes.size()) - 1;
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), made);
        return made;
    }
    void Lines(int32_t node, int level, configurator::Lines& out) const {
        for (int32_t child : nodes[static_cast<size_t>(node)].children) {
            out.push_back(std::string(static_cast<size_t>(level), ' ') + nodes[static_cast<size_t>(child)].text);
            Lines(child, level + 1, out);
        }
    }
};

Lines Applied(const TTreeNodes& shown, const TTreeNodes& now, const TTreeChanges& changes) {
    TAppliedView view;
    std::vector<int32_t> ofShown(static_cast<size_t>(shown.Count()));
    for (int32_t node : shown.TreeOrder()) {
        int32_t parent = shown[node].Parent == kNoNode ? 0 : ofShown[static_cast<size_t>(shown[node].Parent)];
        std::string text = shown[node].Text + (HasBox(shown[node].State) ? "*" : "");
        ofShown[static_cast<size_t>(node)] =
            view.Make(parent, view.nodes[static_cast<size_t>(parent)].children.size(), text);
    }
    for (int32_t node : changes.Gone) {
        int32_t gone = ofShown[static_cast<size_t>(node)];
        auto& siblings = view.nodes[static_cast<size_t>(view.parentOf[static_cast<size_t>(gone)])].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), gone));
    }
    std::vector<int32_t> ofNow(static_cast<size_t>(now.Count()), -1);
    for (int32_t node = 0; node < now.Count(); ++node) {
        int32_t kept = changes.Kept[static_cast<size_t>(node)];
        if (kept != kNoNode) ofNow[static_cast<size_t>(node)] = ofShown[static_cast<size_t>(kept)];
    }
    auto textOf = [&](int32_t node) { return now[node].Text + (HasBox(now[node].State) ? "*" : ""); };
    for (const TTreeAddition& added : changes.Added) {
        int32_t parent = now[added.Node].Parent == kNoNode ? 0 : ofNow[static_cast<size_t>(now[added.Node].Parent)];
        EXPECT_GE(parent, 0) << "the parent of " << now[added.Node].Text << " is not in the view yet";
        if (parent < 0) return {};
        auto& siblings = view.nodes[static_cast<size_t>(parent)].children;
        size_t at = 0;
        if (added.After != kNoNode) {
            auto after = std::find(siblings.begin(), siblings.end(), ofNow[static_cast<size_t>(added.After)]);
            EXPECT_NE(after, siblings.end()) << "the sibling before " << now[added.Node].Text << " is not in the view";
            if (after == siblings.end()) return {};
            at = static_cast<size_t>(after - siblings.begin()) + 1;
        }
        ofNow[static_cast<size_t>(added.Node)] = view.Make(parent, at, textOf(added.Node));
        std::vector<int32_t> order = now.SubtreeOrder(added.Node);
        for (size_t i = 1; i < order.size(); ++i) {
            int32_t under = ofNow[static_cast<size_t>(now[order[i]].Parent)];
            ofNow[static_cast<size_t>(order[i])] =
                view.Make(under, view.nodes[static_cast<size_t>(under)].children.size(), textOf(order[i]));
        }
    }
    Lines lines;
    view.Lines(0, 0, lines);
    return lines;
}

TEST(TreeChangesTest, TheChangedViewIsTheNewTreeAndOnlyWhatChangedIsDeletedOrInserted) {
    const Lines blocks = {"P", " B1", "  a*", "  b*", "  c*", " B2", "  a*", "  b*", "  c*", "Q", " B3", "  a*"};
    struct {
        const char* what;
        Lines shown, now;
        int32_t nodes;  // gone and added, descendants included
    } cases[] = {
        {"nothing changed", blocks, blocks, 0},
        {"one name gone from every block",
         blocks,
         {"P", " B1", "  a*", "  c*", " B2", "  a*", "  c*", "Q", " B3", "  a*"},
         2},
        {"names back, first and in the middle", {"P", " B1", "  c*", " B2", "  c*", "Q", " B3"}, blocks, 5},
        {"a block gone with its variables", blocks, {"P", " B1", "  a*", "  b*", "  c*", "Q", " B3", "  a*"}, 4},
        {"a block added between two", {"P", " B1", "  a*", "Q"}, {"P", " B1", "  a*", " B9", "  x*", "  y*", "Q"}, 3},
        {"a top-level node added first", {"Q", " B3"}, {"P", " B1", "Q", " B3"}, 2},
        {"siblings sharing a text are made again", {"P", " x*", " x*", " y*"}, {"P", " x*", " x*", " y*"}, 4},
        {"a node that gains a box", {"P", " B1", "  a"}, {"P", " B1", "  a*"}, 2},
        {"two siblings swapped", {"P", " a", "  a1", " b"}, {"P", " b", " a", "  a1"}, 4},
        {"a renamed block takes its variables along", {"P", " B1", "  a*", "  b*"}, {"P", " B2", "  a*", "  b*"}, 6},
        {"from nothing", {}, blocks, 12},
        {"to nothing", blocks, {}, 12},
        {"a deep tree", {"a", " b", "  c", "   d", "    e"}, {"a", " b", "  c", "   d", "    f", "    e"}, 1},
    };
    for (const auto& c : cases) {
        TTreeNodes shown = TreeOf(c.shown);
        TTreeNodes now = TreeOf(c.now);
        TTreeChanges changes = ChangesBetween(shown, now);
        EXPECT_EQ(Applied(shown, now, changes), LinesOf(now)) << c.what;
        EXPECT_EQ(changes.Nodes, c.nodes) << c.what;
        for (int32_t node = 0; node < now.Count(); ++node) {
            int32_t kept = changes.Kept[static_cast<size_t>(node)];
            if (kept == kNoNode) continue;
            EXPECT_EQ(shown[kept].Text, now[node].Text) << c.what;
            int32_t parent = now[node].Parent;
            EXPECT_EQ(shown[kept].Parent, parent == kNoNode ? kNoNode : changes.Kept[static_cast<size_t>(parent)])
                << c.what << ": " << now[node].Text << " is kept under another parent";
        }
    }
}

}  // namespace
}  // namespace configurator
