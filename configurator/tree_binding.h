#pragma once
// A model tree drawn in a tree view. The model is the truth for texts, boxes and records; the view owns what the
// user changes by hand, which branches are open, until TakeExpansion reads it back.
#include <cstdint>
#include <vector>

#include "configurator/core/tree_nodes.h"
#include "configurator/core/tree_pointer.h"
#include "platform/forms/tree_view.h"

namespace configurator {

class TTreeBinding {
public:
    TTreeBinding(platform::TTreeView& view, TTreeNodes& model) : view_(view), model_(model) {}

    // The view made again from the model, drawn once at the end; the view's place and size stay as they are.
    void Show();
    // The model and the view emptied.
    void Clear();
    // The model node a view node shows, kNoNode for none.
    int32_t ModelNode(platform::TTreeView::TNode node) const;
    platform::TTreeView::TNode ViewNode(int32_t node) const;
    // The model node under a point of the view's client area, and whether the point is on its box.
    int32_t NodeAt(int x, int y, bool& onBox) const;
    int32_t Selected() const { return ModelNode(view_.Selected()); }
    // The model node the tree's popup menu acts on, by the tree's own pointer.
    int32_t PopupTarget(const TTreePointer& pointer) const;
    // The box of one model node (or of every node) drawn again from the model.
    void ShowState(int32_t node);
    void ShowStates();
    // The model's Expanded flags made the view's.
    void TakeExpansion();
    // Every branch of the view opened (closed), drawn once at the end.
    void SetAllExpanded(bool expanded);

    TTreeNodes& Model() { return model_; }

private:
    platform::TTreeView& view_;
    TTreeNodes& model_;
    std::vector<platform::TTreeView::TNode> viewNodes_;  // by model node
};

}  // namespace configurator
