// The controls of the forms layer on a real form: alignment in containers, the tree view's own state images, its
// clicks and its popup menu, its boxes drawn from the program's states, the owner-data grid, the splitter, and the
// file dialogs' filters.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/forms/application.h"
#include "platform/forms/containers.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/grid.h"
#include "platform/forms/action.h"
#include "platform/forms/image_list.h"
#include "platform/forms/popup_menu.h"
#include "platform/forms/tree_view.h"
#include "tests/support/desktop_input.h"
#include "tests/support/drawn_selection.h"
#include "tests/support/popup_menu_answer.h"
#include "tests/support/screen_pixels.h"

namespace {

using platform::TAlign;
using testsupport::Centre;

// In the parent's client coordinates, with right and bottom just outside the control.
RECT Bounds(const platform::TControl& c) { return RECT{c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()}; }

// A visible form for tests that use real input and real pixels. Controls may be made before Start,
// which creates and shows the windows, or after it; Pump then has to be called for anything posted
// to be handled.
class TTestForm : public platform::TForm {
public:
    TTestForm() {
        SetPosition(40, 40);
        // The expected rectangles of the alignment test are worked out from this client size.
        SetClientSize(400, 300);
    }
    // The application object is a member of this class and is gone before the base destructor
    // runs, so the window is destroyed here while it still exists.
    ~TTestForm() override { Destroy(); }

