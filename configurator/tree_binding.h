#pragma once
// A model tree drawn in a tree view. The model is the truth for texts, boxes, records and open branches: the
// branches the user opens or closes by hand are told to it as they change, so nothing is read back node by node.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "configurator/core/tree_nodes.h"
#include "configurator/core/tree_pointer.h"
#include "platform/forms/tree_view.h"

namespace configurator {

class TTreeBinding {
public:
    TTreeBinding(platform::TTreeView& view, TTreeNodes& model);

    // The view made again from the model, each node inserted with its box and open or closed, drawn once at the
    // end (the open top-level nodes opened then, one by one), the wait cursor shown meanwhile; the view's place
    // and size stay as they are.
    void Show();
    // The view brought from shown, the model it was made from, to the model now: when few nodes change, the nodes
    // that stay are kept and only the others deleted and inserted, since the view's emptying grows with the square
    // of its nodes; else made again. Either way left as Show leaves it, with nothing selected and the first node on
    // the top line.
    void ShowChangesFrom(const TTreeNodes& shown);
    // Told between the slices of a long emptying, making or change of the view, with the part done of all (nodes,
    // or calls to the view for a change), and once more with done equal to all at the end of the ones it was told
    // of; null: no slices.
    std::function<void(int32_t done, int32_t all)> OnProgress;
    // The model and the view emptied, drawn once.
    void Clear();
    // The model emptied, the view left to go a slice at a time by EmptySlice (the rest at the next Show or Clear),
    // for a view not shown meanwhile: its nodes stand for none.
    void Release();
    // One slice of a released view deleted; false when no slice was left.
    bool EmptySlice();
    // The model node a view node shows, kNoNode for none.
    int32_t ModelNode(platform::TTreeView::TNode node) const;
    platform::TTreeView::TNode ViewNode(int32_t node) const;
    // The model node under a point of the view's client area, and whether the point is on its box.
    int32_t NodeAt(int x, int y, bool& onBox) const;
    int32_t Selected() const { return ModelNode(view_.Selected()); }
    // The model node the tree's popup menu acts on, by the tree's own pointer.
    int32_t PopupTarget(const TTreePointer& pointer) const;
    // The box of one model node (or of every node, drawn once, the selected node and the top line kept) drawn
    // again from the model.
    void ShowState(int32_t node);
    void ShowStates();
    // Every branch opened (closed), drawn once at the end; the selected node and the top line stay, or their
    // branch when it closed.
    void SetAllExpanded(bool expanded);

    TTreeNodes& Model() { return model_; }

private:
    platform::TTreeView& view_;
    TTreeNodes& model_;
    // The view made again after the change of the model, with the selected node and the top line kept (or the
    // nearest displayed ancestor of each).
    void Redraw(const std::function<void()>& change);
    // The node itself when it is displayed, else its nearest displayed ancestor.
    int32_t DisplayedSelfOrAncestor(int32_t node) const;
    // The view emptied in slices, counted in nodes of all.
    void Empty(int32_t all);
    // About how many nodes the view holds (its slices'), for the progress of its emptying.
    int32_t HeldNodes() const;
    // The view's nodes stand for no model node, and the binding keeps none of them but their places.
    void ForgetViewNodes();
    // OnProgress told when step more are done since it was last told.
    void Progress(int32_t done, int32_t all, int32_t step);
    void Finish(int32_t all);
    void Insert(int32_t node, platform::TTreeView::TNode after, bool last, bool expanded);
    void RememberSlices(const std::vector<int32_t>& sizes);
    int32_t ModelNodeOf(const void* data) const;
    bool OpennessChanged(const TTreeNodes& shown, int32_t kept, int32_t node) const;
    std::vector<platform::TTreeView::TNode> viewNodes_;  // by model node
    // A view node's data is a place of its own holding its model node, so that a node kept while the model is
    // made again is told its new number without a message to the view; kNoNode once the node is gone.
    std::deque<int32_t> places_;
    std::vector<int32_t*> placeOf_;  // by model node
    // By model node: whether the view keeps room for its box, which only a message per node can change.
    std::vector<bool> boxed_;
    // What the view holds, in parts that go in one message each (a top-level node with its descendants, or each
    // child of a large one with its own), and how many nodes each part is.
    std::vector<platform::TTreeView::TNode> slices_;
    std::vector<int32_t> sliceSizes_;
    int32_t lastTold_ = 0;  // nodes done when OnProgress was last told, 0 before
};

}  // namespace configurator
