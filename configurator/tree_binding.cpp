#include "configurator/tree_binding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "configurator/core/tree_changes.h"
#include "platform/forms/wait_cursor.h"

namespace configurator {
namespace {

// Between two turns of the message loop in a long making or emptying of a view, a few milliseconds of work.
constexpr int32_t kSliceNodes = 4096;

// Changes that take the view more calls than this cost it about as long as making it again, at any size, since
// each call is a walk over its nodes.
constexpr int32_t kMostChangeCalls = 4096;
// Opening or closing a node lays out its displayed descendants.
constexpr int32_t kOpeningCalls = 16;
// A few milliseconds of calls at a plant's size.
constexpr int32_t kChangeCallsBetweenTurns = 128;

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
    // the boxes drawn from the model, so that a change of many costs one repaint
    view_.SetStateOfData([this](void* data) {
        int32_t m = ModelNodeOf(data);
        return m == kNoNode ? kNoBox : model_[m].State;
    });
    view_.OnExpanded = [this](platform::TTreeView::TNode node, bool expanded) {
        int32_t m = ModelNode(node);
        if (m != kNoNode) model_[m].Expanded = expanded;
    };
}

void TTreeBinding::Show() {
    // a plant's list takes the tree view most of a second
    platform::TWaitCursor wait;
    const int32_t count = model_.Count();
    std::vector<int32_t> sizes = model_.SubtreeSizes();
    // Drawing switched on again lays out every displayed node in one step: the open top-level nodes go in closed
    // and are opened afterwards, one at a time.
    std::vector<int32_t> opened;
    const int32_t held = HeldNodes();
    int32_t all = held + count;
    for (int32_t top = model_.FirstTop(); top != kNoNode; top = model_[top].Next) {
        if (model_[top].FirstChild == kNoNode || !model_[top].Expanded) continue;
        opened.push_back(top);
        all += sizes[static_cast<size_t>(top)];
    }
    try {
        int32_t done = held;
        {
            TRedrawOff off(view_);
            // the model may be another already: the nodes still shown stand for none while they go
            ForgetViewNodes();
            Empty(all);
            viewNodes_.assign(static_cast<size_t>(count), nullptr);
            boxed_.assign(static_cast<size_t>(count), false);
            places_.clear();
            placeOf_.assign(static_cast<size_t>(count), nullptr);
            // The view finds each node it is handed by a walk over its nodes in the order they were made, so a
            // parent made late costs each of its children a long walk. The top level and the branches go in
            // first, in order (parents always have lower numbers than their children); then each run of leaves
            // between two branches goes in after the branch before it, from its last leaf back, run after run in
            // order, so that emptying, which takes the nodes in tree order, finds each near the front.
            for (int32_t i = 0; i < count; ++i) {
                if (model_[i].Parent != kNoNode && model_[i].FirstChild == kNoNode) continue;
                bool later = model_[i].Parent == kNoNode && model_[i].FirstChild != kNoNode;
                Insert(i, nullptr, true, model_[i].Expanded && !later);
                Progress(++done, all, kSliceNodes);
            }
            std::vector<int32_t> run;
            auto insertRun = [&](int32_t before) {
                platform::TTreeView::TNode after =
                    before == kNoNode ? nullptr : viewNodes_[static_cast<size_t>(before)];
                for (auto leaf = run.rbegin(); leaf != run.rend(); ++leaf) {
                    Insert(*leaf, after, false, model_[*leaf].Expanded);
                    Progress(++done, all, kSliceNodes);
                }
                run.clear();
            };
            for (int32_t parent = 0; parent < count; ++parent) {
                int32_t branch = kNoNode;
                for (int32_t child = model_[parent].FirstChild; child != kNoNode; child = model_[child].Next) {
                    if (model_[child].FirstChild == kNoNode) {
                        run.push_back(child);
                        continue;
                    }
                    insertRun(branch);
                    branch = child;
                }
                insertRun(branch);
            }
            RememberSlices(sizes);
        }
        platform::TTreeView::TNode top = view_.FirstVisible();
        for (int32_t node : opened) {
            view_.Expand(viewNodes_[static_cast<size_t>(node)]);
            done += sizes[static_cast<size_t>(node)];
            // a half-open tree drawn between the openings would cost more than the openings
            view_.Validate();
            Progress(done, all, kSliceNodes);
        }
        // opening a node may scroll its children into view
        if (view_.FirstVisible() != top) view_.ScrollToTop(top);
        view_.Invalidate();
    } catch (...) {
        Finish(all);
        throw;
    }
    Finish(all);
}

void TTreeBinding::Insert(int32_t node, platform::TTreeView::TNode after, bool last, bool expanded) {
    const TTreeNode& n = model_[node];
    platform::TTreeView::TNode parent = n.Parent == kNoNode ? nullptr : viewNodes_[static_cast<size_t>(n.Parent)];
    int32_t* place = &places_.emplace_back(node);
    placeOf_[static_cast<size_t>(node)] = place;
    viewNodes_[static_cast<size_t>(node)] = last ? view_.Add(parent, n.Text, place, n.State, expanded)
                                                 : view_.Insert(parent, after, n.Text, place, n.State, expanded);
    boxed_[static_cast<size_t>(node)] = platform::TTreeView::HasBox(n.State);
}

// Whether a node that stays must be opened or closed; a node without children shows no openness.
bool TTreeBinding::OpennessChanged(const TTreeNodes& shown, int32_t kept, int32_t node) const {
    return model_[node].FirstChild != kNoNode && shown[kept].Expanded != model_[node].Expanded;
}

void TTreeBinding::ShowChangesFrom(const TTreeNodes& shown) {
    // as a view made again: nothing selected
    view_.Select(nullptr);
    if (viewNodes_.size() != static_cast<size_t>(shown.Count()) || viewNodes_.empty()) {
        Show();
        return;
    }
    TTreeChanges changes = ChangesBetween(shown, model_);
    const int32_t count = model_.Count();
    // in calls to the view, each a walk over its nodes; a node inserted under one made just before costs half
    int32_t calls = static_cast<int32_t>(changes.Gone.size() + changes.Added.size()) + changes.Nodes / 2;
    for (int32_t node = 0; node < count && calls <= kMostChangeCalls; ++node) {
        int32_t kept = changes.Kept[static_cast<size_t>(node)];
        if (kept == kNoNode) continue;
        if (shown[kept].State != model_[node].State) calls += 2;
        if (OpennessChanged(shown, kept, node)) calls += kOpeningCalls;
    }
    if (calls > kMostChangeCalls) {
        Show();
        return;
    }
    platform::TWaitCursor wait;
    int32_t done = 0;
    auto progress = [&](int32_t made) {
        done += made;
        Progress(done, calls, kChangeCallsBetweenTurns);
    };
    try {
        TRedrawOff off(view_);
        // the slices of a later emptying are taken again below
        slices_.clear();
        sliceSizes_.clear();
        // renumbered first, so that the openings the view reports reach the new model
        for (int32_t node : changes.Gone)
            for (int32_t at : shown.SubtreeOrder(node)) *placeOf_[static_cast<size_t>(at)] = kNoNode;
        std::vector<platform::TTreeView::TNode> shownNodes = std::move(viewNodes_);
        viewNodes_.assign(static_cast<size_t>(count), nullptr);
        std::vector<int32_t*> placeOf(static_cast<size_t>(count), nullptr);
        std::vector<bool> boxed(static_cast<size_t>(count), false);
        for (int32_t node = 0; node < count; ++node) {
            int32_t kept = changes.Kept[static_cast<size_t>(node)];
            if (kept == kNoNode) continue;
            viewNodes_[static_cast<size_t>(node)] = shownNodes[static_cast<size_t>(kept)];
            placeOf[static_cast<size_t>(node)] = placeOf_[static_cast<size_t>(kept)];
            *placeOf[static_cast<size_t>(node)] = node;
            boxed[static_cast<size_t>(node)] = boxed_[static_cast<size_t>(kept)];
        }
        placeOf_ = std::move(placeOf);
        boxed_ = std::move(boxed);
        std::vector<platform::TTreeView::TNode> gone;
        for (size_t i = 0; i < changes.Gone.size(); ++i) {
            gone.push_back(shownNodes[static_cast<size_t>(changes.Gone[i])]);
            if (gone.size() < static_cast<size_t>(kChangeCallsBetweenTurns) && i + 1 < changes.Gone.size()) continue;
            view_.Delete(gone);
            progress(static_cast<int32_t>(gone.size()));
            gone.clear();
        }
        for (const TTreeAddition& added : changes.Added) {
            platform::TTreeView::TNode after =
                added.After == kNoNode ? nullptr : viewNodes_[static_cast<size_t>(added.After)];
            Insert(added.Node, after, false, model_[added.Node].Expanded);
            std::vector<int32_t> order = model_.SubtreeOrder(added.Node);
            for (size_t i = 1; i < order.size(); ++i) Insert(order[i], nullptr, true, model_[order[i]].Expanded);
            progress(1 + static_cast<int32_t>(order.size()) / 2);
        }
        for (int32_t node = 0; node < count; ++node) {
            int32_t kept = changes.Kept[static_cast<size_t>(node)];
            if (kept == kNoNode) continue;
            platform::TTreeView::TNode viewNode = viewNodes_[static_cast<size_t>(node)];
            if (shown[kept].State != model_[node].State) {
                view_.SetState(viewNode, model_[node].State);
                progress(2);
            }
            if (!OpennessChanged(shown, kept, node)) continue;
            if (model_[node].Expanded) {
                view_.Expand(viewNode);
            } else {
                view_.Collapse(viewNode);
            }
            progress(kOpeningCalls);
        }
        RememberSlices(model_.SubtreeSizes());
    } catch (...) {
        Finish(calls);
        throw;
    }
    view_.ScrollToTop(view_.First());
    Finish(calls);
}

void TTreeBinding::RememberSlices(const std::vector<int32_t>& sizes) {
    slices_.clear();
    sliceSizes_.clear();
    if (!OnProgress) return;
    auto remember = [this, &sizes](int32_t node) {
        slices_.push_back(viewNodes_[static_cast<size_t>(node)]);
        sliceSizes_.push_back(sizes[static_cast<size_t>(node)]);
    };
    for (int32_t top = model_.FirstTop(); top != kNoNode; top = model_[top].Next) {
        if (sizes[static_cast<size_t>(top)] <= kSliceNodes) {
            remember(top);
            continue;
        }
        for (int32_t child = model_[top].FirstChild; child != kNoNode; child = model_[child].Next) remember(child);
    }
}

int32_t TTreeBinding::HeldNodes() const {
    int32_t held = 0;
    for (int32_t size : sliceSizes_) held += size;
    return held;
}

void TTreeBinding::Empty(int32_t all) {
    int32_t done = 0;
    view_.Clear(slices_, [this, &done, all](size_t gone) {
        done += sliceSizes_[gone - 1];
        Progress(done, all, kSliceNodes);
    });
    slices_.clear();
    sliceSizes_.clear();
}

void TTreeBinding::Progress(int32_t done, int32_t all, int32_t step) {
    if (!OnProgress || done - lastTold_ < step) return;
    lastTold_ = done;
    OnProgress(done, all);
}

void TTreeBinding::Finish(int32_t all) {
    if (lastTold_ == 0) return;
    lastTold_ = 0;
    OnProgress(all, all);
}

void TTreeBinding::Clear() {
    Release();
    {
        TRedrawOff off(view_);
        const int32_t all = HeldNodes();
        try {
            Empty(all);
        } catch (...) {
            Finish(all);
            throw;
        }
        Finish(all);
    }
    places_.clear();
}

void TTreeBinding::Release() {
    view_.Select(nullptr);
    ForgetViewNodes();
    model_.Clear();
}

void TTreeBinding::ForgetViewNodes() {
    for (int32_t& place : places_) place = kNoNode;
    viewNodes_.clear();
    placeOf_.clear();
    boxed_.clear();
}

bool TTreeBinding::EmptySlice() {
    if (slices_.empty()) return false;
    // the slices from the first on, in the order the view let its nodes go cheapest
    size_t count = 0;
    int32_t nodes = 0;
    while (count < slices_.size() && nodes < kSliceNodes) nodes += sliceSizes_[count++];
    auto taken = static_cast<std::ptrdiff_t>(count);
    TRedrawOff off(view_);
    view_.Delete(std::vector<platform::TTreeView::TNode>(slices_.begin(), slices_.begin() + taken));
    slices_.erase(slices_.begin(), slices_.begin() + taken);
    sliceSizes_.erase(sliceSizes_.begin(), sliceSizes_.begin() + taken);
    return true;
}

int32_t TTreeBinding::ModelNode(platform::TTreeView::TNode node) const {
    return node ? ModelNodeOf(view_.Data(node)) : kNoNode;
}

int32_t TTreeBinding::ModelNodeOf(const void* data) const {
    if (!data) return kNoNode;
    int32_t node = *static_cast<const int32_t*>(data);
    return node >= 0 && node < model_.Count() ? node : kNoNode;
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
    platform::TTreeView::TNode viewNode = ViewNode(node);
    if (!viewNode) return;
    view_.SetState(viewNode, model_[node].State);
    boxed_[static_cast<size_t>(node)] = platform::TTreeView::HasBox(model_[node].State);
}

void TTreeBinding::ShowStates() {
    // A box that came or went needs its room changed by a message, and under Wine each costs the tree a walk over
    // all its nodes: then made again; else one repaint.
    bool same = static_cast<int32_t>(boxed_.size()) == model_.Count();
    for (int32_t i = 0; same && i < model_.Count(); ++i)
        same = platform::TTreeView::HasBox(model_[i].State) == boxed_[static_cast<size_t>(i)];
    if (same) {
        view_.Invalidate();
    } else {
        Redraw([] {});
    }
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
