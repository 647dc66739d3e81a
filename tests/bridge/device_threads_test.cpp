// The device threads end to end: a real device list, real ports and the controller simulator. What the
// simulator heard is checked for order and content, never the time anything took.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>

#include "bridge/core/link_frame.h"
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

double Number(const platform::TVariant& v) {
    VARIANT r;
    VariantInit(&r);
    if (FAILED(VariantChangeType(&r, const_cast<VARIANT*>(&v.get()), 0, VT_R8))) return -1e300;
    return V_R8(&r);
}

std::vector<uint16_t> ReadAddresses(TDeviceRig& rig) {
    std::vector<uint16_t> order;
    for (const THeard& h : rig.Heard())
        if (h.Kind == 'Q' && !h.IsWrite()) order.push_back(h.Address());
    return order;
}

// every wanted line appears in lines after the one before it
testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) {
            testing::AssertionResult failure = testing::AssertionFailure();
            failure << "\"" << w << "\" does not follow the lines before it in:";
            for (const std::string& line : lines) failure << "\n  " << line;
            return failure;
        }
        ++at;
    }
    return testing::AssertionSuccess();
}

TDeviceSetup OneVariable(TVariableSetup v, int family = 1) {
    TDeviceSetup setup;
    setup.Family = family;
    setup.Vars = {std::move(v)};
    return setup;
}

TEST(Reader, PollsByPriorityInFourPasses) {
    TDeviceSetup setup;
    setup.Vars = {{"p1", 1, 1}, {"p2", 2, 2}, {"p3", 3, 3}};
    TDeviceRig rig(setup, "--var 1=0001 --var 2=0002 --var 3=0003");
    ASSERT_TRUE(rig.Ready());
    std::vector<uint16_t> order;
    ASSERT_TRUE(rig.PumpUntil([&] {
        order = ReadAddresses(rig);
        return order.size() >= 14;
    }));
    order.resize(14);
    EXPECT_EQ(order, (std::vector<uint16_t>{1, 2, 3, 1, 1, 2, 1, 1, 2, 3, 1, 1, 2, 1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.Valid(i)) << i;
        EXPECT_EQ(Number(rig.Value(i)), i + 1) << i;
    }
    // every answer is acknowledged before the next request, whose sequence byte is the next one
    const std::vector<THeard>& heard = rig.Heard();
    for (size_t i = 0; i + 2 < heard.size() && i < 26; i += 2) {
        ASSERT_EQ(heard[i].Kind, 'Q') << i;
        ASSERT_EQ(heard[i + 1].Kind, 'A') << i;
        EXPECT_EQ(heard[i + 2].Sequence(), core::NextSequence(heard[i].Sequence())) << i;
    }
    EXPECT_EQ(heard.front().Sequence(), 0xB2);
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_TRUE(rig.Log().Paket().empty());
}

// A failed exchange is logged, the variable turns invalid, and the reader goes straight on with the next one.
struct TFailCase {
    const char* name;
    const char* fault;
    const char* paket;  // followed by the item id
};

void PrintTo(const TFailCase& c, std::ostream* os) { *os << c.name; }

class FailedRead : public ::testing::TestWithParam<TFailCase> {};

TEST_P(FailedRead, LogsAndGoesOn) {
    TDeviceSetup setup;
    setup.Timeout = 1000;
    setup.Vars = {{"a", 1, 1}, {"b", 2, 1}};
    TDeviceRig rig(setup, std::string("--var 1=0001 --var 2=0002 --fault ") + GetParam().fault);
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return ReadAddresses(rig).size() >= 3; }));
    EXPECT_EQ(ReadAddresses(rig)[1], 2);  // b right after a
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_GE(rig.Log().PaketCount(std::string(GetParam().paket) + "Dev.a"), 1u);
    EXPECT_GE(rig.Log().PaketCount(std::string(GetParam().paket) + "Dev.b"), 1u);
    EXPECT_GE(rig.Log().MainCount("Nepodarilo se precist promenou z Dacto: Dev.a"), 1u);
    EXPECT_GE(rig.Log().MainCount("Nepodarilo se precist promenou z Dacto: Dev.b"), 1u);
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_FALSE(rig.Valid(1));
    EXPECT_EQ(Number(rig.Value(0)), 0);  // the initial value stays
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRead,
                         ::testing::Values(TFailCase{"NoAck", "noack", ">>Nepotvrzeny pozadavek pri cteni "},
                                           TFailCase{"AckWithoutAnswer", "noanswer",
                                                     ">>Zadna vracena data pri cteni: "},
                                           TFailCase{"WrongFunction", "badfunction", ">Chyba fce paketu "},
                                           TFailCase{"WrongAddress", "badaddress", ">Nesedi adresa dat "}),
                         [](const ::testing::TestParamInfo<TFailCase>& info) { return std::string(info.param.name); });

// An answer cut short after a good one: the older answer's bytes never complete it.
struct TShortCase {
    const char* name;
    const char* fault;
    const char* paket;  // followed by the item id
};

void PrintTo(const TShortCase& c, std::ostream* os) { *os << c.name; }

class ShortAnswer : public ::testing::TestWithParam<TShortCase> {};

