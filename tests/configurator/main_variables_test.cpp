// The variables tree and the properties group of the window in this process, driven with real clicks and keys:
// boxes and what is drawn selected, the popup menu's selection, select all and none, the name edit and the priority
// combo, the group's layout with the longest names, and the expansion across a rebuild.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/configurator/dialog_script.h"
#include "tests/configurator/window_fixture.h"
#include "tests/support/desktop_input.h"
#include "tests/support/drawn_selection.h"
#include "tests/support/popup_menu_answer.h"
#include "tests/support/screen_pixels.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_folder.h"

namespace {

using configuratortest::TDialogScript;
using testsupport::Centre;
using testsupport::Click;
using testsupport::PressKeys;
using TNode = platform::TTreeView::TNode;

// A partition, a block with two variables and a structure of two members, and a second block with one variable.
const char* const kAdr =
    "header line\r\n"
    "{\r\n"
    "Kotelna\r\n"
    "\tKotel1:PID\r\n"
    "\t\tStav\tSTEP\t0\t100\tr/w\tKLValue\t$1F\t1\r\n"
    "\t\tTeplota\tREAL\t-1.5\t120\tr\tPAValue\t12\r\n"
    "\t\tRegulator\r\n"
    "\t\tRegulator.P\tREAL\t\t\tr/w\tPAValue\t14\r\n"
    "\t\tRegulator.I\tREAL\t\t\tr/w\tPAValue\t16\r\n"
    "\tKotel2:PID\r\n"
    "\t\tTlak\tREAL\t0\t10\tr\tPAValue\t20\r\n";

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

constexpr int kSelectChildren = 6;  // items of the tree's popup menu
constexpr int kUnselectChildren = 7;

class VariablesTree : public configuratortest::TWindowFixture<> {
protected:
    void SetUp() override {
        ShowOnTop();
        Pump();
        std::string adr = folder_.Write("station.adr", kAdr);
        {
            TDialogScript script({{configurator::TForm1::kQuestionCaption, "", IDYES}, {"Open", adr}});
            form_.new_ini_acn.Execute();
            ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 20000)) << "the import's dialogs";
        }
        ASSERT_EQ(form_.Imported().Records.VariableCount(), 10);
        form_.PageControl1.SetActivePage(form_.promene_ts);
        Pump();
    }

    // As the filter leaves them when it lets everything through.
    void ShowAll() {
        for (configurator::TVariable& v : form_.Imported().Records.Variables) v.Visible = true;
        form_.aktualizuj_promene();
        form_.rozbalit_promene_acn.Execute();
        Pump();
    }

    // The branches Kotelna and Kotel1:PID open, every other closed.
    void ExpectOpenAreKotelnaAndKotel1() {
        struct {
            const char* node;
            bool expanded;
        } cases[] = {
            {"{", false}, {"Kotelna", true}, {"Kotel1:PID", true}, {"Regulator", false}, {"Kotel2:PID", false}};
        for (const auto& c : cases) EXPECT_EQ(form_.promene_View.Expanded(Node(c.node)), c.expanded) << c.node;
    }

    TNode Node(const std::string& text) {
        platform::TTreeView& view = form_.promene_View;
        for (TNode node = view.First(); node; node = view.Next(node))
            if (view.Text(node) == text) return node;
        ADD_FAILURE() << "no node " << text;
        return nullptr;
    }
    int State(const std::string& text) { return form_.promene_View.State(Node(text)); }
    POINT BoxOf(const std::string& text) { return Centre(form_.promene_View.StateImageRect(Node(text))); }
    std::vector<uint32_t> BoxPixels(const std::string& text) {
        return testsupport::ScreenPixels(form_.promene_View.StateImageRect(Node(text))).pixels;
    }
    POINT TextOf(const std::string& text) { return Centre(form_.promene_View.NodeRect(Node(text))); }

    configurator::TVariable& Record(const std::string& originalName) {
        for (configurator::TVariable& v : form_.Imported().Records.Variables)
            if (v.OriginalName == originalName) return v;
        ADD_FAILURE() << "no record " << originalName;
        return form_.Imported().Records.Variables.front();
    }

    // A click of the button at the point; a right click's popup menu is answered with the item (-1: closed).
    void ClickAt(POINT at, bool right, int menuItem = testsupport::TPopupMenuAnswer::kClose) {
        if (!right) {
            Click(at);
            Pump(300);
            return;
        }
        testsupport::TPopupMenuAnswer answer(menuItem);
        Click(at, true);
        EXPECT_TRUE(PumpUntil([&] { return answer.Answered(); })) << "no popup menu";
        Pump(200);
    }
};

