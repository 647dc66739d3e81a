// A variables tree large enough to be made or changed in slices, in the window of this process: between the slices
// the window answers and tells how far it is, a second action and closing are refused, the user's input waits for
// the end, and the tree made is the whole tree in its order; select all makes it in no slices at all.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/configurator/caption_turn_watch.h"
#include "tests/configurator/tree_view_lines.h"
#include "tests/configurator/window_fixture.h"
#include "tests/support/desktop_input.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kBlocks = 40;
constexpr int kBefore = 120;  // typed variables before the structure of each block
constexpr int kMembers = 3;
constexpr int kAfter = 40;  // and after it

// One partition of blocks, each with a run of variables, a structure, and a second run after the structure.
std::string AdrText() {
    std::string text = "header line\r\n{\r\nHala\r\n";
    auto variable = [&text](const std::string& name) { text += "\t\t" + name + "\tREAL\t0\t10\tr/w\tPAValue\t1\r\n"; };
    for (int b = 0; b < kBlocks; ++b) {
        text += "\tB" + std::to_string(b) + ":PID\r\n";
        for (int v = 0; v < kBefore; ++v) variable("A" + std::to_string(v));
        text += "\t\tS\r\n";
        for (int m = 0; m < kMembers; ++m) variable("S.m" + std::to_string(m));
        for (int v = 0; v < kAfter; ++v) variable("Z" + std::to_string(v));
    }
    return text;
}

// The tree with every branch open and every box in state; the first hidden variables of each run left out.
Lines OpenTree(int state, int hidden = 0) {
    std::string box = " [" + std::to_string(state) + "]";
    Lines lines{"{", "Hala +"};
    for (int b = 0; b < kBlocks; ++b) {
        lines.push_back("  B" + std::to_string(b) + ":PID +");
        for (int v = hidden; v < kBefore; ++v) lines.push_back("    A" + std::to_string(v) + box);
        lines.push_back("    S +");
        for (int m = 0; m < kMembers; ++m) lines.push_back("      S.m" + std::to_string(m) + box);
        for (int v = 0; v < kAfter; ++v) lines.push_back("    Z" + std::to_string(v) + box);
    }
    return lines;
}

// What the window does at the first turn of its loop after the caption told a tree's progress: the caption, whether
// the window was busy, whether closing it and a second action were refused, and a key for the tree left queued.
class TProgressWatch {
public:
    explicit TProgressWatch(configurator::TForm1& form)
        : turns_(
              form.Handle(),
              [posted = false](const std::string& caption) mutable {
                  if (posted || caption.rfind(configurator::TForm1::kDrawingCaption, 0) != 0) return false;
                  posted = true;
                  return true;
              },
              [this, &form] { AtTurn(form); }) {}
    bool Installed() const { return turns_.Installed(); }

    bool pumped = false;
    std::string caption;
    bool busy = false;
    bool closed = false;
    bool changed = false;  // the second action, which would change every record's choice, changed one

private:
    void AtTurn(configurator::TForm1& form) {
        pumped = true;
        caption = testsupport::WindowText(form.Handle());
        busy = form.Busy();
        SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
        closed = !IsWindowVisible(form.Handle());
        std::vector<bool> before;
        for (const configurator::TVariable& v : form.Imported().Records.Variables) before.push_back(v.Selected);
        bool any = false;
        for (bool selected : before) any |= selected;
        (any ? form.vyber_nic_acn : form.vyber_vse_acn).Execute();
        for (size_t i = 0; i < before.size(); ++i)
            changed |= form.Imported().Records.Variables[i].Selected != before[i];
        PostMessageA(form.promene_View.Handle(), WM_KEYDOWN, VK_END, 0);
    }

    configuratortest::TCaptionTurnWatch turns_;  // last, since its turn writes the members above
};

// The operation turned the loop with the window busy and everything else held off, and ended with the caption back.
void ExpectHeldOff(const TProgressWatch& watch, configurator::TForm1& form) {
    EXPECT_TRUE(watch.pumped);
    EXPECT_EQ(watch.caption.rfind(configurator::TForm1::kDrawingCaption, 0), 0u) << watch.caption;
    EXPECT_TRUE(watch.busy);
    EXPECT_FALSE(watch.closed);
    EXPECT_FALSE(watch.changed) << "the second action ran";
    // the key is still queued: the operation's turns of the loop left it
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, form.promene_View.Handle(), WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    EXPECT_EQ(testsupport::WindowText(form.Handle()), configurator::TForm1::kCaption);
}

platform::TTreeView::TNode LastNode(const platform::TTreeView& view) {
    platform::TTreeView::TNode last = view.First();
    for (platform::TTreeView::TNode at = last; at; at = view.Next(at)) last = at;
    return last;
}

class LargeTree : public configuratortest::TWindowFixture<> {
protected:
    // A filter file with every name of the blocks ticked but the first hidden of the first run.
    std::string WriteFilter(int hidden) {
        std::string lines, states;
        auto node = [&](int depth, const std::string& text, bool ticked) {
            lines += std::string(static_cast<size_t>(depth), '\t') + text + "\r\n";
            states += std::string(ticked ? "2" : "1") + "\r\n0\r\n";
        };
        node(0, "PID", true);
        for (int v = 0; v < kBefore; ++v) node(1, "A" + std::to_string(v), v >= hidden);
        node(1, "S", true);
        for (int m = 0; m < kMembers; ++m) node(2, "S.m" + std::to_string(m), true);
        for (int v = 0; v < kAfter; ++v) node(1, "Z" + std::to_string(v), true);
        folder_.Write("most.fit", states);
        return folder_.Write("most.fil", lines);
    }

