/*
 * Wraps the system's tree view and keeps a record of data and state per node, whose address
 * travels in the node's lParam. Boxes are drawn in one of two ways: by the tree from its state
 * images, or, once SetStateOfData has given a function, by custom drawing over blank images that
 * only reserve the room. Insertions, deletions and most item queries go through Direct to the
 * tree's class procedure, while input and notices arrive in WindowMessage and Notify, which run
 * the callbacks. Nodes can be added only once the window exists.
 */
#include "platform/forms/tree_view.h"

#include <windowsx.h>

#include <cstring>
#include <memory>
#include <utility>

namespace platform {

namespace {
// The state image index sits in bits 12 to 15 of the item state, so a state of 2 with a box gives
// 0x2000. Index 0 means no state image, and the tree then keeps no room for one.
UINT StateBits(int state) { return INDEXTOSTATEIMAGEMASK(TTreeView::HasBox(state) ? state : 0); }

// As many images of the same size as of has, every pixel clear.
void BlankCopy(const TImageList& of, TImageList& into) {
    const int width = of.Width(), height = of.Height(), count = of.Count();
    into.SetSize(width, height);
    if (count == 0) return;
    const COLORREF clear = RGB(255, 0, 255);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would yield another. Four images of 16 x 16 make one strip of 64 x 16, filled with the
    // colour that AddMasked then treats as transparent.
    HBITMAP cells = CreateCompatibleBitmap(screen, width * count, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, cells);
    HBRUSH brush = CreateSolidBrush(clear);
    RECT all{0, 0, width * count, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // The bitmap has to leave the memory context before AddMasked, since GDI does not let a bitmap
    // be selected into two contexts at once.
    SelectObject(memory, old);
    DeleteDC(memory);
    into.AddMasked(cells, clear);
    DeleteObject(cells);
}
}  // namespace

HWND TTreeView::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    // no TVS_CHECKBOXES: the state images are the program's own
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TVS_HASBUTTONS | TVS_HASLINES |
                  TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    return CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", style, left, top, width, height, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void TTreeView::HandleCreated() {
    // Taken from the class and not from the window, whose procedure may have been replaced by
    // subclassing. The value may be a handle instead of a plain address, which is why Direct calls
    // it through CallWindowProcA.
    tree_procedure_ = reinterpret_cast<WNDPROC>(GetClassLongPtrA(Handle(), GCLP_WNDPROC));
    HandStateImages();
}

// Under Wine each message through a subclassed window costs several round trips to the server; the messages that
// come once or twice per node go straight to the tree's own procedure, since none of ours needs to see them.
LRESULT TTreeView::Direct(UINT message, WPARAM wparam, LPARAM lparam) const {
    return CallWindowProcA(tree_procedure_, Handle(), message, wparam, lparam);
}

// Only the address is kept, so the list must outlive its use here; DrawBox, BoxRect and
// HandStateImages read it later.
void TTreeView::SetStateImages(const TImageList& images) {
    state_images_ = &images;
    HandStateImages();
}

void TTreeView::SetStateOfData(std::function<int(void* data)> stateOfData) {
    state_of_data_ = std::move(stateOfData);
    HandStateImages();
    Invalidate();
}

void TTreeView::HandStateImages() {
    // Until both the window and the images exist there is nothing to hand over. The setters may
    // therefore run in any order, before or after creation, as HandleCreated calls this again.
    if (!Handle() || !state_images_) return;
    // the list the tree holds goes only after the tree holds another
    std::unique_ptr<TImageList> blank;
    if (state_of_data_) {
        blank.reset(new TImageList);
        BlankCopy(*state_images_, *blank);
    }
    const TImageList& handed = blank ? *blank : *state_images_;
    SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(handed.Handle()));
    blank_images_ = std::move(blank);
}

void TTreeView::Clear() { Clear({}, nullptr); }

