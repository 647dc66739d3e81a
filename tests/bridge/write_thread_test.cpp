// The writer end to end against the controller simulator: the limit checks, the order and bound of a device's
// queue, the controller's echo, and values without a wire form.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bridge/write_thread.h"
#include "tests/bridge/device_rig.h"

namespace bridge {
namespace {

TEST(Writer, ValueAboveItsHighLimitIsNotSent) {
    TVariableSetup v{"w", 5, 1};
    v.High = "100";
    TDeviceRig rig(OneVariable(v), "--var 5=0000");
    ASSERT_TRUE(rig.Ready());
    rig.Write(0, platform::TVariant::I4(150));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_EQ(rig.Log().MainCount("Zapis hodnoty: Prekroceni mezi u promene : Dev.w"), 1u);
    EXPECT_EQ(rig.Log().PaketCount(">Prekroceni horni meze u promene Dev.w : 150"), 1u);
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(rig.RequestsTo(5, true), 0u);
    EXPECT_EQ(Number(rig.Value(0)), 0);
    EXPECT_EQ(Number(rig.LastGood(0)), 0);
}

TEST(Writer, AcknowledgedButUnansweredWriteFails) {
    TDeviceSetup setup = OneVariable({"w", 5, 1});
    setup.Timeout = 1000;
    TDeviceRig rig(setup, "--var 5=0000 --fault noanswer");
    ASSERT_TRUE(rig.Ready());
    rig.Write(0, platform::TVariant::I4(42));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), 1u);
    EXPECT_GE(rig.Log().PaketCount(">>Zadna vracena data pri cteni: Dev.w"), 1u);
    EXPECT_EQ(rig.RequestsTo(5, true), 1u);
    // the value to write shows until a read succeeds; it never became the last good one
    EXPECT_EQ(Number(rig.Value(0)), 42);
    EXPECT_EQ(Number(rig.LastGood(0)), 0);
}

// The value bytes of a two-byte write request: the last of its payload.
uint16_t WrittenValue(const THeard& h) {
    const size_t n = h.Payload.size();
    return uint16_t(h.Payload.at(n - 2) << 8 | h.Payload.at(n - 1));
}

std::vector<uint16_t> WrittenValues(TDeviceRig& rig, uint16_t address) {
    std::vector<uint16_t> values;
    for (const THeard& h : rig.Heard())
        if (h.Kind == 'Q' && h.IsWrite() && h.Address() == address) values.push_back(WrittenValue(h));
    return values;
}

// A client that writes 1 then 0 must leave 0: the writes of one variable reach the controller in the order made.
TEST(Writer, WritesOfOneVariableReachTheControllerInTheirOrder) {
    TDeviceRig rig(OneVariable({"w", 5, 1}), "--var 5=0000");
    ASSERT_TRUE(rig.Ready());
    constexpr int kWrites = 100;
    std::vector<uint16_t> written;
    for (int i = 0; i < kWrites; ++i) {
        written.push_back(uint16_t((i + 1) % 2));
        EXPECT_TRUE(rig.Write(0, platform::TVariant::I4(written.back()))) << i;
    }
    EXPECT_EQ(rig.Device().RunningWriters.load(), 1);  // one writer takes them all
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }, 120000));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(WrittenValues(rig, 5), written);
    EXPECT_EQ(rig.Sim().Control("get 5"), "ok 00 00");
    EXPECT_EQ(Number(rig.Value(0)), 0);
    EXPECT_EQ(Number(rig.LastGood(0)), 0);
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), 0u);
}

