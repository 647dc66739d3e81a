// The window's filter tree in this process: a new filter from an imported address list, its boxes clicked with
// the mouse, its application by hand and automatically, its popup menu, and its files through the real dialogs.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/program_path.h"
#include "platform/win/text.h"
#include "tests/configurator/caption_turn_watch.h"
#include "tests/configurator/dialog_script.h"
#include "tests/configurator/window_fixture.h"
#include "tests/configurator/tree_view_lines.h"
#include "tests/configurator/two_types_adr.h"
#include "tests/support/desktop_input.h"
#include "tests/support/log_files.h"
#include "tests/support/popup_menu_answer.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_folder.h"

namespace {

using configuratortest::TAnswer;
using configuratortest::TDialogScript;
using configuratortest::ViewLines;
using configuratortest::ViewNode;
using testsupport::TPopupMenuAnswer;
using Lines = std::vector<std::string>;
using TNode = platform::TTreeView::TNode;

// The list gives ten records, and the flag strings below follow their order: 0 "{", 1 Kotelna, 2
// Kotel1:PID, 3 Stav, 4 Teplota, 5 Kotel2:PID, 6 Stav, 7 Mez, 8 Cerpadlo:PUMP, 9 Chod.
const char* const kAdr = configuratortest::kTwoTypesAdr;

// items of the filter tree's popup menu
constexpr int kApplyFilter = 3;
// These numbers are what TPopupMenuAnswer chooses an item by, so they have to follow any change to
// the menu.
constexpr int kSelectChildren = 5;
constexpr int kUnselectChildren = 6;

// The number in brackets is the state of the box, 1 unticked and 2 ticked; a "+" after it marks an
// open branch. The two PID blocks share one node, under which their variable names are merged, so
// Stav appears once.
const Lines kNewFilter = {"PID [1]", "  Stav [1]", "  Teplota [1]", "  Mez [1]", "PUMP [1]", "  Chod [1]"};

std::string ErrorCaption() { return platform::AnsiFromWide(platform::ProgramName()); }

// The window's captions as they are set, and the caption and a probe of the records at the first moment the window
// handles its messages after "Applying filter ..." was set.
class TCaptionWatch {
public:
    TCaptionWatch(HWND form, std::function<std::string()> probe)
        : turns_(
              form, [](const std::string& caption) { return caption == "Applying filter ..."; },
              [this, form, probe = std::move(probe)] {
                  pumpedCaption_ = testsupport::WindowText(form);
                  pumpedProbe_ = probe();
              }) {}
    bool Installed() const { return turns_.Installed(); }
    const Lines& Captions() const { return turns_.Captions(); }
    const std::string& CaptionWhilePumped() const { return pumpedCaption_; }
    const std::string& ProbeWhilePumped() const { return pumpedProbe_; }

private:
    std::string pumpedCaption_ = "<not pumped>";
    std::string pumpedProbe_;
    configuratortest::TCaptionTurnWatch turns_;  // last, since its turn writes the members above
};

class FilterWindow : public configuratortest::TWindowFixture<> {
protected:
    void SetUp() override {
        ShowOnTop();
        Run(form_.new_ini_acn,
            {{configurator::TForm1::kQuestionCaption, "", IDYES}, {"Open", folder_.Write("s.adr", kAdr)}});
        // A new device leaves the window on the settings page; real clicks need the page with the
        // filter tree in front.
        form_.PageControl1.SetActivePage(form_.promene_ts);
        Pump(100);
    }

    TNode Filter(const Lines& path) { return ViewNode(form_.filtr_view, path); }

