// The reader end to end against the controller simulator: its passes by priority, failed and short answers, and
// the limit checks of what it read. What the simulator heard is checked for order, never the time anything took.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core/link_frame.h"
#include "tests/bridge/device_rig.h"

namespace bridge {
namespace {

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

}  // namespace
}  // namespace bridge