    void Start() {
        Create();
        Show();
        // Keeps other windows from covering the form, since the simulated clicks go to whatever
        // lies under the mouse.
        SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(Handle());
        Pump(100);
    }
    // Processes messages at least once, even for 0 ms. The unsigned difference stays right when
    // the tick count wraps.
    void Pump(DWORD ms) {
        DWORD start = GetTickCount();
        do {
            application.ProcessMessages();
            Sleep(10);
        } while (GetTickCount() - start < ms);
    }
    platform::TApplication application;
};

TEST(Alignment, KindsShareTheAreaInOrderAndFollowTheContainer) {
    TTestForm form;
    platform::TPanel top{form}, bottom{form}, left{form}, right{form}, client{form}, hidden{form};
    // Children of the client panel, not of the form: their bounds count from that panel's corner
    // and must follow when it is resized.
    platform::TPanel inner{platform::TParent(client)};
    platform::TPanel anchored{platform::TParent(client)};
    top.SetAlign(TAlign::Top);
    top.SetHeight(20);
    bottom.SetAlign(TAlign::Bottom);
    bottom.SetHeight(30);
    left.SetAlign(TAlign::Left);
    left.SetWidth(50);
    right.SetAlign(TAlign::Right);
    right.SetWidth(40);
    hidden.SetAlign(TAlign::Left);
    hidden.SetWidth(70);
    // A hidden control takes no room, so the client area first starts at 50, directly beside left.
    hidden.SetVisible(false);
    client.SetAlign(TAlign::Client);
    inner.SetAlign(TAlign::Client);
    anchored.SetBounds(5, 0, 60, 10);
    // The anchor decides the vertical place and overrides the top of 0 given above: in a panel 250
    // high, 250 - 10 - 4 = 236.
    anchored.SetAnchorBottom(4);
    form.Start();

    auto expect = [](const platform::TControl& c, RECT r, const char* name) {
        RECT b = Bounds(c);
        EXPECT_TRUE(b.left == r.left && b.top == r.top && b.right == r.right && b.bottom == r.bottom)
            << name << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    };
    // Top and bottom take the full width first; left and right then share the height between them,
    // from 20 to 300 - 30 = 270.
    expect(top, {0, 0, 400, 20}, "top");
    expect(bottom, {0, 270, 400, 300}, "bottom");
    expect(left, {0, 20, 50, 270}, "left");
    expect(right, {360, 20, 400, 270}, "right");
    expect(client, {50, 20, 360, 270}, "client");
    expect(inner, {0, 0, 310, 250}, "inner");
    expect(anchored, {5, 236, 65, 246}, "anchored");

    // a hidden control shown again takes its place; the form's new size reaches the containers' children
    hidden.SetVisible(true);
    // The shown panel takes its 70 pixels after left, so the client area moves from 50 to 120.
    expect(client, {120, 20, 360, 270}, "client beside the shown one");
    SetWindowPos(form.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOSIZE);
    RECT frame{};
    GetWindowRect(form.Handle(), &frame);
    // MoveWindow works on the outer frame, but the borders keep their size, so the client area
    // grows by the same amounts to 500 by 350.
    MoveWindow(form.Handle(), frame.left, frame.top, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
               TRUE);
    expect(right, {460, 20, 500, 320}, "right after the resize");
    // The client panel is now 500 - 120 - 40 = 340 wide and 350 - 20 - 30 = 300 high, which puts
    // the anchored panel at 300 - 14 = 286.
    expect(inner, {0, 0, 340, 300}, "inner after the resize");
    expect(anchored, {5, 286, 65, 296}, "anchored after the resize");
}

// Five 13-pixel state images, blank: only their places count.
void FiveBlankStateImages(platform::TImageList& images) {
    images.SetSize(13, 13);
    HDC screen = GetDC(nullptr);
    // One strip 65 pixels wide, which the image list cuts into five cells by the size set above.
    HBITMAP cells = CreateCompatibleBitmap(screen, 13 * 5, 13);
    ReleaseDC(nullptr, screen);
    images.AddMasked(cells, RGB(192, 192, 192));
    // The image list keeps a copy of the pixels, so the bitmap is still ours to delete.
    DeleteObject(cells);
}

TEST(TreeView, OwnStateImagesKeepTheirStatesAndAClickReportsItsPoints) {
    TTestForm form;
    platform::TTreeView tree{form};
    tree.SetAlign(TAlign::Client);
    platform::TImageList images;
    form.Start();
    // Filled before the images go to the tree, and declared outside it because the tree is given a
    // reference.
    FiveBlankStateImages(images);
    ASSERT_EQ(images.Count(), 5);
    tree.SetStateImages(images);

    int data = 0;
    auto top = tree.Add(nullptr, "top");
    auto child = tree.Add(top, "child", &data, 2);
    auto other = tree.Add(top, "other", nullptr, 1);
    // -1 stands for a node without a state, and State must give it back unchanged.
    auto deep = tree.Add(child, "deep", nullptr, -1);
    auto second = tree.Add(nullptr, "second", nullptr, 7);  // kept, though no image draws it
    EXPECT_EQ(tree.Count(), 5u);
    EXPECT_EQ(tree.Data(child), &data);
    EXPECT_EQ(tree.State(child), 2);
    EXPECT_EQ(tree.State(deep), -1);
    EXPECT_EQ(tree.State(second), 7);
    std::vector<std::string> order;
    // The walk goes down before it goes on: a node's children come before its next sibling, even
    // while the branches are still closed.
    for (auto n = tree.First(); n; n = tree.Next(n)) order.push_back(tree.Text(n));
    EXPECT_EQ(order, (std::vector<std::string>{"top", "child", "deep", "other", "second"}));

    // Displayed means that every branch above the node is open; a closed parent hides it.
    EXPECT_FALSE(tree.IsDisplayed(child));
    tree.ExpandAll();
    EXPECT_TRUE(tree.IsDisplayed(deep));
    tree.Collapse(child);
    EXPECT_FALSE(tree.IsDisplayed(deep));
    // Closing child hides what is below it but not its sibling.
    EXPECT_TRUE(tree.IsDisplayed(other));

    // a real click on a state image: the press and the release the tree keeps to itself, both at the point
    std::vector<POINT> downs, ups;
    tree.OnMouseDown = [&](platform::TMouseButton, int x, int y) { downs.push_back(POINT{x, y}); };
    tree.OnMouseUp = [&](platform::TMouseButton, int x, int y) { ups.push_back(POINT{x, y}); };
    POINT at = Centre(tree.StateImageRect(other));
    // Checks that the tree itself lies under the point; a covering window would get the click
    // instead.
    ASSERT_EQ(WindowFromPoint(at), tree.Handle());
    testsupport::Click(at);
    DWORD start = GetTickCount();
    while (ups.empty() && GetTickCount() - start < 10000) form.Pump(20);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    // The click is made in screen coordinates, while the handlers report client coordinates.
    POINT client = at;
    ScreenToClient(tree.Handle(), &client);
    EXPECT_EQ(downs[0].x, client.x);
    EXPECT_EQ(ups[0].y, client.y);
    auto hit = tree.HitTest(ups[0].x, ups[0].y);
    EXPECT_EQ(hit.node, other);
    EXPECT_TRUE(hit.on_state_image);
    // 200 pixels further down lies below the last of the five rows, where there is no node.
    auto beside = tree.HitTest(client.x, client.y + 200);
    EXPECT_EQ(beside.node, nullptr);

    tree.Clear();
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(tree.First(), nullptr);
}

// A press draws the node pressed as the current one; a click on its box therefore makes it the selection.
TEST(TreeView, AClickOnABoxSelectsItsNodeSoThatOnlyTheSelectionIsDrawnSelected) {
    TTestForm form;
    platform::TTreeView tree{form};
    tree.SetAlign(TAlign::Client);
    platform::TImageList images;
    form.Start();
    FiveBlankStateImages(images);
    tree.SetStateImages(images);
    auto top = tree.Add(nullptr, "top");
    auto first = tree.Add(top, "first", nullptr, 1);
    auto second = tree.Add(top, "second", nullptr, 2);
    tree.Add(top, "third", nullptr, 1);
    tree.ExpandAll();
    std::vector<platform::TTreeView::TNode> changes;
    tree.OnChange = [&](platform::TTreeView::TNode node) { changes.push_back(node); };
    int ups = 0;
    tree.OnMouseUp = [&](platform::TMouseButton, int, int) { ++ups; };

    // The first click is on a label to have a selection to move away from; the last repeats a box
    // whose node is already selected.
    struct {
        platform::TTreeView::TNode node;
        const char* text;
        bool onBox;
    } clicks[] = {{top, "top", false}, {first, "first", true}, {second, "second", true}, {second, "second", true}};
    for (const auto& c : clicks) {
        // Remembers the count so that the wait below ends at this click's release and not at an
        // earlier one.
        int before = ups;
        testsupport::Click(Centre(c.onBox ? tree.StateImageRect(c.node) : tree.NodeRect(c.node)));
        DWORD start = GetTickCount();
        while (ups == before && GetTickCount() - start < 10000) form.Pump(20);
        // Gives the tree time to redraw after the release, since the next checks look at what is
        // drawn.
        form.Pump(200);
        EXPECT_EQ(tree.Selected(), c.node) << c.text;
        EXPECT_EQ(testsupport::DrawnSelected(tree), std::vector<std::string>{c.text}) << c.text;
        // A click on a box selects the node but must leave its state alone: 1 for first, 2 for
        // second, and -1 for top, which was added without one.
        EXPECT_EQ(tree.State(c.node), c.onBox ? (c.node == first ? 1 : 2) : -1) << "the box is the program's";
    }
    // a click on the box of the node already selected changes no selection
    EXPECT_EQ(changes, (std::vector<platform::TTreeView::TNode>{top, first, second}));
}

TEST(TreeView, ARightClickAndTheKeyboardOpenItsPopupAndSayWhichOpenedIt) {
    TTestForm form;
    platform::TTreeView tree{form};
    tree.SetAlign(TAlign::Client);
    platform::TActionList actions{form};
    platform::TAction action{actions, "Act"};
    platform::TPopupMenu menu;
    menu.AddItem(action, "Act");
    tree.SetPopupMenu(menu);
    form.Start();
    auto first = tree.Add(nullptr, "first");
    auto second = tree.Add(nullptr, "second");

    std::vector<std::string> events;
    // All handlers write to one list, so the test can check their order as well as their calls.
    tree.OnMouseUp = [&](platform::TMouseButton button, int, int) {
        events.push_back(button == platform::TMouseButton::Right ? "up right" : "up other");
    };
    tree.OnPopup = [&](bool from_keyboard) { events.push_back(from_keyboard ? "popup keyboard" : "popup mouse"); };
    action.OnExecute = [&] { events.push_back("action"); };
    // Waits up to 10 seconds for the menu to be answered, then processes messages a little longer
    // so that the chosen command can still arrive.
    auto answered = [&](testsupport::TPopupMenuAnswer& answer) {
        DWORD start = GetTickCount();
        while (!answer.Answered() && GetTickCount() - start < 10000) form.Pump(20);
        form.Pump(100);
        return answer.Answered();
    };

    {
        // Set up before the click, because an open menu runs its own message loop and the test
        // cannot go on until it closes. 0 picks the first item.
        testsupport::TPopupMenuAnswer answer(0);
        testsupport::Click(Centre(tree.NodeRect(first)), true);
        EXPECT_TRUE(answered(answer));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"up right", "popup mouse", "action"}));

    tree.Select(second);
    // Keys go to the focused window, so the tree needs the focus before the menu is asked for by
    // keyboard.
    tree.SetFocus();
    form.Pump(100);
    // The two ways Windows offers: the menu key alone, and Shift with F10.
    for (const std::vector<WORD>& keys : {std::vector<WORD>{VK_APPS}, std::vector<WORD>{VK_SHIFT, VK_F10}}) {
        events.clear();
        // The menu is closed without a choice, so the list must hold the opening alone, with no
        // action and no mouse release.
        testsupport::TPopupMenuAnswer answer(testsupport::TPopupMenuAnswer::kClose);
        testsupport::PressKeys(keys);
        EXPECT_TRUE(answered(answer)) << keys.back();
        EXPECT_EQ(events, (std::vector<std::string>{"popup keyboard"})) << keys.back();
    }
}