TEST_F(VariablesTree, EitherButtonOnABoxTurnsItAndTheChoiceAndTheTextDoesNot) {
    ShowAll();
    struct {
        const char* node;
        const char* record;
        bool onBox;
        bool right;
        int state;  // afterwards; the record is chosen exactly when ticked
    } cases[] = {
        {"Stav", "Kotelna$Kotel1:PID$Stav", true, false, 2},
        {"Stav", "Kotelna$Kotel1:PID$Stav", true, true, 1},
        {"Regulator.P", "Kotelna$Kotel1:PID$Regulator.P", true, true, 2},
        {"Teplota", "Kotelna$Kotel1:PID$Teplota", false, false, 1},
        {"Teplota", "Kotelna$Kotel1:PID$Teplota", false, true, 1},
        {"Regulator.P", "Kotelna$Kotel1:PID$Regulator.P", false, false, 2},
    };
    for (const auto& c : cases) {
        ClickAt(c.onBox ? BoxOf(c.node) : TextOf(c.node), c.right);
        EXPECT_EQ(State(c.node), c.state) << c.node << (c.right ? " right" : " left");
        EXPECT_EQ(Record(c.record).Selected, c.state == 2) << c.node;
    }
    EXPECT_FALSE(Record("Kotelna$Kotel1:PID$Regulator").Selected);  // a structure has no box to click
}

TEST_F(VariablesTree, ABoxClickSelectsItsNodeAndOnlyTheSelectionIsDrawnSelected) {
    ShowAll();
    struct {
        const char* node;
        const char* record;
        bool onBox;
        bool right;
    } clicks[] = {
        {"Kotel2:PID", "Kotelna$Kotel2:PID$", false, false},
        {"Stav", "Kotelna$Kotel1:PID$Stav", true, false},
        {"Teplota", "Kotelna$Kotel1:PID$Teplota", true, false},
        {"Regulator.P", "Kotelna$Kotel1:PID$Regulator.P", true, true},
        {"Tlak", "Kotelna$Kotel2:PID$Tlak", true, false},
        {"Regulator", "Kotelna$Kotel1:PID$Regulator", false, false},
        {"Stav", "Kotelna$Kotel1:PID$Stav", true, true},
        {"Stav", "Kotelna$Kotel1:PID$Stav", true, false},  // a box of the node already selected
    };
    for (const auto& c : clicks) {
        ClickAt(c.onBox ? BoxOf(c.node) : TextOf(c.node), c.right);
        std::string what = std::string(c.onBox ? "the box of " : "the text of ") + c.node + (c.right ? ", right" : "");
        EXPECT_EQ(form_.promene_View.Selected(), Node(c.node)) << what;
        EXPECT_EQ(testsupport::DrawnSelected(form_.promene_View), std::vector<std::string>{c.node}) << what;
        EXPECT_EQ(form_.dactoname_label.Caption(), c.record) << what;
        EXPECT_EQ(form_.name_edit.Text(), Record(c.record).Name) << what;
    }
}