    // A real click on the node's box, waited for until the box shows the state.
    void ClickBox(const Lines& path, int state, bool right = false) {
        // An ASSERT in this helper fails the test but returns from the helper alone; the test goes
        // on with its next line.
        TNode node = Filter(path);
        ASSERT_TRUE(node) << path.back();
        POINT at = testsupport::Centre(form_.filtr_view.StateImageRect(node));
        // A real click goes to whatever lies at that point, so another window covering the box is
        // reported here instead of being clicked.
        ASSERT_EQ(WindowFromPoint(at), form_.filtr_view.Handle()) << path.back();
        // clicks closer than the double-click time would make a double click of the next one on the same box
        Sleep(GetDoubleClickTime() + 50);
        testsupport::Click(at, right);
        ASSERT_TRUE(PumpUntil([&] { return form_.filtr_view.State(node) == state; })) << path.back();
    }

    // The popup menu opened by a right click on the node's text, and the item chosen in it.
    void ChooseFromPopupAt(const Lines& path, int item) {
        TNode node = Filter(path);
        ASSERT_TRUE(node) << path.back();
        // Set up before the click, so that it is already waiting when the menu opens.
        TPopupMenuAnswer answer(item);
        testsupport::Click(testsupport::Centre(form_.filtr_view.NodeRect(node)), true);
        ASSERT_TRUE(PumpUntil([&] { return answer.Answered(); }));
        Pump(100);
    }

    // A real click on the box of a node of the variables tree, waited for until the box is ticked.
    void ClickVariableBox(const Lines& path) {
        TNode node = ViewNode(form_.promene_View, path);
        ASSERT_TRUE(node) << path.back();
        POINT at = testsupport::Centre(form_.promene_View.StateImageRect(node));
        ASSERT_EQ(WindowFromPoint(at), form_.promene_View.Handle()) << path.back();
        Sleep(GetDoubleClickTime() + 50);
        testsupport::Click(at);
        ASSERT_TRUE(PumpUntil([&] { return form_.promene_View.State(node) == 2; })) << path.back();
    }

    // One letter per record: S chosen, . not.
    std::string Chosen() const {
        std::string flags;
        for (const configurator::TVariable& v : form_.Imported().Records.Variables) flags += v.Selected ? 'S' : '.';
        return flags;
    }