TEST(TreeView, NodesAddedOpenShowTheirChildrenAndEveryOpeningOrClosingIsReported) {
    TTestForm form;
    platform::TPanel sheet{form};  // on a container, as in a tab sheet: its routing must survive an emptying
    sheet.SetAlign(TAlign::Client);
    platform::TTreeView tree{sheet};
    tree.SetAlign(TAlign::Client);
    form.Start();
    using TNode = platform::TTreeView::TNode;
    std::vector<std::string> reports;
    tree.OnExpanded = [&](TNode node, bool expanded) {
        reports.push_back(tree.Text(node) + (expanded ? " open" : " closed"));
    };
    // Added as open while it has no children yet, so the tree has to remember this until the first
    // child arrives.
    auto top = tree.Add(nullptr, "top", nullptr, -1, true);
    auto child = tree.Add(top, "child");
    auto deep = tree.Add(child, "deep", nullptr, -1, true);
    EXPECT_TRUE(tree.Expanded(top));
    EXPECT_TRUE(tree.IsDisplayed(child));
    // The node deep is itself open, but its parent child was added closed, and that is what hides
    // it.
    EXPECT_FALSE(tree.IsDisplayed(deep));
    EXPECT_TRUE(reports.empty());  // adding reports nothing

    tree.Expand(child);
    tree.Expand(child);  // already open: nothing changes, nothing is reported
    EXPECT_TRUE(tree.IsDisplayed(deep));
    tree.Collapse(top);
    tree.Select(top);
    tree.SetFocus();
    form.Pump(100);
    testsupport::PressKeys({VK_RIGHT});  // the user opens the selected branch
    // Waits for the third report, at most 100 rounds of 20 ms; the key press is handled only while
    // messages are processed.
    for (int i = 0; i < 100 && reports.size() < 3; ++i) form.Pump(20);
    EXPECT_EQ(reports, (std::vector<std::string>{"child open", "top closed", "top open"}));

    // emptied with a node selected: the selection's going is told, and the tree's clicks still reach it
    std::vector<TNode> changes;
    tree.OnChange = [&](TNode node) { changes.push_back(node); };
    // Three nodes go but one change is expected, to null, and no report for each node removed.
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(changes, (std::vector<TNode>{nullptr}));
    auto again = tree.Add(nullptr, "again");
    form.Pump(100);
    // The click's selection is reported by way of the containing panel, so this fails if emptying
    // the tree cut that route.
    testsupport::Click(Centre(tree.NodeRect(again)));
    for (int i = 0; i < 100 && changes.size() < 2; ++i) form.Pump(20);
    EXPECT_EQ(changes, (std::vector<TNode>{nullptr, again}));
}