// A controller that does not answer holds the Lock for Timeout per write: its queue fills, the writes beyond the
// bound are refused at once and hold nothing; every write taken ends with its line, and once the queue has drained
// the device takes writes again.
TEST(Writer, WritesBeyondTheQueuesBoundAreRefused) {
    TDeviceRig rig(OneVariable({"w", 5, 3}), "--var 5=0000 --fault noack");
    ASSERT_TRUE(rig.Ready());
    constexpr size_t kExtra = 500;  // a client that goes on writing to it
    size_t started = 0;
    size_t refused = 0;
    for (size_t i = 0; i < kMaxQueuedWrites + kExtra; ++i) {
        if (rig.Write(0, platform::TVariant::I4(int32_t(i % 1000))))
            ++started;
        else
            ++refused;
    }
    EXPECT_EQ(started, kMaxQueuedWrites);
    EXPECT_EQ(refused, kExtra);
    EXPECT_EQ(rig.Log().MainCount("Zapis odmitnut, prilis mnoho cekajicich zapisu : Dev.w"), kExtra);
    EXPECT_EQ(rig.Device().WriteQueue.Count(), kMaxQueuedWrites);
    EXPECT_EQ(rig.Device().RunningWriters.load(), 1);
    // the controller goes away: the link closes, and the writes left fail at once instead of one Timeout each
    ASSERT_EQ(rig.Sim().Control("fault disconnect"), "ok");
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }, 120000));
    EXPECT_EQ(rig.Device().WriteQueue.Count(), 0u);
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), kMaxQueuedWrites);
    EXPECT_EQ(rig.Log().MainCount("Zapis odmitnut, prilis mnoho cekajicich zapisu : Dev.w"), kExtra);

    ASSERT_EQ(rig.Sim().Control("fault none"), "ok");
    rig.Server().OpenAll();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Device().Connected && rig.Device().Reader != nullptr; }));
    EXPECT_TRUE(rig.Write(0, platform::TVariant::I4(7)));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(rig.Sim().Control("get 5"), "ok 00 07");
    EXPECT_EQ(Number(rig.LastGood(0)), 7);
}

// A device that goes while its controller does not answer waits for the write in progress only: the writes
// queued behind it end with their failure lines and never go on the wire.
TEST(Writer, DestructionDropsTheWritesAControllerDoesNotTake) {
    TDeviceSetup setup = OneVariable({"w", 5, 3});
    setup.Timeout = 1000;
    TDeviceRig rig(setup, "--var 5=0000 --fault noack");
    ASSERT_TRUE(rig.Ready());
    constexpr size_t kWrites = 20;
    for (size_t i = 0; i < kWrites; ++i) EXPECT_TRUE(rig.Write(0, platform::TVariant::I4(int32_t(i)))) << i;
    rig.Destroy();
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), kWrites);
    // the first went out; one more at most, had the machine been slow to start the destruction
    EXPECT_LE(rig.RequestsTo(5, true), 2u);
}

// A good write: the controller's echo becomes Value and LastGood. The simulator echoes other bytes than those it
// stores, so that the echo cannot pass for the value written.
struct TWriteCase {
    const char* name;
    int family;
    const char* type;
    bool kl;
    double value;
    const char* stored;  // what the simulator holds at the address afterwards
    const char* echo;    // the value bytes of its answer
    double echoed;
};

void PrintTo(const TWriteCase& c, std::ostream* os) { *os << c.name; }

class GoodWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(GoodWrite, TakesTheEcho) {
    const TWriteCase& c = GetParam();
    TVariableSetup v{"w", 5, 3, c.type, "-1000", "100000", c.kl};
    if (std::string(c.type) == kTime) {
        v.Low = "0:00";
        v.High = "23:59";
    }
    TDeviceRig rig(OneVariable(v, c.family), std::string("--fault echo=") + c.echo);
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));
    rig.Device().StopReader();  // its next read would bring back the stored value, not the echo
    rig.Write(0,
              std::string(c.type) == kReal ? platform::TVariant::R8(c.value) : platform::TVariant::I4(LONG(c.value)));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(rig.Sim().Control("get 5"), std::string("ok ") + c.stored);
    EXPECT_EQ(Number(rig.Value(0)), c.echoed);
    EXPECT_EQ(Number(rig.LastGood(0)), c.echoed);
    EXPECT_TRUE(rig.Valid(0));  // a write leaves Valid alone
    EXPECT_EQ(rig.RequestsTo(5, true), 1u);
    EXPECT_TRUE(rig.Log().Paket().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoodWrite,
    ::testing::Values(TWriteCase{"StepCommand7", 1, kStep, true, 42, "00 2A", "0101", 257},
                      TWriteCase{"RealCommand19", 2, kReal, false, -2.5, "C0 20 00 00", "C0400000", -3},
                      TWriteCase{"RealCommand7", 1, kReal, true, 100, "07 64 00 00", "08640000", 200},
                      TWriteCase{"TimeCommand9", 1, kTime, false, 1315, "03 1B 00 00", "010E0000", 430},
                      TWriteCase{"StepCommand17", 2, kStep, true, 4660, "12 34", "0007", 7}),
    [](const ::testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.name); });