    // One letter per record: V visible, . hidden.
    std::string Visible() const {
        std::string flags;
        // Builds the string in record order, so a letter's position is the index of its record.
        for (const configurator::TVariable& v : form_.Imported().Records.Variables) flags += v.Visible ? 'V' : '.';
        return flags;
    }
};

TEST_F(FilterWindow, ANewFilterShowsTypesAndNamesAndChangesNothingElse) {
    Lines variables = ViewLines(form_.promene_View);
    form_.novy_filtr_acn.Execute();
    EXPECT_EQ(ViewLines(form_.filtr_view), kNewFilter);
    // The flags are all hidden although the variables tree still shows everything: that tree
    // changes when a filter is applied, not when one is created.
    EXPECT_EQ(Visible(), "..........");
    EXPECT_EQ(ViewLines(form_.promene_View), variables);

    // Opening and closing the branches changes the "+" marks alone, neither the boxes nor the
    // flags.
    form_.Rozbalit_filtr_acn.Execute();
    EXPECT_EQ(ViewLines(form_.filtr_view),
              (Lines{"PID [1] +", "  Stav [1]", "  Teplota [1]", "  Mez [1]", "PUMP [1] +", "  Chod [1]"}));
    form_.sbalit_filtr_acn.Execute();
    EXPECT_EQ(ViewLines(form_.filtr_view), kNewFilter);
    EXPECT_EQ(Visible(), "..........");
}

TEST_F(FilterWindow, AClickOnABoxWithAutomaticFilteringRebuildsTheVariablesTree) {
    ASSERT_TRUE(form_.auto_filtr.Checked());
    form_.novy_filtr_acn.Execute();
    form_.Rozbalit_filtr_acn.Execute();
    Pump(100);

    // a click on a node's text is no click on its box; the click after it shows that it was handled
    TNode pid = Filter({"PID"});
    testsupport::Click(testsupport::Centre(form_.filtr_view.NodeRect(pid)));
    ClickBox({"PUMP"}, 2);
    // The click on the text came first, so had it turned the box, PID would show 2 by now.
    EXPECT_EQ(form_.filtr_view.State(pid), 1);
    // The type's box stands for its blocks: PUMP makes record 8 visible, while Chod at 9 stays
    // hidden because its own box is unticked.
    EXPECT_EQ(Visible(), "........V.");
    // "{" and Kotelna are shown although their flags are hidden.
    EXPECT_EQ(ViewLines(form_.promene_View), (Lines{"{", "Kotelna", "  Cerpadlo:PUMP"}));

    ClickBox({"PID"}, 2);
    ClickBox({"PID", "Stav"}, 2);
    // PID shows the blocks 2 and 5, its Stav the variables 3 and 6, and PUMP still shows 8.
    EXPECT_EQ(Visible(), "..VV.VV.V.");
    EXPECT_EQ(ViewLines(form_.promene_View), (Lines{"{", "Kotelna", "  Kotel1:PID", "    Stav [1]", "  Kotel2:PID",
                                                    "    Stav [1]", "  Cerpadlo:PUMP"}));

    // the right button turns a box as well; its menu opens after it and is closed here
    {
        TPopupMenuAnswer close(TPopupMenuAnswer::kClose);
        ClickBox({"PID", "Stav"}, 1, true);
        ASSERT_TRUE(PumpUntil([&] { return close.Answered(); }));
    }
    // Without Stav the records 3 and 6 are hidden again, and their blocks stay.
    EXPECT_EQ(Visible(), "..V..V..V.");
    EXPECT_EQ(ViewLines(form_.promene_View),
              (Lines{"{", "Kotelna", "  Kotel1:PID", "  Kotel2:PID", "  Cerpadlo:PUMP"}));
}

TEST_F(FilterWindow, AnApplicationKeepsTheNodesThatStayAndTheRecordsTheyStandFor) {
    form_.auto_filtr.SetChecked(false);
    form_.novy_filtr_acn.Execute();
    form_.Rozbalit_filtr_acn.Execute();
    Pump(100);
    for (const Lines& path : {Lines{"PID"}, {"PID", "Stav"}, {"PID", "Teplota"}, {"PID", "Mez"}, {"PUMP"}})
        ClickBox(path, 2);
    form_.spust_filter_acn.Execute();
    form_.rozbalit_promene_acn.Execute();
    const Lines all = {"{",
                       "Kotelna +",
                       "  Kotel1:PID +",
                       "    Stav [1]",
                       "    Teplota [1]",
                       "  Kotel2:PID +",
                       "    Stav [1]",
                       "    Mez [1]",
                       "  Cerpadlo:PUMP"};
    ASSERT_EQ(ViewLines(form_.promene_View), all);
    const Lines teplota = {"Kotelna", "Kotel1:PID", "Teplota"}, mez = {"Kotelna", "Kotel2:PID", "Mez"};
    auto node = [this](const Lines& path) { return ViewNode(form_.promene_View, path); };
    TNode mezBefore = node(mez), kotel2Before = node({"Kotelna", "Kotel2:PID"}), teplotaBefore = node(teplota);
    form_.promene_View.Select(mezBefore);
    Pump(50);
    const std::string mezName = form_.dactoname_label.Caption();
    form_.promene_View.Select(teplotaBefore);
    Pump(50);
    const std::string teplotaName = form_.dactoname_label.Caption();
    ASSERT_NE(mezName, teplotaName);

    // a name unticked: its nodes go, the others stay, and nothing is selected, as in a tree made again
    ClickBox({"PID", "Teplota"}, 1);
    form_.spust_filter_acn.Execute();
    Lines without = all;
    without.erase(without.begin() + 4);
    EXPECT_EQ(ViewLines(form_.promene_View), without);
    EXPECT_EQ(node(mez), mezBefore);
    EXPECT_EQ(node({"Kotelna", "Kotel2:PID"}), kotel2Before);
    EXPECT_EQ(form_.promene_View.Selected(), nullptr);
    EXPECT_EQ(form_.dactoname_label.Caption(), "");
    EXPECT_EQ(form_.promene_View.FirstVisible(), form_.promene_View.First());
    // a node that stayed stands for its own record: the properties show it, and its box turns that record
    form_.promene_View.Select(node(mez));
    Pump(50);
    EXPECT_EQ(form_.dactoname_label.Caption(), mezName);
    ClickVariableBox(mez);
    EXPECT_EQ(Chosen(), ".......S..");

    // ticked again: back where it was, with its box as its record has it
    ClickBox({"PID", "Teplota"}, 2);
    form_.spust_filter_acn.Execute();
    Lines back = all;
    back[7] = "    Mez [2]";
    EXPECT_EQ(ViewLines(form_.promene_View), back);
    EXPECT_EQ(node(mez), mezBefore);
    form_.promene_View.Select(node(teplota));
    Pump(50);
    EXPECT_EQ(form_.dactoname_label.Caption(), teplotaName);
    // and the same tree as one made again from the start
    form_.rozbalit_promene_acn.Execute();
    EXPECT_EQ(ViewLines(form_.promene_View), back);
}

TEST_F(FilterWindow, WithoutAutomaticFilteringOnlyApplyFilterApplies) {
    form_.auto_filtr.SetChecked(false);
    form_.novy_filtr_acn.Execute();
    Lines variables = ViewLines(form_.promene_View);
    // PUMP ends ticked, and PID is ticked and unticked again, so the filter applied later must
    // follow the final boxes and not the clicks.
    ClickBox({"PUMP"}, 2);
    ClickBox({"PID"}, 2);
    ClickBox({"PID"}, 1);
    EXPECT_EQ(Visible(), "..........");
    EXPECT_EQ(ViewLines(form_.promene_View), variables);

    // Ctrl+F: the caption tells while the flags change, and is drawn before the first of them changes
    TCaptionWatch watch(form_.Handle(), [this] { return Visible(); });
    ASSERT_TRUE(watch.Installed());
    // The keys go to the focused window, so the focus is moved into the form first.
    form_.filtr_view.SetFocus();
    testsupport::PressKeys({VK_CONTROL, 'F'});
    // Two captions are expected, the notice and the usual title, so the second one marks the end
    // of the application.
    ASSERT_TRUE(PumpUntil([&] { return watch.Captions().size() == 2; }));
    EXPECT_EQ(watch.Captions(), (Lines{"Applying filter ...", "Dacto OPC Configurator"}));
    EXPECT_EQ(watch.CaptionWhilePumped(), "Applying filter ...");
    EXPECT_EQ(watch.ProbeWhilePumped(), "..........");
    EXPECT_EQ(Visible(), "........V.");
    EXPECT_EQ(ViewLines(form_.promene_View), (Lines{"{", "Kotelna", "  Cerpadlo:PUMP"}));
    EXPECT_EQ(testsupport::WindowText(form_.Handle()), "Dacto OPC Configurator");
}

TEST_F(FilterWindow, TheAutomaticApplicationShowsItsCaptionToo) {
    form_.novy_filtr_acn.Execute();
    TCaptionWatch watch(form_.Handle(), [this] { return Visible(); });
    ASSERT_TRUE(watch.Installed());
    ClickBox({"PID"}, 2);
    // ClickBox returns once the box shows its state, which does not prove that the filter has been
    // applied; the second caption does.
    ASSERT_TRUE(PumpUntil([&] { return watch.Captions().size() == 2; }));
    EXPECT_EQ(watch.Captions(), (Lines{"Applying filter ...", "Dacto OPC Configurator"}));
    EXPECT_EQ(watch.CaptionWhilePumped(), "Applying filter ...");
    EXPECT_EQ(watch.ProbeWhilePumped(), "..........");
    EXPECT_EQ(Visible(), "..V..V....");
}

TEST_F(FilterWindow, ChildrenAreTickedFromTheRightClickedNodeOrTheSelectedOneWithoutApplying) {
    ASSERT_TRUE(form_.auto_filtr.Checked());
    form_.novy_filtr_acn.Execute();
    form_.Rozbalit_filtr_acn.Execute();
    Pump(100);
    Lines variables = ViewLines(form_.promene_View);
    ChooseFromPopupAt({"PID"}, kSelectChildren);
    EXPECT_EQ(ViewLines(form_.filtr_view),
              (Lines{"PID [1] +", "  Stav [2]", "  Teplota [2]", "  Mez [2]", "PUMP [1] +", "  Chod [1]"}));
    // Automatic filtering is on, but it follows clicks on boxes; ticking through the menu leaves
    // the flags and the variables tree alone.
    EXPECT_EQ(Visible(), "..........");
    EXPECT_EQ(ViewLines(form_.promene_View), variables);

    // from the keyboard the menu acts on the selected node, not on the last right click
    form_.filtr_view.Select(Filter({"PUMP"}));
    form_.filtr_view.SetFocus();
    Pump(100);
    {
        TPopupMenuAnswer answer(kSelectChildren);
        // The menu key opens the popup without a mouse position.
        testsupport::PressKeys({VK_APPS});
        ASSERT_TRUE(PumpUntil([&] { return answer.Answered(); }));
    }
    Pump(100);
    // Had the menu used the earlier right click, it would have ticked PID's children again and
    // Chod would still be 1.
    EXPECT_EQ(form_.filtr_view.State(Filter({"PUMP", "Chod"})), 2);
    EXPECT_EQ(form_.filtr_view.State(Filter({"PID", "Stav"})), 2);

    // PUMP is still the selected node, yet the right click on PID decides: PID's children are
    // cleared and Chod keeps its tick.
    ChooseFromPopupAt({"PID"}, kUnselectChildren);
    EXPECT_EQ(ViewLines(form_.filtr_view),
              (Lines{"PID [1] +", "  Stav [1]", "  Teplota [1]", "  Mez [1]", "PUMP [1] +", "  Chod [2]"}));
    EXPECT_EQ(Visible(), "..........");

    // "Apply filter" of the same menu applies
    ChooseFromPopupAt({"PUMP"}, kApplyFilter);
    // Chod is the one box ticked, so record 9 is visible while its block at 8 is not: a name
    // counts even when its type is unticked.
    EXPECT_EQ(Visible(), ".........V");
}

TEST_F(FilterWindow, ASavedFilterImportedAgainGivesBackItsTreeAndIsApplied) {
    // With automatic filtering off the clicks below leave the flags alone, so those seen at the
    // end can come from the import alone.
    form_.auto_filtr.SetChecked(false);
    form_.novy_filtr_acn.Execute();
    // One branch is opened and the other left closed, so that the saved file has to tell them
    // apart.
    form_.filtr_view.Expand(Filter({"PID"}));
    Pump(100);
    ClickBox({"PID"}, 2);
    ClickBox({"PID", "Teplota"}, 2);
    ClickBox({"PUMP"}, 2);
    Lines saved = {"PID [2] +", "  Stav [1]", "  Teplota [2]", "  Mez [1]", "PUMP [2]", "  Chod [1]"};
    ASSERT_EQ(ViewLines(form_.filtr_view), saved);

    CreateDirectoryA(SCREENSHOT_DIR, nullptr);
    EXPECT_TRUE(
        testsupport::WriteScreenshot(form_.Handle(), std::string(SCREENSHOT_DIR) + "\\configurator-filter.bmp"));

    std::string path = folder_.Path() + "kotle.fil";
    Run(form_.ulozit_filtr_acn, {{"Save As", path}});
    // The tree file holds the names, one tab for each level, with the unticked and the closed
    // nodes included.
    EXPECT_EQ(testsupport::ReadFileBytes(path), "PID\r\n\tStav\r\n\tTeplota\r\n\tMez\r\nPUMP\r\n\tChod\r\n");
    // The state file has two lines per node, in the order of the tree: the box, then 1 for an open
    // branch. PID gives 2 and 1, Stav 1 and 0, Teplota 2 and 0.
    EXPECT_EQ(testsupport::ReadFileBytes(folder_.Path() + "kotle.fit"),
              "2\r\n1\r\n1\r\n0\r\n2\r\n0\r\n1\r\n0\r\n2\r\n0\r\n1\r\n0\r\n");
    EXPECT_EQ(Visible(), "..........");

    // Resets the tree first, so that the ticks seen after the import must have come from the
    // files.
    form_.novy_filtr_acn.Execute();
    ASSERT_EQ(ViewLines(form_.filtr_view), kNewFilter);
    Run(form_.import_filtr_acn, {{"Open", path}});
    EXPECT_EQ(ViewLines(form_.filtr_view), saved);
    // PID shows 2 and 5, Teplota shows 4, and PUMP shows 8. Kotel2 has no Teplota, so it appears
    // without variables.
    EXPECT_EQ(Visible(), "..V.VV..V.");
    EXPECT_EQ(ViewLines(form_.promene_View),
              (Lines{"{", "Kotelna", "  Kotel1:PID", "    Teplota [1]", "  Kotel2:PID", "  Cerpadlo:PUMP"}));
    // the dialogs open where the filter was chosen last
    EXPECT_EQ(form_.filtr_opendlg.InitialDir() + "\\", folder_.Path());
}

TEST_F(FilterWindow, AFilterThatCannotBeReadIsShownInAnErrorBoxAndNotApplied) {
    form_.novy_filtr_acn.Execute();
    // The open branch tells a tree left untouched from one that was built anew with its branches
    // closed.
    form_.filtr_view.Expand(Filter({"PID"}));
    struct {
        const char* Name;
        const char* Tree;    // null: no tree file
        const char* States;  // null: no state file
        const char* Message;
        // What the tree shows after the failure. "deep.fil" stops at Mez, which jumps from level 1
        // to 3, so PUMP is not reached and no states are read. "text.fil" has already ticked PID
        // when the "x" for Stav fails.
        Lines Shown;
    } cases[] = {
        // the filter stays as it was, with the branch opened by hand
        {"missing.fil",
         nullptr,
         nullptr,
         "Cannot open file ",
         {"PID [1] +", "  Stav [1]", "  Teplota [1]", "  Mez [1]", "PUMP [1]", "  Chod [1]"}},
        {"deep.fil",
         "PID\r\n\tStav\r\n\t\t\tMez\r\nPUMP\r\n",
         "2\r\n0\r\n2\r\n0\r\n",
         "Invalid level (3) for item \"Mez\"",
         {"PID", "  Stav"}},
        {"nostate.fil", "PID\r\n", nullptr, "File not found", {"PID"}},
        {"text.fil", "PID\r\n\tStav\r\n", "2\r\n0\r\nx\r\n", "Invalid numeric input", {"PID [2]", "  Stav"}},
    };
    for (const auto& c : cases) {
        std::string name(c.Name);
        std::string path = c.Tree ? folder_.Write(name, c.Tree) : folder_.Path() + name;
        // The state file has the name of the tree file with the last letter changed, as "deep.fil"
        // and "deep.fit".
        if (c.States) folder_.Write(name.substr(0, name.size() - 1) + "t", c.States);
        Lines texts;
        Run(form_.import_filtr_acn, {{"Open", path}, {ErrorCaption(), ""}}, &texts);
        ASSERT_EQ(texts.size(), 1u) << c.Name;
        // For the missing file the message ends with the path, which is known only at run time, so
        // the table holds just its beginning.
        EXPECT_EQ(texts[0], c.Tree ? std::string(c.Message) : c.Message + path);
        EXPECT_EQ(ViewLines(form_.filtr_view), c.Shown) << c.Name;
        // Holds for "text.fil" too: PID is ticked by then, but a failed import does not apply the
        // filter.
        EXPECT_EQ(Visible(), "..........") << c.Name;
    }
}

}  // namespace
