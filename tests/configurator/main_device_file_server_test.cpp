// From the window to the controller: a device file opened over an address list import and saved by the window,
// then the real dactoserver started with it against the controller simulator over TCP, which hears reads at the
// saved addresses with the commands of the device family.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/configurator/dactoserver_run.h"
#include "tests/configurator/dialog_script.h"
#include "tests/configurator/window_fixture.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

namespace {

using configuratortest::Reads;
using configuratortest::TAnswer;
using configuratortest::TDactoserverRun;
using configuratortest::TDialogScript;
using configuratortest::TRead;

const char* const kAdr =
    "{\r\n"
    "Kotelna\r\n"
    "\tKotel1:PID\r\n"
    "\t\tStav\tSTEP\t0\t100\tr/w\tKLValue\t$1F\t1\r\n"
    "\t\tTeplota\tREAL\t-1.5\t120\tr\tPAValue\t 12\r\n"
    "\t\tJine\tSTEP\t\t\tr\tKLValue\t40\t1\r\n";

class DeviceFileServer
    : public configuratortest::TWindowFixture<::testing::TestWithParam<std::pair<int, std::set<TRead>>>> {
protected:
    TDactoserverRun server_;
};

TEST_P(DeviceFileServer, TheServerReadsTheSavedAddressesWithTheCommandsOfTheFamily) {
    const int family = GetParam().first;
    testsupport::TSimProcess sim(
        "exec SIM --tcp 0 --control 0 --ready READY --lifetime 300 --var 31=002A "
        "--var 12=00000000");
    ASSERT_TRUE(sim.Ready());

    ShowOnTop();
    std::string adr = folder_.Write("station.adr", kAdr);
    std::string prepared = folder_.Write(
        "prepared.ini",
        testsupport::IniText({"[Main]", "COMPortTyp=1", "COMPortIP=127.0.0.1",
                              "COMPortSocket=" + std::to_string(sim.TcpPort()), "ServerName=Kotelna",
                              "Verze=" + std::to_string(family), "Timeout=4000", "PocetPromenych=2", "[Promene]",
                              "DactoNazev#1=Kotelna$Kotel1:PID$Stav", "Nazev#1=Stav", "Priorita#1=1",
                              "DactoNazev#2=Kotelna$Kotel1:PID$Teplota", "Nazev#2=Teplota", "Priorita#2=1"}));
    Run(form_.open_ini_acn, {{"Open", prepared}, {configurator::TForm1::kQuestionCaption, "", IDYES}, {"Open", adr}});
    std::string saved = folder_.Path() + "kotelna.ini";
    Run(form_.ulozit_ini_acn, {{"Save As", saved}});
    form_.Destroy();

    ASSERT_TRUE(server_.Start(folder_, saved));

    std::set<TRead> heard;
    std::string frames;
    for (int i = 0; i < 600 && heard != GetParam().second; ++i) {
        frames = sim.Control("frames");
        for (const TRead& read : Reads(frames)) heard.insert(read);
        Sleep(50);
    }
    EXPECT_EQ(heard, GetParam().second) << frames.substr(0, 200);
}

// Virlo80 reads KLValue with 7 and PAValue with 9, Dacto with 17 and 19; the unchosen variable at 40 is never read
INSTANTIATE_TEST_SUITE_P(Families, DeviceFileServer,
                         ::testing::Values(std::make_pair(1, std::set<TRead>{{7, 31}, {9, 12}}),
                                           std::make_pair(2, std::set<TRead>{{17, 31}, {19, 12}})));

}  // namespace