// Deletes the given nodes one at a time, calling between with the number gone so far, and then
// everything left in one message. Deleting a node takes its whole subtree along, so first must not
// name a node after one of its ancestors. The callback runs while the parent's routing is still
// off.
void TTreeView::Clear(const std::vector<TNode>& first, const std::function<void(size_t gone)>& between) {
    if (Handle()) {
        bool selected = Selected() != nullptr;
        {
            // the parent is told of every node that goes, and has no use for it
            TRoutingOff off(Container());
            for (size_t i = 0; i < first.size(); ++i) {
                Direct(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(first[i]));
                if (between) between(i + 1);
            }
            Direct(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        }
        if (selected && OnChange) OnChange(nullptr);
    }
    infos_.clear();
}

// A node takes its subtree with it, so a descendant may stand in the list only before its
// ancestor. The records of deleted nodes stay in infos_ until the next Clear.
void TTreeView::Delete(const std::vector<TNode>& nodes) {
    if (!Handle() || nodes.empty()) return;
    bool selected = Selected() != nullptr;
    {
        // once for all: taking the parent's hearing away and giving it back costs more than a node
        TRoutingOff off(Container());
        for (TNode node : nodes) Direct(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
    }
    if (selected && !Selected() && OnChange) OnChange(nullptr);
}

TTreeView::TNode TTreeView::Add(TNode parent, const std::string& text, void* data, int state, bool expanded) {
    return InsertAt(parent, TVI_LAST, text, data, state, expanded);
}

// A null after puts the node first among the parent's children; Add always puts it last.
TTreeView::TNode TTreeView::Insert(TNode parent, TNode after, const std::string& text, void* data, int state,
                                   bool expanded) {
    return InsertAt(parent, after ? after : TVI_FIRST, text, data, state, expanded);
}

TTreeView::TNode TTreeView::InsertAt(TNode parent, TNode after, const std::string& text, void* data, int state,
                                     bool expanded) {
    if (!Handle()) return nullptr;
    infos_.push_back(TNodeInfo{data, state});
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = const_cast<char*>(text.c_str());
    // The tree keeps this address for the node's lifetime and Info and DrawBox read through it, so
    // infos_ must be a container that leaves its elements in place when it grows.
    insert.item.lParam = reinterpret_cast<LPARAM>(&infos_.back());
    insert.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_EXPANDED;
    // Opening the node is part of the insertion and does not pass through SetExpanded. A state of
    // 2 with a box, expanded, gives 0x2000 | 0x20 = 0x2020.
    insert.item.state = StateBits(state) | (expanded ? TVIS_EXPANDED : 0);
    auto node = reinterpret_cast<TNode>(Direct(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    // The tree took no address when it refused the node, so the record just added can go again.
    if (!node) infos_.pop_back();
    return node;
}

TTreeView::TNodeInfo* TTreeView::Info(TNode node) const {
    if (!node || !Handle()) return nullptr;
    TVITEMA item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = node;
    if (!Direct(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<TNodeInfo*>(item.lParam);
}

std::string TTreeView::Text(TNode node) const {
    if (!node || !Handle()) return std::string();
    // Texts longer than 1023 characters come back cut. The zeroed buffer gives an empty string if
    // the tree does not answer.
    char buffer[1024] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    Direct(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void* TTreeView::Data(TNode node) const {
    TNodeInfo* info = Info(node);
    return info ? info->data : nullptr;
}

// Returns -1 for a node without a record. With a function set, its answer counts, and the stored
// state only tells whether the tree keeps room for a box.
int TTreeView::State(TNode node) const {
    TNodeInfo* info = Info(node);
    if (!info) return -1;
    return state_of_data_ ? state_of_data_(info->data) : info->state;
}

void TTreeView::SetState(TNode node, int state) {
    TNodeInfo* info = Info(node);
    if (!info) return;
    const bool room_changes = HasBox(info->state) != HasBox(state);
    info->state = state;
    // The tree's images are all blank in this mode, so going from one boxed state to another needs
    // only a repaint of the box. Gaining or losing the box shifts the text, and that the tree must
    // be told through its item state.
    if (state_of_data_ && !room_changes) {
        RECT text{};
        if (!ClientTextRect(node, text)) return;  // not in view
        RECT box = BoxRect(text);
        InvalidateRect(Handle(), &box, TRUE);
        return;
    }
    TVITEMA item{};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = node;
    item.stateMask = TVIS_STATEIMAGEMASK;
    item.state = StateBits(state);
    Direct(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

TTreeView::TNode TTreeView::First() const { return Handle() ? TreeView_GetRoot(Handle()) : nullptr; }

TTreeView::TNode TTreeView::Parent(TNode node) const { return node ? TreeView_GetParent(Handle(), node) : nullptr; }

TTreeView::TNode TTreeView::FirstChild(TNode node) const { return node ? TreeView_GetChild(Handle(), node) : nullptr; }

TTreeView::TNode TTreeView::NextSibling(TNode node) const {
    return node ? TreeView_GetNextSibling(Handle(), node) : nullptr;
}

// Walks the tree in display order as if all nodes were open: first child, else next sibling, else
// the next sibling of the nearest ancestor that has one. With B under A and C after A, the order
// is A, B, C and then null.
TTreeView::TNode TTreeView::Next(TNode node) const {
    if (!node) return nullptr;
    if (TNode child = FirstChild(node)) return child;
    for (TNode at = node; at; at = Parent(at))
        if (TNode sibling = NextSibling(at)) return sibling;
    return nullptr;
}

size_t TTreeView::Count() const {
    return Handle() ? static_cast<size_t>(SendMessageA(Handle(), TVM_GETCOUNT, 0, 0)) : 0;
}

void TTreeView::Expand(TNode node) { SetExpanded(node, true); }

void TTreeView::Collapse(TNode node) { SetExpanded(node, false); }

void TTreeView::SetExpanded(TNode node, bool expanded) {
    if (!node || Expanded(node) == expanded) return;
    // Notify sets this if the tree reports the change while TreeView_Expand runs. Without clearing
    // it first, an earlier report would suppress the call below. A node without children stays
    // closed, so nothing is reported for it.
    expansion_reported_ = false;
    TreeView_Expand(Handle(), node, expanded ? TVE_EXPAND : TVE_COLLAPSE);
    // Windows reports only what the user does, Wine the program's own openings too: told here unless it did
    if (!expansion_reported_ && OnExpanded && Expanded(node) == expanded) OnExpanded(node, expanded);
}

bool TTreeView::Expanded(TNode node) const {
    if (!node) return false;
    return (TreeView_GetItemState(Handle(), node, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Tells whether all ancestors are open, not whether the node is scrolled into view.
bool TTreeView::IsDisplayed(TNode node) const {
    if (!node) return false;
    for (TNode at = Parent(node); at; at = Parent(at))
        if (!Expanded(at)) return false;
    return true;
}

void TTreeView::ExpandAll() { SetAllExpanded(true); }
void TTreeView::CollapseAll() { SetAllExpanded(false); }

// Next does not depend on expansion, so nodes inside closed branches are reached as well. It is
// asked after SetExpanded has run OnExpanded, so a handler must not delete the node it is told of.
void TTreeView::SetAllExpanded(bool expanded) {
    for (TNode node = First(); node; node = Next(node))
        if (FirstChild(node)) SetExpanded(node, expanded);
}

TTreeView::THit TTreeView::HitTest(int x, int y) const {
    THit hit;
    if (!Handle()) return hit;
    TVHITTESTINFO info{};
    info.pt = POINT{x, y};
    hit.node = TreeView_HitTest(Handle(), &info);
    hit.on_state_image = hit.node && (info.flags & TVHT_ONITEMSTATEICON);
    // A point on the indent, the button or right of the text still counts as its node; any other
    // place counts as none. TVHT_ONITEM includes the state image's flag, so on_state_image is
    // never left set with a null node.
    if (!(info.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT))) hit.node = nullptr;
    return hit;
}

TTreeView::TNode TTreeView::Selected() const { return Handle() ? TreeView_GetSelection(Handle()) : nullptr; }

void TTreeView::Select(TNode node) {
    if (Handle()) TreeView_SelectItem(Handle(), node);
}

TTreeView::TNode TTreeView::FirstVisible() const { return Handle() ? TreeView_GetFirstVisible(Handle()) : nullptr; }

void TTreeView::ScrollToTop(TNode node) {
    if (Handle() && node) TreeView_Select(Handle(), node, TVGN_FIRSTVISIBLE);
}

// In screen coordinates; an empty rectangle for a null node or one the tree is not showing, which
// StateImageRect recognises by its equal left and right edges.
RECT TTreeView::NodeRect(TNode node) const {
    RECT rect{};
    if (!node || !Handle() || !ClientTextRect(node, rect)) return RECT{};
    MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT TTreeView::StateImageRect(TNode node) const {
    RECT text = NodeRect(node);
    if (!state_images_ || text.right == text.left) return RECT{};
    return BoxRect(text);
}

// Works in the coordinates of the text it is given: screen ones from StateImageRect, client ones
// from SetState and DrawBox. Text starting at 40 with images 16 wide puts the box from 24 to 40.
RECT TTreeView::BoxRect(const RECT& text) const {
    // the state image stands right against the text's place (there are no normal images)
    int width = state_images_ ? state_images_->Width() : 0;
    return RECT{text.left - width, text.top, text.left, text.bottom};
}

bool TTreeView::ClientTextRect(TNode node, RECT& rect) const {
    std::memcpy(&rect, &node, sizeof node);  // the question's node stands where the answer will
    // TRUE asks for the text's rectangle alone instead of the whole line, as BoxRect measures from
    // the text's left edge. The answer is 0 for a node inside a closed branch.
    return Direct(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) != 0;
}

void TTreeView::DrawBox(const NMTVCUSTOMDRAW& draw) {
    auto* info = reinterpret_cast<TNodeInfo*>(draw.nmcd.lItemlParam);
    // The stored state decides whether the tree left room, the function below which image goes
    // there. Notify comes here only with both the function and the images set.
    if (!info || !HasBox(info->state)) return;  // no room kept for a box
    const int state = state_of_data_(info->data);
    RECT text{};
    if (!HasBox(state) || !ClientTextRect(reinterpret_cast<TNode>(draw.nmcd.dwItemSpec), text)) return;
    RECT box = BoxRect(text);
    const int top = box.top + (box.bottom - box.top - state_images_->Height()) / 2;
    ImageList_Draw(state_images_->Handle(), state, draw.nmcd.hdc, box.left, top, ILD_NORMAL);
}

POINT TTreeView::LastMessagePoint() const {
    DWORD at = GetMessagePos();
    // The macros keep the sign, which matters on a monitor left of or above the primary one, where
    // -5 would otherwise read as 65531.
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ScreenToClient(Handle(), &point);
    return point;
}

bool TTreeView::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (OnMouseDown) {
            TMouseButton button = message == WM_LBUTTONDOWN   ? TMouseButton::Left
                                  : message == WM_RBUTTONDOWN ? TMouseButton::Right
                                                              : TMouseButton::Middle;
            OnMouseDown(button, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        }
        // False lets the tree handle the press too, so selecting and opening nodes go on as usual.
        return false;
    // Only the middle button is reported from here; left and right releases are taken by the
    // tree's own loop and reach OnMouseUp through NM_CLICK and NM_RCLICK in Notify.
    case WM_MBUTTONUP:
        if (OnMouseUp) OnMouseUp(TMouseButton::Middle, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return false;
    case WM_CONTEXTMENU: {
        if (!popup_) return false;
        POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // The system sends -1, -1 when the menu was asked for by key, with no mouse position to
        // use.
        bool from_keyboard = screen.x == -1 && screen.y == -1;
        if (from_keyboard) {  // at the selected node
            RECT rect = NodeRect(Selected());
            screen = POINT{rect.left, rect.bottom};
        }
        OpenPopup(screen, from_keyboard);
        result = 0;
        return true;
    }
    case WM_SYSKEYDOWN:
        // Shift+F10 asks for the context menu as the menu key does; Wine's default handling does not
        if (wparam != VK_F10 || !(GetKeyState(VK_SHIFT) & 0x8000) || !popup_) break;
        // Comes back through this method as a WM_CONTEXTMENU from the keyboard, so both keys share
        // one path.
        SendMessageA(Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(-1, -1));
        result = 0;
        return true;
    default: break;
    }
    return TControl::WindowMessage(message, wparam, lparam, result);
}

// OnPopup runs before the menu shows, so a handler can still prepare its items. Callers must have
// checked popup_ for null.
void TTreeView::OpenPopup(POINT screen, bool from_keyboard) {
    if (OnPopup) OnPopup(from_keyboard);
    popup_->Popup(Handle(), screen);
}

bool TTreeView::Notify(NMHDR& header, LRESULT& result) {
    switch (header.code) {
    case NM_CLICK:
    case NM_RCLICK: {
        // the release was the last message taken from the queue, by the tree's own loop
        POINT at = LastMessagePoint();
        // the press drew the node as the current one, and Wine leaves it drawn so: a click on a box selects its
        // node, so that what is drawn selected is the selection
        THit hit = HitTest(at.x, at.y);
        if (hit.on_state_image && hit.node != Selected()) Select(hit.node);
        // Runs after the selection above, so a handler already sees the clicked box's node as
        // Selected, and OnChange has come first.
        if (OnMouseUp) OnMouseUp(header.code == NM_CLICK ? TMouseButton::Left : TMouseButton::Right, at.x, at.y);
        result = 0;
        if (header.code == NM_RCLICK && popup_) {
            // opened here: under Wine a right click on the tree never comes back to it as a context menu message;
            // a non-zero result keeps the tree from asking for a second one
            ClientToScreen(Handle(), &at);
            OpenPopup(at, false);
            result = 1;
        }
        return true;
    }
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW: {
        // Either the ANSI or the wide notice may come; the node handle lies at the same place in
        // both structures, so one cast serves.
        TNode node = reinterpret_cast<NMTREEVIEWA&>(header).itemNew.hItem;
        expansion_reported_ = true;
        if (OnExpanded) OnExpanded(node, Expanded(node));
        result = 0;
        return true;
    }
    case NM_CUSTOMDRAW: {
        // Without a function the tree holds the real images and draws them itself.
        if (!state_of_data_ || !state_images_) return false;
        auto& draw = reinterpret_cast<NMTVCUSTOMDRAW&>(header);
        // Each stage has to ask for the next: the start of painting asks for the items, each item
        // asks for a notice after it is painted, and only then is the box drawn, over the finished
        // line.
        switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT: result = CDRF_NOTIFYITEMDRAW; return true;
        case CDDS_ITEMPREPAINT: result = CDRF_NOTIFYPOSTPAINT; return true;
        case CDDS_ITEMPOSTPAINT:
            DrawBox(draw);
            result = CDRF_DODEFAULT;
            return true;
        default: return false;
        }
    }
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
        if (OnChange) OnChange(reinterpret_cast<NMTREEVIEWA&>(header).itemNew.hItem);
        result = 0;
        return true;
    default: return false;
    }
}

}  // namespace platform
