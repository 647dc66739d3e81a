// A device's port over TCP and a serial line under Wine: losing the link, opening again, and ports that do not open.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bridge/device_parts.h"
#include "bridge/read_thread.h"
#include "bridge/write_thread.h"
#include "platform/ports/port_error.h"
#include "platform/win/handle.h"
#include "tests/bridge/device_rig.h"
#include "tests/support/pump_until.h"

using testsupport::IniText;
using testsupport::TRecordingLogger;
using testsupport::TTempFolder;

namespace bridge {
namespace {

TEST(Port, TcpDisconnectAndReconnect) {
    TDeviceRig rig(OneVariable({"a", 1, 1}), "--var 1=0007");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));
    ASSERT_EQ(rig.Sim().Control("faultonce disconnect"), "ok");
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.Device().Connected; }));
    EXPECT_TRUE(InOrder(rig.Log().Main(),
                        {"Port otevren", "Port uzavren", "Ukoncuji server", "*** Normalni ukonceni programu ***"}));
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_EQ(Number(rig.Value(0)), 7);  // the last value stays, with a bad quality
    EXPECT_EQ(rig.Device().Reader, nullptr);

    rig.Server().OpenAll();  // what the window's 20000 ms timer does
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Device().Connected && rig.Valid(0); }));
    EXPECT_EQ(rig.Log().MainCount("Port otevren"), 2u);
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
}

// A controller whose TCP side accepts and stops reading: once the buffers are full a send fails within its bound,
// the reader's next pass ends on the port error and makes every variable invalid, and the port closes and opens
// again as after any loss of the link.
TEST(Port, PeerThatStopsReading) {
    TDeviceSetup setup;
    setup.Timeout = 1000;
    setup.Vars = {{"a", 1, 1}, {"b", 2, 3}};
    TDeviceRig rig(setup, "--var 1=0001 --var 2=0002");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0) && rig.Valid(1); }));
    ASSERT_EQ(rig.Sim().Control("fault deaf"), "ok");

    // the reader's requests alone would take hours to fill the buffers: a device thread sends blocks instead
    TDacto& d = rig.Device();
    std::atomic<bool> holding{false};
    bool failed = false;
    std::thread filler([&] {
        TLock lock = d.Lock();
        holding = true;
        const std::vector<uint8_t> block(64 * 1024, 0x55);
        for (int i = 0; i < 4096 && !failed; ++i) {
            try {
                d.ActivePort->Write(block.data(), block.size());
            } catch (const platform::EPortError&) {
                failed = true;
            }
        }
    });
    ASSERT_TRUE(rig.PumpUntil([&] { return holding.load(); }));
    filler.join();  // no messages now: the port's close event waits, so only the reader can turn the values
    ASSERT_TRUE(failed);
    for (int i = 0; i < 2000 && (rig.Valid(0) || rig.Valid(1)); ++i) Sleep(10);
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_FALSE(rig.Valid(1));
    EXPECT_EQ(rig.Log().MainCount("Port uzavren"), 0u);

    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.Device().Connected; }));
    EXPECT_TRUE(InOrder(rig.Log().Main(), {"Port uzavren", "Ukoncuji server", "*** Normalni ukonceni programu ***"}));
    ASSERT_EQ(rig.Sim().Control("fault none"), "ok");
    rig.Server().OpenAll();  // what the window's 20000 ms timer does
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Device().Connected && rig.Valid(0) && rig.Valid(1); }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
}

TEST(Port, SecondOpenEventReplacesTheReader) {
    TDeviceRig rig(OneVariable({"a", 1, 1}), "--var 1=0007");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));
    // the old reader's thread itself, since a new reader may be built where the old one was freed
    HANDLE firstThread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), rig.Device().Reader->Handle(), GetCurrentProcess(), &firstThread,
                                SYNCHRONIZE, FALSE, 0));
    const platform::THandle first(firstThread);
    rig.Device().PortOpened();
    EXPECT_TRUE(InOrder(rig.Log().Main(),
                        {"Port otevren", "Port otevren", "Ukoncuji server", "*** Normalni ukonceni programu ***"}));
    ASSERT_NE(rig.Device().Reader, nullptr);
    EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(rig.Device().Reader->Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const size_t before = ReadAddresses(rig).size();
    ASSERT_TRUE(rig.PumpUntil([&] { return ReadAddresses(rig).size() >= before + 2; }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
}

TEST(Port, SerialLineUnderWine) {
    TDeviceSetup setup;
    setup.Serial = true;
    setup.Vars = {{"a", 1, 1}, {"r", 2, 2, kReal, "-10", "10", false}};
    TDeviceRig rig(setup, "--var 1=1234 --var 2=01400000");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0) && rig.Valid(1); }));
    EXPECT_EQ(Number(rig.Value(0)), 4660);
    EXPECT_EQ(Number(rig.Value(1)), 1.0);
    rig.Write(0, platform::TVariant::I4(77));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_EQ(rig.Sim().Control("get 1"), "ok 00 4D");
    EXPECT_EQ(Number(rig.LastGood(0)), 77);
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    rig.Destroy();
    EXPECT_TRUE(InOrder(rig.Log().Main(), {"Port otevren", "Port uzavren"}));
}

// Ports that cannot open are logged and tried again at the next OpenAll; nothing else happens to them.
TEST(Port, OpenFailuresAreLoggedEachTime) {
    TTempFolder folder;
    TRecordingLogger log;
    const std::string noPort =
        folder.Write("noport.ini", IniText({"[Main]", "COMPortTyp=2", "ServerName=Dev", "PocetPromenych=1", "[Promene]",
                                            "Nazev#1=w", "Minimum#1=0", "Maximum#1=100"}));
    const std::string noCom = folder.Write("nocom.ini", IniText({"[Main]", "COMPortTyp=0", "COMPort=0"}));
    const std::string list = folder.Write(
        "dactoserver.ini", IniText({"[MAIN]", "PocetDacto=2", "ININame#0=" + noPort, "ININame#1=" + noCom}));
    {
        TServer server(log, list);
        server.OpenAll();
        server.OpenAll();
        EXPECT_FALSE(server.Devices[0]->Connected);
        EXPECT_FALSE(server.Devices[1]->Connected);
        // a write to a device that is not connected fails like any other, and says so
        EXPECT_TRUE(StartWrite(*server.Devices[0], 0, platform::TVariant::I4(5).get()));
        testsupport::PumpUntil([&] { return server.Devices[0]->RunningWriters.load() == 0; }, 20000);
        EXPECT_EQ(server.Devices[0]->RunningWriters.load(), 0);
    }
    EXPECT_EQ(log.MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), 1u);
    EXPECT_EQ(log.MainCount("Chyba pri otevirani portu"), 4u);
    EXPECT_EQ(log.MainCount("Port otevren"), 0u);
}

}  // namespace
}  // namespace bridge