TEST_P(ShortAnswer, IsAFailedRead) {
    TDeviceRig rig(OneVariable({"a", 1, 1}), "--var 1=0007");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));
    ASSERT_EQ(rig.Sim().Control(std::string("fault ") + GetParam().fault), "ok");
    ASSERT_TRUE(
        rig.PumpUntil([&] { return rig.Log().MainCount("Nepodarilo se precist promenou z Dacto: Dev.a") >= 2; }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_GE(rig.Log().PaketCount(std::string(GetParam().paket) + "Dev.a"), 2u);
    EXPECT_EQ(Number(rig.Value(0)), 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortAnswer,
                         ::testing::Values(TShortCase{"FunctionByteOnly", "short", ">Nesedi typ dat "},
                                           TShortCase{"NoValueBytes", "short 6", ">Nesedi velikost dat "}),
                         [](const ::testing::TestParamInfo<TShortCase>& info) { return std::string(info.param.name); });

TEST(Reader, TimeoutZeroFailsAtTheFirstSleep) {
    TDeviceSetup setup = OneVariable({"a", 1, 1});
    setup.Timeout = 0;
    TDeviceRig rig(setup, "--var 1=0001");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(
        rig.PumpUntil([&] { return rig.Log().MainCount("Nepodarilo se precist promenou z Dacto: Dev.a") >= 3; }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    // a read may still succeed now and then: when the reader thread is held up after sending for longer than the
    // controller takes to answer, both flags are set at the first look
    for (const std::string& line : rig.Log().Paket())
        EXPECT_TRUE(line == ">>Nepotvrzeny pozadavek pri cteni Dev.a" ||
                    line == ">>Zadna vracena data pri cteni: Dev.a")
            << line;
}

TEST(Reader, LimitTextThatIsNoNumberFailsOnlyItsVariable) {
    TDeviceSetup setup;
    TVariableSetup bad{"a", 1, 1};
    bad.High = "abc";
    setup.Vars = {bad, {"b", 2, 1}};
    TDeviceRig rig(setup, "--var 1=0005 --var 2=0002");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] {
        const std::vector<uint16_t> order = ReadAddresses(rig);
        return std::count(order.begin(), order.end(), 2) >= 3 && rig.Valid(1);
    }));
    EXPECT_GE(rig.Log().MainCount("Cteni z Dacto: Prekroceni mezi u promene : Dev.a"), 2u);
    EXPECT_EQ(rig.Log().MainCount("Cteni z Dacto: Prekroceni mezi u promene : Dev.b"), 0u);
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_EQ(Number(rig.Value(0)), 0);  // back to LastGood, not the 5 read
    EXPECT_EQ(Number(rig.Value(1)), 2);

    // a write with that limit is not sent either
    rig.Write(0, platform::TVariant::I4(3));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.WritersDone(); }));
    EXPECT_EQ(rig.Log().MainCount("Zapis hodnoty: Prekroceni mezi u promene : Dev.a"), 1u);
    EXPECT_EQ(rig.RequestsTo(1, true), 0u);
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_EQ(Number(rig.Value(0)), 0);
}

TEST(Reader, ValueOutsideItsLimitsGoesBackToLastGood) {
    TVariableSetup v{"a", 1, 1};
    v.High = "100";
    TDeviceRig rig(OneVariable(v), "--var 1=00C8");  // 200
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(
        rig.PumpUntil([&] { return rig.Log().MainCount("Cteni z Dacto: Prekroceni mezi u promene : Dev.a") >= 1; }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    EXPECT_GE(rig.Log().PaketCount(">Prekroceni horni meze u promene Dev.a : 200"), 1u);
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_EQ(Number(rig.Value(0)), 0);
}

// What a client reads while the reader checks a fresh value: the state before the read, never the fresh value
// with the old quality (a value outside its limits reported good, a good one reported not connected).
TEST(Reader, FreshValueIsSeenOnlyWithItsOwnValidity) {
    TVariableSetup v{"a", 1, 1};
    v.High = "100";
    TDeviceRig rig(OneVariable(v), "--var 1=0032");  // 50
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Valid(0); }));

    std::mutex seenLock;
    std::vector<std::pair<double, bool>> seen;  // value and validity at each limit line of Dev.a
    rig.Log().OnLine([&](const std::string& line) {
        if (line.rfind(">Prekroceni horni meze u promene Dev.a", 0) != 0) return;
        platform::TVariant value;
        bool valid = false;
        rig.Device().CopyValue(0, value, valid);
        std::lock_guard<std::mutex> lock(seenLock);
        seen.emplace_back(Number(value), valid);
    });
    ASSERT_EQ(rig.Sim().Control("set 1 00C8"), "ok");  // 200, above the limit
    ASSERT_TRUE(
        rig.PumpUntil([&] { return rig.Log().MainCount("Cteni z Dacto: Prekroceni mezi u promene : Dev.a") >= 2; }));
    EXPECT_TRUE(rig.StopThreadsLeavesLockFree());
    rig.Log().OnLine(nullptr);
    std::lock_guard<std::mutex> lock(seenLock);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(50.0, true));  // the first check: the good value read before
    for (const auto& s : seen) EXPECT_NE(s.first, 200) << "the value outside its limits was visible";
    EXPECT_FALSE(rig.Valid(0));
    EXPECT_EQ(Number(rig.Value(0)), 0);  // LastGood: a read never sets it
}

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
