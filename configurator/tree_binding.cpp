#include "configurator/tree_binding.h"

#include <cstdint>
#include <functional>

#include "platform/forms/wait_cursor.h"

namespace configurator {
namespace {

// A view node's data is its model node plus one, so that no node's data is the null that means "none".
void* DataOf(int32_t node) { return reinterpret_cast<void*>(static_cast<intptr_t>(node) + 1); }

// Redraw is switched off rather than the view hidden, so that the controls aligned beside it keep their place.
class TRedrawOff {
public:
    explicit TRedrawOff(platform::TTreeView& view) : view_(view) { view_.SetRedraw(false); }
    ~TRedrawOff() { view_.SetRedraw(true); }
    TRedrawOff(const TRedrawOff&) = delete;
    TRedrawOff& operator=(const TRedrawOff&) = delete;

private:
    platform::TTreeView& view_;
};

}  // namespace

TTreeBinding::TTreeBinding(platform::TTreeView& view, TTreeNodes& model) : view_(view), model_(model) {
    view_.OnExpanded = [this](platform::TTreeView::TNode node, bool expanded) {
        int32_t m = ModelNode(node);
        if (m != kNoNode) model_[m].Expanded = expanded;
    };
}

void TTreeBinding::Show() {
    // a plant's list takes the tree view most of a second
    platform::TWaitCursor wait;
    TRedrawOff off(view_);
    view_.Clear();
    viewNodes_.assign(static_cast<size_t>(model_.Count()), nullptr);
    // parents always have lower numbers than their children, and children are numbered in order
    for (int32_t i = 0; i < model_.Count(); ++i) {
        const TTreeNode& n = model_[i];
        platform::TTreeView::TNode parent = n.Parent == kNoNode ? nullptr : viewNodes_[static_cast<size_t>(n.Parent)];
        viewNodes_[static_cast<size_t>(i)] = view_.Add(parent, n.Text, DataOf(i), n.State, n.Expanded);
    }
}

void TTreeBinding::Clear() {
    {
        TRedrawOff off(view_);
        view_.Clear();
    }
    viewNodes_.clear();
    model_.Clear();
}

int32_t TTreeBinding::ModelNode(platform::TTreeView::TNode node) const {
    if (!node) return kNoNode;
    auto data = reinterpret_cast<intptr_t>(view_.Data(node));
    if (data <= 0 || data > model_.Count()) return kNoNode;
    return static_cast<int32_t>(data - 1);
}

platform::TTreeView::TNode TTreeBinding::ViewNode(int32_t node) const {
    if (node < 0 || static_cast<size_t>(node) >= viewNodes_.size()) return nullptr;
    return viewNodes_[static_cast<size_t>(node)];
}

int32_t TTreeBinding::NodeAt(int x, int y, bool& onBox) const {
    platform::TTreeView::THit hit = view_.HitTest(x, y);
    onBox = hit.on_state_image;
    return ModelNode(hit.node);
}

int32_t TTreeBinding::PopupTarget(const TTreePointer& pointer) const {
    auto hitTest = [this](int32_t x, int32_t y) {
        bool onBox = false;
        return NodeAt(x, y, onBox);
    };
    return pointer.Target(hitTest, Selected());
}

void TTreeBinding::ShowState(int32_t node) {
    if (platform::TTreeView::TNode viewNode = ViewNode(node)) view_.SetState(viewNode, model_[node].State);
}

void TTreeBinding::ShowStates() {
    // made again: a box changed in an open tree costs the tree a walk over every displayed node
    Redraw([] {});
}

void TTreeBinding::SetAllExpanded(bool expanded) {
    // made again: opening or closing the view's branches one by one costs the tree a walk over every displayed
    // node each time
    Redraw([this, expanded] { model_.SetAllExpanded(expanded); });
}

void TTreeBinding::Redraw(const std::function<void()>& change) {
    int32_t top = ModelNode(view_.FirstVisible());
    int32_t selected = Selected();
    change();
    Show();
    if (top != kNoNode) view_.ScrollToTop(ViewNode(DisplayedSelfOrAncestor(top)));
    if (selected != kNoNode) view_.Select(ViewNode(DisplayedSelfOrAncestor(selected)));
}

int32_t TTreeBinding::DisplayedSelfOrAncestor(int32_t node) const {
    while (model_[node].Parent != kNoNode && !model_.IsDisplayed(node)) node = model_[node].Parent;
    return node;
}

}  // namespace configurator
