// A device's reader and writers together against the controller simulator: its destruction while a writer waits,
// a quit request during it, and requests on the wire that never interleave.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/core/link_frame.h"
#include "tests/bridge/device_rig.h"

namespace bridge {
namespace {

TEST(Device, DestructionWaitsForAWriterWaitingForTheLock) {
    // every answer comes late, so that the first writer holds the lock while the second waits for it
    TDeviceRig rig(OneVariable({"w", 5, 3}), "--var 5=0000 --fault late=300");
    ASSERT_TRUE(rig.Ready());
    rig.Write(0, platform::TVariant::I4(7));
    rig.Write(0, platform::TVariant::I4(8));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.RequestsTo(5, true) >= 1; }));
    rig.Destroy();
    EXPECT_EQ(rig.RequestsTo(5, true), 2u);
    const std::string stored = rig.Sim().Control("get 5");
    EXPECT_TRUE(stored == "ok 00 07" || stored == "ok 00 08") << stored;
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), 0u);
    EXPECT_TRUE(InOrder(rig.Log().Main(), {"Ukoncuji server", "*** Normalni ukonceni programu ***", "Port uzavren"}));
}

// The main thread's loop must still end when the quit request came while the device list was being freed.
TEST(Device, QuitRequestDuringDestructionStaysForTheLoop) {
    TDeviceRig rig(OneVariable({"a", 1, 1}), "--var 1=0007");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));
    PostQuitMessage(3);
    rig.Destroy();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(Device, WritersAndTheReaderNeverInterleaveOnTheWire) {
    TDeviceSetup setup;
    setup.Vars = {{"a", 1, 1}, {"b", 2, 1}, {"c", 3, 1}};
    TDeviceRig rig(setup, "--var 1=0000 --var 2=0000 --var 3=0000");
    ASSERT_TRUE(rig.Ready());
    constexpr int kRounds = 8;
    for (int round = 1; round <= kRounds; ++round)
        for (int i = 0; i < 3; ++i) rig.Write(i, platform::TVariant::I4(round * 10 + i));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }, 60000));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());

    const std::vector<THeard> heard = rig.Heard();
    std::vector<int> lastWritten(3, -1);
    size_t writes = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        ASSERT_NE(heard[i].Kind, 'X') << i;
        if (heard[i].Kind != 'Q') continue;
        // each request is answered and acknowledged before the next one goes out
        ASSERT_LT(i + 1, heard.size());
        ASSERT_EQ(heard[i + 1].Kind, 'A') << i;
        if (i >= 2) {
            EXPECT_EQ(heard[i].Sequence(), core::NextSequence(heard[i - 2].Sequence())) << i;
        }
        if (heard[i].IsWrite()) {
            ++writes;
            const THeard& q = heard[i];
            lastWritten.at(q.Address() - 1) = q.Payload.at(9) << 8 | q.Payload.at(10);
        }
    }
    EXPECT_EQ(writes, size_t(3 * kRounds));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Number(rig.LastGood(i)), lastWritten[size_t(i)]) << i;
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.a"), 0u);
}

}  // namespace
}  // namespace bridge