TEST_F(VariablesTree, ThePopupMenuActsOnTheRightClickedNodeOrFromTheKeyboardOnTheSelectedOne) {
    ShowAll();
    const char* kotel1[] = {"Stav", "Teplota"};
    ClickAt(TextOf("Kotel1:PID"), true, kSelectChildren);
    for (const char* child : kotel1) EXPECT_EQ(State(child), 2) << child;
    EXPECT_EQ(State("Regulator.P"), 1);  // not a direct child
    EXPECT_EQ(State("Tlak"), 1);
    EXPECT_TRUE(Record("Kotelna$Kotel1:PID$Teplota").Selected);
    EXPECT_FALSE(Record("Kotelna$Kotel1:PID$Regulator").Selected);  // a child without a box

    // the last press was on Kotel1; the menu opened from the keyboard takes the selected Kotel2
    form_.promene_View.Select(Node("Kotel2:PID"));
    form_.promene_View.SetFocus();
    Pump();
    struct {
        std::vector<WORD> keys;
        int item;
        int state;  // of Tlak afterwards
    } keys[] = {{{VK_SHIFT, VK_F10}, kSelectChildren, 2}, {{VK_APPS}, kUnselectChildren, 1}};
    for (const auto& k : keys) {
        testsupport::TPopupMenuAnswer answer(k.item);
        PressKeys(k.keys);
        EXPECT_TRUE(PumpUntil([&] { return answer.Answered(); })) << "no popup menu for key " << k.keys.back();
        Pump(200);
        EXPECT_EQ(State("Tlak"), k.state) << k.keys.back();
        EXPECT_EQ(Record("Kotelna$Kotel2:PID$Tlak").Selected, k.state == 2);
        for (const char* child : kotel1) EXPECT_EQ(State(child), 2) << child;
    }
}

TEST_F(VariablesTree, SelectAllAndNoneReachEveryNodeWithARecord) {
    ShowAll();
    const std::vector<std::string> boxes = {"Stav", "Teplota", "Regulator.P", "Regulator.I", "Tlak"};
    std::vector<std::vector<uint32_t>> unticked;
    for (const std::string& node : boxes) unticked.push_back(BoxPixels(node));
    // the boxes on the screen, all ticked or all as they were before
    auto drawn = [&](bool ticked) {
        for (size_t i = 0; i < boxes.size(); ++i)
            if ((BoxPixels(boxes[i]) != unticked[i]) != ticked) return false;
        return true;
    };
    PressKeys({VK_CONTROL, 'A'});
    ASSERT_TRUE(PumpUntil([&] { return State("Tlak") == 2; }));
    for (const std::string& node : boxes) EXPECT_EQ(State(node), 2) << node;
    EXPECT_TRUE(PumpUntil([&] { return drawn(true); })) << "the ticks drawn";
    for (const configurator::TVariable& v : form_.Imported().Records.Variables)
        EXPECT_EQ(v.Selected, v.Level != 1) << v.OriginalName;  // a partition's node has no record

    // unselecting a block's children leaves its structure, the members and the block itself chosen
    ClickAt(TextOf("Kotel1:PID"), true, kUnselectChildren);
    EXPECT_EQ(State("Stav"), 1);
    EXPECT_FALSE(Record("Kotelna$Kotel1:PID$Stav").Selected);
    EXPECT_TRUE(Record("Kotelna$Kotel1:PID$Regulator").Selected);
    EXPECT_TRUE(Record("Kotelna$Kotel1:PID$Regulator.I").Selected);
    EXPECT_TRUE(Record("Kotelna$Kotel1:PID$").Selected);

    CreateDirectoryA(SCREENSHOT_DIR, nullptr);
    std::string path = std::string(SCREENSHOT_DIR) + "\\configurator-variables-tree.bmp";
    EXPECT_TRUE(testsupport::WriteScreenshot(form_.Handle(), path)) << path;

    form_.vyber_nic_acn.Execute();
    Pump();
    for (const std::string& node : boxes) EXPECT_EQ(State(node), 1) << node;
    EXPECT_TRUE(PumpUntil([&] { return drawn(false); })) << "the ticks gone";
    for (const configurator::TVariable& v : form_.Imported().Records.Variables) EXPECT_FALSE(v.Selected);
}

TEST_F(VariablesTree, ThePropertiesGroupShowsTheSelectedRecordAndItsEditsReachIt) {
    ShowAll();
    configurator::TVariable& stav = Record("Kotelna$Kotel1:PID$Stav");
    stav.Priority = 0;  // as a device file without the key leaves it
    ClickAt(TextOf("Stav"), false);
    EXPECT_EQ(form_.name_edit.Text(), "Kotelna.Kotel1.Stav");
    EXPECT_EQ(form_.dactoname_label.Caption(), "Kotelna$Kotel1:PID$Stav");
    EXPECT_EQ(form_.data_type_label.Caption(), stav.DataType);
    EXPECT_EQ(form_.low_limit_label.Caption(), "0");
    EXPECT_EQ(form_.hi_limit_label.Caption(), "100");
    EXPECT_EQ(form_.access_label.Caption(), "r/w");
    EXPECT_EQ(form_.typ_label.Caption(), "KLValue");
    EXPECT_EQ(form_.address_label.Caption(), "$1F");
    EXPECT_EQ(form_.size_label.Caption(), "1");
    EXPECT_EQ(form_.priorita_combo.ItemIndex(), -1);

    // typing at the end follows into the record, a point is dropped (the keys type small letters)
    ClickAt(Centre(ScreenRect(form_.name_edit.Handle())), false);
    PressKeys({VK_END});
    for (WORD key : {WORD('X'), WORD(VK_OEM_PERIOD), WORD('Y')}) PressKeys({key});
    ASSERT_TRUE(PumpUntil([&] { return stav.Name == "Kotelna.Kotel1.Stavxy"; })) << stav.Name;
    EXPECT_EQ(form_.name_edit.Text(), "Kotelna.Kotel1.Stavxy");

    // emptied and left: the last name comes back
    PressKeys({VK_HOME});
    PressKeys({VK_SHIFT, VK_END});
    PressKeys({VK_DELETE});
    ASSERT_TRUE(PumpUntil([&] { return form_.name_edit.Text().empty(); }));
    EXPECT_EQ(stav.Name, "Kotelna.Kotel1.Stavxy");
    PressKeys({VK_TAB});
    ASSERT_TRUE(PumpUntil([&] { return form_.name_edit.Text() == "Kotelna.Kotel1.Stavxy"; }));
    EXPECT_EQ(stav.Name, "Kotelna.Kotel1.Stavxy");

    // the priority: the list opened with a click and its item "2" clicked
    ClickAt(Centre(ScreenRect(form_.priorita_combo.Handle())), false);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(form_.priorita_combo.Handle(), &info));
    RECT item{};
    SendMessageA(info.hwndList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    MapWindowPoints(info.hwndList, nullptr, reinterpret_cast<POINT*>(&item), 2);
    ClickAt(Centre(item), false);
    EXPECT_EQ(form_.priorita_combo.ItemIndex(), 1);
    EXPECT_EQ(stav.Priority, 2);

    // the node keeps its text; a partition shows an empty group
    EXPECT_EQ(form_.promene_View.Text(Node("Stav")), "Stav");
    ClickAt(TextOf("Kotelna"), false);
    EXPECT_EQ(form_.name_edit.Text(), "");
    EXPECT_EQ(form_.address_label.Caption(), "");
    EXPECT_EQ(form_.priorita_combo.ItemIndex(), -1);
    EXPECT_EQ(stav.Name, "Kotelna.Kotel1.Stavxy");
}

// Where a control shows its text, in screen coordinates: a label at its top, an edit in its formatting rectangle.
RECT TextPlace(HWND control) {
    RECT place = ScreenRect(control);
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    if (lstrcmpiA(name, "Edit") == 0) {
        SendMessageA(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&place));
        MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&place), 2);
    }
    return place;
}

// Pixels that the text takes in the control's font.
int TextWidth(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return extent.cx;
}

TEST_F(VariablesTree, ThePropertiesGroupShowsTheLongestNamesWholeBesideTheirCaptionsAndGrowsWithTheWindow) {
    ShowAll();
    ClickAt(BoxOf("Tlak"), false);
    ClickAt(BoxOf("Regulator.P"), false);  // the longest names of the list
    ASSERT_EQ(form_.dactoname_label.Caption(), "Kotelna$Kotel1:PID$Regulator.P");
    struct TField {
        platform::TLabel& caption;
        platform::TControl& value;
        std::string text;
    };
    std::vector<TField> fields = {
        {form_.name_caption, form_.name_edit, form_.name_edit.Text()},
        {form_.dactoname_caption, form_.dactoname_label, form_.dactoname_label.Caption()},
        {form_.data_type_caption, form_.data_type_label, form_.data_type_label.Caption()},
        {form_.low_limit_caption, form_.low_limit_label, form_.low_limit_label.Caption()},
        {form_.hi_limit_caption, form_.hi_limit_label, form_.hi_limit_label.Caption()},
        {form_.access_caption, form_.access_label, form_.access_label.Caption()},
        {form_.typ_caption, form_.typ_label, form_.typ_label.Caption()},
        {form_.address_caption, form_.address_label, form_.address_label.Caption()},
        {form_.size_caption, form_.size_label, form_.size_label.Caption()},
        {form_.priorita_caption, form_.priorita_combo, form_.priorita_combo.Text()},
    };
    ASSERT_EQ(fields[0].text, "Kotelna.Kotel1.Regulator_P");
    ASSERT_EQ(fields.back().text, "1");
    const RECT group = ScreenRect(form_.GroupBox1.Handle());
    auto check = [&](const char* size) {
        SCOPED_TRACE(size);
        std::vector<RECT> taken;
        for (const TField& f : fields) {
            SCOPED_TRACE(f.caption.Caption());
            RECT caption = ScreenRect(f.caption.Handle()), value = ScreenRect(f.value.Handle());
            for (const RECT& r : {caption, value}) {
                RECT now = ScreenRect(form_.GroupBox1.Handle());
                EXPECT_TRUE(r.left >= now.left + 4 && r.right <= now.right - 4 && r.top >= now.top + 14 &&
                            r.bottom <= now.bottom - 4)
                    << "inside the group";
                for (const RECT& other : taken) {
                    RECT both{};
                    EXPECT_FALSE(IntersectRect(&both, &r, &other)) << "overlaps another control";
                }
                taken.push_back(r);
            }
            EXPECT_LE(TextWidth(f.caption.Handle(), f.caption.Caption()), caption.right - caption.left)
                << "the caption shows whole";
            EXPECT_GT(value.left, caption.right) << "the value stands right of its caption";
            RECT text = TextPlace(f.value.Handle());
            EXPECT_LE(TextWidth(f.value.Handle(), f.text), text.right - text.left) << "the value shows whole";
            // the caption's text and the value's stand on one line
            int captionMiddle = (caption.top + caption.bottom) / 2;
            int valueMiddle = (text.top + text.bottom) / 2;
            if (&f.value == &form_.priorita_combo) valueMiddle = (value.top + value.bottom) / 2;
            EXPECT_LE(std::abs(captionMiddle - valueMiddle), 1) << captionMiddle << " " << valueMiddle;
        }
    };
    check("as the window opens");
    CreateDirectoryA(SCREENSHOT_DIR, nullptr);
    std::string path = std::string(SCREENSHOT_DIR) + "\\configurator-properties.bmp";
    EXPECT_TRUE(testsupport::WriteScreenshot(form_.Handle(), path)) << path;

    // the names' values reach the group's right edge, the columns share its width, all grow with the window
    std::vector<int> before;
    for (const TField& f : fields) {
        RECT value = ScreenRect(f.value.Handle());
        before.push_back(value.right - value.left);
    }
    EXPECT_EQ(ScreenRect(form_.name_edit.Handle()).right, group.right - 8);
    EXPECT_EQ(ScreenRect(form_.dactoname_label.Handle()).right, group.right - 8);
    EXPECT_EQ(ScreenRect(form_.priorita_combo.Handle()).right, group.right - 8);
    RECT frame = ScreenRect(form_.Handle());
    MoveWindow(form_.Handle(), frame.left, frame.top, frame.right - frame.left + 200, frame.bottom - frame.top, TRUE);
    Pump();
    check("200 pixels wider");
    for (size_t i = 0; i < fields.size(); ++i) {
        int now = ScreenRect(fields[i].value.Handle()).right - ScreenRect(fields[i].value.Handle()).left;
        EXPECT_GE(now, before[i] + (i < 2 ? 200 : 99)) << fields[i].caption.Caption();
    }
}

