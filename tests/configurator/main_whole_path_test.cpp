// The whole road through the window with real clicks: an address list imported, a new filter with types and names
// ticked, variables ticked in the tree it lets through, the device file saved; then the real dactoserver on that
// file polls the controller simulator at exactly the ticked addresses.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/configurator/dactoserver_run.h"
#include "tests/configurator/dialog_script.h"
#include "tests/configurator/window_fixture.h"
#include "tests/configurator/tree_view_lines.h"
#include "tests/configurator/two_types_adr.h"
#include "tests/support/desktop_input.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

namespace {

using configuratortest::Reads;
using configuratortest::TAnswer;
using configuratortest::TDactoserverRun;
using configuratortest::TDialogScript;
using configuratortest::TRead;
using configuratortest::ViewLines;
using configuratortest::ViewNode;
using Lines = std::vector<std::string>;

const char* const kAdr = configuratortest::kTwoTypesAdr;

class WholePath : public configuratortest::TWindowFixture<> {
protected:
    // A real click on the box of the node reached by the texts, waited for until the box is ticked.
    void Tick(platform::TTreeView& view, const Lines& path) {
        platform::TTreeView::TNode node = ViewNode(view, path);
        ASSERT_TRUE(node) << path.back();
        POINT at = testsupport::Centre(view.StateImageRect(node));
        ASSERT_EQ(WindowFromPoint(at), view.Handle()) << path.back();
        Sleep(GetDoubleClickTime() + 50);  // no double click with the click before
        testsupport::Click(at);
        ASSERT_TRUE(PumpUntil([&] { return view.State(ViewNode(view, path)) == configurator::kTicked; }))
            << path.back();
    }

    TDactoserverRun server_;
};

TEST_F(WholePath, TheServerPollsExactlyTheVariablesTickedThroughTheFilter) {
    testsupport::TSimProcess sim(
        "exec SIM --tcp 0 --control 0 --ready READY --lifetime 300 --var 40=002A "
        "--var 12=00000000");
    ASSERT_TRUE(sim.Ready());

    ShowOnTop();
    Pump(100);
    Run(form_.new_ini_acn,
        {{configurator::TForm1::kQuestionCaption, "", IDYES}, {"Open", folder_.Write("station.adr", kAdr)}});
    form_.RadioGroup1.SetItemIndex(1);  // over TCP to the simulator
    form_.ip_edit.SetText("127.0.0.1");
    form_.socket_edit.SetText(std::to_string(sim.TcpPort()));
    form_.timeout_spin.SetValue(4000);

    form_.PageControl1.SetActivePage(form_.promene_ts);
    ASSERT_TRUE(form_.auto_filtr.Checked());
    form_.novy_filtr_acn.Execute();
    form_.Rozbalit_filtr_acn.Execute();
    Pump(100);
    Tick(form_.filtr_view, {"PID"});
    Tick(form_.filtr_view, {"PID", "Stav"});
    Tick(form_.filtr_view, {"PID", "Teplota"});

    form_.rozbalit_promene_acn.Execute();
    Pump(100);
    ASSERT_EQ(ViewLines(form_.promene_View), (Lines{"{", "Kotelna +", "  Kotel1:PID +", "    Stav [1]",
                                                    "    Teplota [1]", "  Kotel2:PID +", "    Stav [1]"}));
    Tick(form_.promene_View, {"Kotelna", "Kotel1:PID", "Teplota"});
    Tick(form_.promene_View, {"Kotelna", "Kotel2:PID", "Stav"});

    std::string saved = folder_.Path() + "kotelna.ini";
    Run(form_.ulozit_ini_acn, {{"Save As", saved}});
    form_.Destroy();

    ASSERT_TRUE(server_.Start(folder_, saved));
    // Virlo80 reads KLValue with 7 and PAValue with 9; every ticked address read three times means that the
    // server's cycle has gone round more than once, so an address it also polled would have been heard
    const std::set<TRead> ticked = {{7, 40}, {9, 12}};
    std::map<TRead, int> heard;
    auto roundsDone = [&] {
        for (const TRead& read : ticked)
            if (heard[read] < 3) return false;
        return true;
    };
    for (int i = 0; i < 600 && !roundsDone(); ++i) {
        for (const TRead& read : Reads(sim.Control("frames"))) ++heard[read];
        Sleep(50);
    }
    std::set<TRead> addresses;
    for (const auto& [read, count] : heard)
        if (count > 0) addresses.insert(read);
    EXPECT_TRUE(roundsDone());
    EXPECT_EQ(addresses, ticked);
}

}  // namespace