// Five 13-pixel state images told apart by their pixels: a frame, a ground of each image's own colour, clear
// corners, and a diagonal that shows a shift by one pixel, yellow in odd images and clear in even ones, so that an
// image drawn over another shows.
const COLORREF kImageGrounds[5] = {RGB(0, 160, 0), RGB(200, 0, 0), RGB(0, 0, 200), RGB(200, 140, 0), RGB(0, 160, 160)};

void FiveDrawnStateImages(platform::TImageList& images) {
    const COLORREF clear = RGB(192, 192, 192);
    images.SetSize(13, 13);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's context and not from the memory one, which starts with a single
    // monochrome pixel and would give a bitmap without colours.
    HBITMAP cells = CreateCompatibleBitmap(screen, 13 * 5, 13);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, cells);
    for (int i = 0; i < 5; ++i)
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) {
                // The order of the tests matters: a corner also counts as frame and may lie on the
                // diagonal, so the clear corner is decided first and the diagonal last.
                bool corner = (x == 0 || x == 12) && (y == 0 || y == 12);
                // Two pixels wide on each side, which leaves an inside of 9 by 9, from 2 to 10.
                bool frame = x <= 1 || x >= 11 || y <= 1 || y >= 11;
                COLORREF colour = corner   ? clear
                                  : frame  ? RGB(0, 0, 0)
                                  : x == y ? (i % 2 ? RGB(255, 255, 0) : clear)
                                           : kImageGrounds[i];
                // Each image starts 13 pixels after the one before: image 2 begins at x = 26.
                SetPixel(memory, 13 * i + x, y, colour);
            }
    // The bitmap has to be out of the context before the context is deleted and before the image
    // list reads it.
    SelectObject(memory, old);
    DeleteDC(memory);
    images.AddMasked(cells, clear);
    DeleteObject(cells);
}

