#pragma once
// What a tree view of the window shows, as lines that a test compares whole, and its nodes found by their texts.
#include <string>
#include <vector>

#include "platform/forms/tree_view.h"

namespace configuratortest {

// Two blanks per level, the text, the state unless it is -1, and "+" for an expanded node.
inline std::vector<std::string> ViewLines(const platform::TTreeView& view) {
    std::vector<std::string> lines;
    for (platform::TTreeView::TNode node = view.First(); node; node = view.Next(node)) {
        size_t level = 0;
        for (platform::TTreeView::TNode up = view.Parent(node); up; up = view.Parent(up)) ++level;
        std::string line(level * 2, ' ');
        line += view.Text(node);
        if (view.State(node) != -1) line += " [" + std::to_string(view.State(node)) + "]";
        if (view.FirstChild(node) && view.Expanded(node)) line += " +";
        lines.push_back(line);
    }
    return lines;
}

// The node reached by the texts from the top level down, or null.
inline platform::TTreeView::TNode ViewNode(const platform::TTreeView& view, const std::vector<std::string>& path) {
    platform::TTreeView::TNode node = nullptr;
    for (const std::string& text : path) {
        platform::TTreeView::TNode child = node ? view.FirstChild(node) : view.First();
        while (child && view.Text(child) != text) child = view.NextSibling(child);
        if (!child) return nullptr;
        node = child;
    }
    return node;
}

}  // namespace configuratortest