    void SetUp() override {
        ShowOnTop();
        Run(form_.new_ini_acn,
            {{configurator::TForm1::kQuestionCaption, "", IDYES}, {"Open", folder_.Write("hala.adr", AdrText())}});
        form_.PageControl1.SetActivePage(form_.promene_ts);
        for (configurator::TVariable& v : form_.Imported().Records.Variables) v.Visible = true;
        form_.aktualizuj_promene();
        Pump();
    }
};

TEST_F(LargeTree, IsMadeInSlicesWithTheWindowAnsweringAndEverythingElseHeldOff) {
    struct TCase {
        const char* name;
        std::function<void(configurator::TForm1&)> before;  // not watched
        platform::TAction configurator::TForm1::*action;
        int state;  // of every box afterwards
    } cases[] = {
        {"expand all", nullptr, &configurator::TForm1::rozbalit_promene_acn, 1},
        {"expand all again, every box ticked", [](configurator::TForm1& f) { f.vyber_vse_acn.Execute(); },
         &configurator::TForm1::rozbalit_promene_acn, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before(form_);
        Pump();
        form_.promene_View.SetFocus();
        form_.promene_View.Select(form_.promene_View.First());
        TProgressWatch watch(form_);
        ASSERT_TRUE(watch.Installed());
        (form_.*c.action).Execute();

        ExpectHeldOff(watch, form_);
        EXPECT_EQ(configuratortest::ViewLines(form_.promene_View), OpenTree(c.state));

        // the key, handled now, acts on the tree made
        Pump();
        platform::TTreeView::TNode last = form_.promene_View.Selected();
        EXPECT_EQ(form_.promene_View.Text(last), "Z" + std::to_string(kAfter - 1));
        EXPECT_EQ(form_.promene_View.NextSibling(last), nullptr);
        EXPECT_EQ(form_.promene_View.Text(form_.promene_View.Parent(last)), "B" + std::to_string(kBlocks - 1) + ":PID");
    }
}

// A filter that hides many nodes of the open tree deletes them from it, in slices as well, and keeps the others.
TEST_F(LargeTree, AFilterHidingManyNodesChangesTheTreeInSlicesToo) {
    constexpr int kHidden = 10;  // of each block: enough calls to the view for several slices
    form_.rozbalit_promene_acn.Execute();
    Pump();
    ASSERT_EQ(configuratortest::ViewLines(form_.promene_View), OpenTree(1));
    platform::TTreeView::TNode last = LastNode(form_.promene_View);
    std::string filter = WriteFilter(kHidden);
    form_.promene_View.SetFocus();
    form_.promene_View.Select(form_.promene_View.First());
    TProgressWatch watch(form_);
    ASSERT_TRUE(watch.Installed());
    Run(form_.import_filtr_acn, {{"Open", filter}});

    ExpectHeldOff(watch, form_);
    EXPECT_EQ(configuratortest::ViewLines(form_.promene_View), OpenTree(1, kHidden));

    // the nodes that stay are kept, not made again
    EXPECT_EQ(LastNode(form_.promene_View), last);
}

// Only the boxes change: they are drawn again, and the tree is not made again, so no slices are needed.
TEST_F(LargeTree, SelectAllInTheOpenTreeTicksEveryBoxWithoutMakingTheTreeAgain) {
    form_.rozbalit_promene_acn.Execute();
    Pump();
    configuratortest::TCaptionTurnWatch captions(
        form_.Handle(), [](const std::string&) { return false; }, [] {});
    ASSERT_TRUE(captions.Installed());
    form_.vyber_vse_acn.Execute();
    for (const std::string& caption : captions.Captions())
        EXPECT_NE(caption.rfind(configurator::TForm1::kDrawingCaption, 0), 0u) << caption;
    EXPECT_EQ(configuratortest::ViewLines(form_.promene_View), OpenTree(2));
}

// New device lets go of the tree by the time its file is chosen (a slice at each turn of the dialog's loop, so that
// neither the dialog nor the import waits for it); cancelled, the tree is shown again whole.
TEST_F(LargeTree, NewDeviceEmptiesTheTreeWhileTheFileIsChosen) {
    form_.rozbalit_promene_acn.Execute();
    Pump();
    const Lines open = configuratortest::ViewLines(form_.promene_View);
    HWND tree = form_.promene_View.Handle();
    auto count = [tree] { return SendMessageA(tree, TVM_GETCOUNT, 0, 0); };
    ASSERT_GT(count(), 6000);
    bool emptied = false;  // while the dialog was open
    Run(form_.new_ini_acn, {{configurator::TForm1::kQuestionCaption, "", IDYES},
                            {"Open", folder_.Path() + "hala.adr", IDCANCEL, [&] { return emptied = count() <= 2; }}});
    EXPECT_TRUE(emptied) << count() << " nodes left";
    EXPECT_EQ(testsupport::WindowText(form_.Handle()), configurator::TForm1::kCaption);
    EXPECT_EQ(configuratortest::ViewLines(form_.promene_View).size(), open.size());
}

}  // namespace