// The tree's pixels with the same nodes drawn by the tree itself and by our boxes from the program's states: at
// several levels, selected, with no box or an unknown state, after changes of a box to another, to none and back,
// and scrolled sideways.
TEST(TreeView, BoxesDrawnFromTheProgramsStatesAreThePixelsTheTreeDraws) {
    using TNode = platform::TTreeView::TNode;
    // One node of the tree, listed in display order; the depth says under which earlier row it
    // hangs.
    struct TRow {
        int depth;
        const char* text;
        int state, later;  // the state added with and the one changed to
    };
    // Wider than the form, so that the tree can be scrolled sideways at all.
    const std::string wide = "wide " + std::string(90, 'w');
    // The changes go from one box to another (1 to 2), from a box to none (2 to -1) and from none
    // to a box (0 to 2); 3 and the unknown 7 stay as they are.
    const std::vector<TRow> rows = {
        {0, "top", -1, -1}, {1, "one", 1, 2},    {2, "two", 2, 1},     {3, "three", 3, 3},      {4, "four", 4, 1},
        {3, "none", 0, 2},  {1, "boxed", 2, -1}, {1, "unknown", 7, 7}, {1, wide.c_str(), 1, 4}, {0, "second", 4, 3},
    };
    const size_t selected = 2;
    enum class TChange { None, InOneRepaint, OneByOne };
    struct TCase {
        const char* name;
        TChange change;
        bool programsBeforeHandle;  // the program's states given before the tree's window is made, else after
        int scrolled;               // lines to the right
    } cases[] = {
        {"as added", TChange::None, true, 0},
        {"changed in one repaint", TChange::InOneRepaint, false, 0},
        {"changed one by one", TChange::OneByOne, true, 0},
        {"scrolled sideways", TChange::None, false, 4},
    };

    platform::TImageList images;
    FiveDrawnStateImages(images);
    ASSERT_EQ(images.Count(), 5);
    for (const TCase& c : cases) {
        // The first shot holds the tree's own drawing and the second the boxes drawn from the
        // program's states; the two must match pixel for pixel.
        testsupport::TScreenPixels shots[2];
        for (int programs = 0; programs < 2; ++programs) {
            SCOPED_TRACE(std::string(c.name) + (programs ? ", the program's states" : ", the tree's states"));
            // Filled completely before nodes take the addresses of its elements, because a later
            // push_back could move them. It is declared before the form, so it also outlives the
            // tree that points into it.
            std::vector<int> states;
            for (const TRow& row : rows) states.push_back(row.state);
            // Each node's data points to its entry in states, so a change there needs no call to
            // the tree to be seen.
            auto stateOfData = [](void* data) { return *static_cast<int*>(data); };
            TTestForm form;
            platform::TTreeView tree{form};
            tree.SetAlign(TAlign::Client);
            tree.SetStateImages(images);
            if (programs && c.programsBeforeHandle) tree.SetStateOfData(stateOfData);
            form.Start();
            std::vector<TNode> nodes, parents;
            for (size_t i = 0; i < rows.size(); ++i) {
                // Cuts the path back to the row's depth, leaving its parent last: after "four" at
                // depth 4, the row "none" at depth 3 keeps top, one and two, and so hangs under
                // two.
                parents.resize(static_cast<size_t>(rows[i].depth));
                nodes.push_back(
                    tree.Add(parents.empty() ? nullptr : parents.back(), rows[i].text, &states[i], rows[i].state));
                parents.push_back(nodes.back());
            }
            // Given late on purpose in these cases, so that nodes which already exist have to take
            // their boxes from the program too.
            if (programs && !c.programsBeforeHandle) tree.SetStateOfData(stateOfData);
            tree.ExpandAll();
            tree.Select(nodes[selected]);
            tree.SetFocus();
            for (int i = 0; i < c.scrolled; ++i) SendMessageA(tree.Handle(), WM_HSCROLL, SB_LINERIGHT, 0);
            form.Pump(100);
            if (c.change != TChange::None) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    states[i] = rows[i].later;
                    // True when a box appears or disappears, as in 2 to -1, and not when one box
                    // replaces another, as in 1 to 2.
                    bool room =
                        platform::TTreeView::HasBox(rows[i].state) != platform::TTreeView::HasBox(rows[i].later);
                    // The tree's own drawing needs each change told. With the program's states and
                    // one repaint, the tree is told only where a box comes or goes; the other rows
                    // change in states alone and show after Invalidate.
                    if (!programs || c.change == TChange::OneByOne || room) tree.SetState(nodes[i], rows[i].later);
                }
                if (programs && c.change == TChange::InOneRepaint) tree.Invalidate();
            }
            // Waits until nothing is left to redraw, at most 500 rounds of 20 ms, so that the shot
            // does not catch a half-painted tree.
            for (int i = 0; i < 500 && GetUpdateRect(tree.Handle(), nullptr, FALSE); ++i) form.Pump(20);
            form.Pump(200);
            shots[programs] = testsupport::ScreenPixels(tree.Handle());
            ASSERT_FALSE(shots[programs].pixels.empty());

            for (size_t i = 0; i < rows.size(); ++i) {
                // In the program's runs some rows changed without SetState, so State has to answer
                // from the program's data to pass here.
                EXPECT_EQ(tree.State(nodes[i]), states[i]) << rows[i].text;
                if (!platform::TTreeView::HasBox(states[i])) continue;
                // each box where StateImageRect says, in its own image, and a click there is on it
                RECT box = tree.StateImageRect(nodes[i]);
                const testsupport::TScreenPixels& shot = shots[programs];
                // The border's width is added because the shot covers the whole window; a box that
                // starts left of the inside is cut off or hidden, and its pixels cannot be
                // counted.
                if (box.left < shot.area.left + GetSystemMetrics(SM_CXEDGE)) continue;  // scrolled away
                const COLORREF ground = kImageGrounds[states[i]];
                // A COLORREF keeps red in the low byte and the shot keeps it in the high one:
                // RGB(200, 0, 0) is 0x0000C8 as a COLORREF and 0xC80000 here.
                const uint32_t wanted =
                    (uint32_t(GetRValue(ground)) << 16) | (GetGValue(ground) << 8) | GetBValue(ground);
                int grounds = 0;
                // The box is in screen coordinates, so the shot's own corner is subtracted to find
                // each pixel.
                for (int y = box.top; y < box.bottom; ++y)
                    for (int x = box.left; x < box.right; ++x)
                        grounds += shot.At(x - shot.area.left, y - shot.area.top) == wanted;
                EXPECT_EQ(grounds, 9 * 9 - 9) << rows[i].text;  // the inside, less the diagonal
                POINT centre = Centre(box);
                ScreenToClient(tree.Handle(), &centre);
                EXPECT_TRUE(tree.HitTest(centre.x, centre.y).on_state_image) << rows[i].text;
            }
        }
        SCOPED_TRACE(c.name);
        // Equal sizes are required first, because the loop below reads both shots with the bounds
        // of the first.
        ASSERT_EQ(shots[0].width, shots[1].width);
        ASSERT_EQ(shots[0].height, shots[1].height);
        // Counts all differences but keeps the place of the first, which makes a failure easy to
        // find on the screen.
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < shots[0].height; ++y)
            for (int x = 0; x < shots[0].width; ++x)
                if (shots[0].At(x, y) != shots[1].At(x, y) && differing++ == 0) firstX = x, firstY = y;
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
    }
}