// An echo outside the limits is logged and stays the value, but never becomes the last good one.
TEST(Writer, EchoOutsideItsLimitsIsNotTheLastGoodValue) {
    TVariableSetup v{"w", 5, 3};
    v.High = "1000";
    TDeviceRig rig(OneVariable(v), "--var 5=0000 --fault echo=1111");  // 4369
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));
    rig.Device().StopReader();
    rig.Write(0, platform::TVariant::I4(42));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(rig.Sim().Control("get 5"), "ok 00 2A");
    EXPECT_EQ(rig.Log().MainCount("Zapis do Dacto: Prekroceni mezi u promene : Dev.w"), 1u);
    EXPECT_EQ(rig.Log().PaketCount(">Prekroceni horni meze u promene Dev.w : 4369"), 1u);
    EXPECT_EQ(Number(rig.Value(0)), 4369);
    EXPECT_EQ(Number(rig.LastGood(0)), 0);
}

// Values without a wire form: nothing goes out, Value goes back to LastGood, one main-log line names it.
struct TRefusedCase {
    const char* name;
    const char* type;
    const char* low;
    const char* high;
    int family;
    bool kl;
    platform::TVariant (*value)();
    const char* line;
    const char* simArgs;  // a "DATE" read would change Value: no read succeeds there
};

void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedWrite : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(RefusedWrite, SendsNothing) {
    const TRefusedCase& c = GetParam();
    TDeviceRig rig(OneVariable({"w", 5, 3, c.type, c.low, c.high, c.kl}, c.family), c.simArgs);
    ASSERT_TRUE(rig.Ready());
    rig.Write(0, c.value());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(rig.Log().MainCount(c.line), 1u);
    EXPECT_EQ(rig.RequestsTo(5, true), 0u);
    EXPECT_EQ(rig.Log().MainCount("Chyba pri zapisu promene do Dacto : Dev.w"), 0u);
    platform::TVariant value = rig.Value(0), lastGood = rig.LastGood(0);
    EXPECT_EQ(VarCmp(const_cast<VARIANT*>(&value.get()), const_cast<VARIANT*>(&lastGood.get()), 0, 0),
              static_cast<HRESULT>(VARCMP_EQ));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWrite,
    ::testing::Values(TRefusedCase{"DeltaTime", kDelta, "0", "9", 1, true, [] { return platform::TVariant::I4(5); },
                                   "Zapis nelze odeslat, typ promene nema prevod hodnoty : Dev.w", ""},
                      TRefusedCase{"Date", kDate, "", "", 2, false,
                                   [] { return platform::TVariant::Bstr(L"1.1.2000"); },
                                   "Zapis nelze odeslat, typ promene nema prevod hodnoty : Dev.w", "--fault noack"},
                      TRefusedCase{"RealBeyondTheDeviceFloat", kReal, "-1e40", "1e40", 1, true,
                                   [] { return platform::TVariant::R8(1e39); },
                                   "Zapis hodnoty: Hodnotu nelze zapsat u promene : Dev.w", ""},
                      TRefusedCase{"NegativeTime", kTime, "-1:00", "23:59", 1, true,
                                   [] { return platform::TVariant::I4(-5); },
                                   "Zapis hodnoty: Hodnotu nelze zapsat u promene : Dev.w", ""}),
    [](const ::testing::TestParamInfo<TRefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge
