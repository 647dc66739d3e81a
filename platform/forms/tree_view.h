#pragma once
// A tree of text nodes, each with a pointer of the program's own and a state index drawn from the state images
// (1 to 4 draw images 1 to 4; any other state, -1 and 0 included, draws none but is kept as given).
// Optionally the states are the program's, read from each node's pointer whenever a box is drawn: under Wine the
// tree finds each node it is handed by a walk over all its nodes, so a change of many boxes then costs one repaint
// instead of a message per node.
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/image_list.h"
#include "platform/forms/popup_menu.h"

namespace platform {

enum class TMouseButton { Left, Right, Middle };

class TTreeView : public TControl {
public:
    using TNode = HTREEITEM;

    using TControl::TControl;
    void SetStateImages(const TImageList& images);
    void SetPopupMenu(TPopupMenu& menu) { popup_ = &menu; }
    // The state of a node's data, from now on the state its box is drawn with (null: the states given at Add,
    // Insert and SetState). The box's room, kept by the tree, still comes from those: only a change between a box
    // and none needs SetState; any other change of many boxes is drawn by one Invalidate.
    void SetStateOfData(std::function<int(void* data)> stateOfData);
    static bool HasBox(int state) { return state >= 1 && state <= 4; }

    void Clear();
    // The nodes of first go one at a time, each with its descendants, between told after each; then the rest in one
    // message. The selection is reported gone once, at the end, as by Clear.
    void Clear(const std::vector<TNode>& first, const std::function<void(size_t gone)>& between);
    // The nodes, each with its descendants. What the tree keeps of each one's data and state stays until Clear.
    void Delete(const std::vector<TNode>& nodes);
    // A new last child of parent (null: a new last top-level node). An expanded node shows the children added to
    // it later, without an expansion of its own for each.
    TNode Add(TNode parent, const std::string& text, void* data = nullptr, int state = -1, bool expanded = false);
    // A new child of parent right after the child after (null: a new first child).
    TNode Insert(TNode parent, TNode after, const std::string& text, void* data = nullptr, int state = -1,
                 bool expanded = false);

    std::string Text(TNode node) const;
    void* Data(TNode node) const;
    int State(TNode node) const;
    // With the program's states, the node's box drawn again (state is the program's new one).
    void SetState(TNode node, int state);

    TNode First() const;  // the first top-level node
    TNode Parent(TNode node) const;
    TNode FirstChild(TNode node) const;
    TNode NextSibling(TNode node) const;
    TNode Next(TNode node) const;  // tree order: each node before its children, children in order
    size_t Count() const;

    void Expand(TNode node);
    void Collapse(TNode node);
    bool Expanded(TNode node) const;
    // Every ancestor expanded, whether or not it is scrolled into view.
    bool IsDisplayed(TNode node) const;
    void ExpandAll();
    void CollapseAll();

    struct THit {
        TNode node = nullptr;
        bool on_state_image = false;
    };
    THit HitTest(int x, int y) const;  // client coordinates
    TNode Selected() const;
    void Select(TNode node);
    TNode FirstVisible() const;             // the node on the top line
    void ScrollToTop(TNode node);           // as far as the tree's length allows
    RECT NodeRect(TNode node) const;        // the text's place, screen coordinates
    RECT StateImageRect(TNode node) const;  // the state image's place, screen coordinates

    std::function<void(TNode node)> OnChange;  // selection moved; null when none is selected
    // A branch was opened or closed, by the user or through Expand, Collapse, ExpandAll or CollapseAll (not by
    // Add).
    std::function<void(TNode node, bool expanded)> OnExpanded;
    std::function<void(TMouseButton button, int x, int y)> OnMouseDown;
    // The tree keeps the button's release to itself; it reports a click instead, at the release's point.
    std::function<void(TMouseButton button, int x, int y)> OnMouseUp;
    // Just before the popup menu opens; from_keyboard when no click of the user's placed it.
    std::function<void(bool from_keyboard)> OnPopup;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;
    bool WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    bool Notify(NMHDR& header, LRESULT& result) override;

private:
    struct TNodeInfo {
        void* data;
        int state;
    };
    TNodeInfo* Info(TNode node) const;
    void HandStateImages();
    // The place of the box beside a node's text, both in client coordinates.
    RECT BoxRect(const RECT& text) const;
    bool ClientTextRect(TNode node, RECT& rect) const;
    void DrawBox(const NMTVCUSTOMDRAW& draw);
    TNode InsertAt(TNode parent, TNode after, const std::string& text, void* data, int state, bool expanded);
    LRESULT Direct(UINT message, WPARAM wparam, LPARAM lparam) const;
    void SetAllExpanded(bool expanded);
    void SetExpanded(TNode node, bool expanded);
    POINT LastMessagePoint() const;
    void OpenPopup(POINT screen, bool from_keyboard);

    WNDPROC tree_procedure_ = nullptr;
    bool expansion_reported_ = false;  // by the tree itself, during SetExpanded
    const TImageList* state_images_ = nullptr;
    std::function<int(void* data)> state_of_data_;
    // What the tree itself draws when the states are the program's: the room of the boxes, nothing in it.
    std::unique_ptr<TImageList> blank_images_;
    TPopupMenu* popup_ = nullptr;
    std::deque<TNodeInfo> infos_;  // addresses stay put as nodes are added
};

}  // namespace platform