TEST(Grid, HoldsManyRowsAndReportsTheClickedOne) {
    TTestForm form;
    platform::TPanel sheet{form};  // on a container, as in a tab sheet
    sheet.SetAlign(TAlign::Client);
    platform::TGrid grid{sheet};
    grid.SetColumns({80, 60});
    grid.SetAlign(TAlign::Client);
    form.Start();
    EXPECT_EQ(grid.RowCount(), 2);  // the header and one blank data row
    grid.SetCell(0, 0, "Name");
    grid.SetVisible(false);  // filled hidden, drawn once
    // One header and 200000 data rows, so the last valid row number is 200000.
    grid.SetRowCount(200001);
    for (int row = 1; row < grid.RowCount(); ++row) grid.SetCell(0, row, "r" + std::to_string(row));
    grid.SetVisible(true);
    grid.SetCell(5, 1, "outside");  // dropped
    EXPECT_EQ(grid.Cell(0, 200000), "r200000");
    // Reading outside the columns gives an empty text and no error, in line with the dropped
    // write.
    EXPECT_EQ(grid.Cell(5, 1), "");
    char shown[32] = {};  // what the view itself shows, asked from it
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = shown;
    item.cchTextMax = sizeof shown;
    // The list view counts data rows from 0 and leaves the header out, so its row 2 is the grid's
    // row 3.
    SendMessageA(grid.Handle(), LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(shown, "r3");
    int selected = -1;
    grid.OnSelectCell = [&](int, int row) { selected = row; };
    // Column 1 of row 3, a cell without text: the click has to count for the row all the same.
    POINT at = Centre(grid.CellRect(1, 3));
    ASSERT_EQ(WindowFromPoint(at), grid.Handle());
    testsupport::Click(at);
    DWORD start = GetTickCount();
    while (selected < 0 && GetTickCount() - start < 10000) form.Pump(20);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(grid.Row(), 3);
    grid.SetRowCount(0);  // never below one data row
    // Even a request for 0 rows leaves the header and one data row.
    EXPECT_EQ(grid.RowCount(), 2);
}

TEST(Splitter, DraggingResizesItsControl) {
    TTestForm form;
    // Left and splitter are both aligned to the left, so the splitter sits directly beside its
    // panel and rest fills what remains.
    platform::TPanel left{form}, rest{form};
    platform::TSplitter splitter{form};
    left.SetAlign(TAlign::Left);
    left.SetWidth(100);
    splitter.SetAlign(TAlign::Left);
    splitter.SetWidth(8);
    splitter.SetControl(left);
    rest.SetAlign(TAlign::Client);
    form.Start();
    RECT bar{};
    GetWindowRect(splitter.Handle(), &bar);
    POINT at = Centre(bar);
    ASSERT_EQ(WindowFromPoint(at), splitter.Handle());
    // The press carries no position and acts where the mouse is, so the mouse has to be on the bar
    // first.
    testsupport::MoveMouse(at);
    INPUT press{};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &press, sizeof press);
    // Messages are processed between the steps so that the splitter has handled the press before
    // the mouse moves away from it.
    form.Pump(100);
    testsupport::MoveMouse(POINT{at.x + 60, at.y});
    form.Pump(100);
    INPUT release{};
    release.type = INPUT_MOUSE;
    release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &release, sizeof release);
    form.Pump(100);
    // The drag of 60 pixels widens the panel from 100 to 160; the bar follows to 160, and rest
    // starts after its 8 pixels at 168.
    EXPECT_EQ(left.Width(), 160);
    EXPECT_EQ(splitter.Left(), 160);
    EXPECT_EQ(rest.Left(), 168);
}