TEST_F(VariablesTree, TheBranchesThatShowedANodeOpenAgainAfterARebuild) {
    // after the import: the partitions only, closed and without boxes
    platform::TTreeView& view = form_.promene_View;
    ASSERT_EQ(view.Count(), 2u);
    for (TNode node = view.First(); node; node = view.NextSibling(node)) {
        EXPECT_EQ(view.State(node), -1);
        EXPECT_FALSE(view.FirstChild(node));
    }

    ShowAll();
    form_.promene_sbalit_acn.Execute();
    view.Expand(Node("Kotelna"));
    view.Expand(Node("Kotel1:PID"));
    Pump();
    form_.uloz_visibility();
    form_.aktualizuj_promene();
    Pump();
    ExpectOpenAreKotelnaAndKotel1();
    EXPECT_TRUE(view.IsDisplayed(Node("Regulator")));
    EXPECT_FALSE(view.IsDisplayed(Node("Regulator.P")));
}

// Branches opened and closed by hand are what a rebuild opens again; select all, expand all and collapse all keep
// the selected node, or the top of its branch once that is closed.
TEST_F(VariablesTree, BranchesOpenedByHandComeBackAndTheWholeTreeOperationsKeepTheSelection) {
    ShowAll();
    form_.promene_sbalit_acn.Execute();
    Pump();
    platform::TTreeView& view = form_.promene_View;
    struct {
        const char* node;
        std::vector<WORD> keys;  // on the node clicked: Right opens its branch, Left closes it
    } steps[] = {{"Kotelna", {VK_RIGHT}},
                 {"Kotel1:PID", {VK_RIGHT}},
                 {"Regulator", {VK_RIGHT, VK_LEFT}},
                 {"Kotel2:PID", {VK_RIGHT, VK_LEFT}}};
    for (const auto& step : steps) {
        ClickAt(TextOf(step.node), false);
        for (WORD key : step.keys) {
            PressKeys({key});
            bool open = key == VK_RIGHT;
            EXPECT_TRUE(PumpUntil([&] { return view.Expanded(Node(step.node)) == open; })) << step.node;
        }
    }
    form_.uloz_visibility();
    form_.aktualizuj_promene();
    Pump();
    ExpectOpenAreKotelnaAndKotel1();

    ClickAt(TextOf("Teplota"), false);
    PressKeys({VK_CONTROL, 'A'});
    ASSERT_TRUE(PumpUntil([&] { return State("Teplota") == 2; }));
    EXPECT_EQ(view.Text(view.Selected()), "Teplota");
    EXPECT_EQ(form_.name_edit.Text(), "Kotelna.Kotel1.Teplota");
    form_.rozbalit_promene_acn.Execute();
    Pump();
    EXPECT_TRUE(view.IsDisplayed(Node("Regulator.I")));
    EXPECT_EQ(view.Text(view.Selected()), "Teplota");
    form_.promene_sbalit_acn.Execute();
    Pump();
    EXPECT_FALSE(view.IsDisplayed(Node("Kotel1:PID")));
    EXPECT_EQ(view.Text(view.Selected()), "Kotelna");
    EXPECT_EQ(form_.name_edit.Text(), "");  // a partition has no record
}

}  // namespace