TEST(FileDialog, FiltersBecomeTheSystemsPairs) {
    // Each bar becomes a null character and a further null ends the list. The length of 43 is
    // given because the expected text has nulls inside and would otherwise end at the first: 17 +
    // 6 + 15 + 4 + 1.
    EXPECT_EQ(platform::SystemFilter("ADR file [*.adr]|*.adr|Any file [*.*]|*.*"),
              std::string("ADR file [*.adr]\0*.adr\0Any file [*.*]\0*.*\0\0", 43));
}

TEST(Control, LeftToTheProcessEndOutlivesItsFormUnseenAndFreeOfIt) {
    HWND left = nullptr;
    {
        TTestForm form;
        platform::TTreeView tree{form};
        form.Start();
        tree.Add(nullptr, "a");
        // Taken before the control lets go of its window, since afterwards its handle is null.
        left = tree.Handle();
        tree.LeaveToProcessEnd();
        EXPECT_EQ(tree.Handle(), nullptr);
        EXPECT_FALSE(IsWindowVisible(left));
        // A child window is destroyed along with its parent, so the tree must no longer belong to
        // the form when the form closes.
        EXPECT_NE(GetAncestor(left, GA_PARENT), form.Handle());
    }
    ASSERT_TRUE(IsWindow(left));
    // the control and its form are gone; the window answers on its own
    EXPECT_EQ(SendMessageA(left, TVM_GETCOUNT, 0, 0), 1);
    // No control object owns the window any more, so the test removes it itself.
    DestroyWindow(left);
}

}  // namespace
