// The rules of the device threads that need no port: the answer wait, the pass cycle, the write area.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/core/answer_wait.h"
#include "bridge/core/link_frame.h"
#include "bridge/core/poll_schedule.h"
#include "bridge/core/value_format.h"
#include "bridge/core/write_area.h"

namespace bridge {
namespace {

// A controller that sets the flags after a number of sleeps (-1: never).
struct TWaitCase {
    const char* name;
    // In milliseconds; zero and negative values are valid input and still allow one sleep.
    int32_t timeout;
    int ackAfter;
    int answerAfter;
    TAnswerWait result;
    int sleeps;
};

class AnswerWait : public ::testing::TestWithParam<TWaitCase> {};

// Time is simulated: the sleep callback only counts, so the test runs at once and the outcome
// depends on the number of sleeps alone.
TEST_P(AnswerWait, CountsOnlyTheSleeps) {
    const TWaitCase& c = GetParam();
    int sleeps = 0;
    // Builds a flag that turns true once n sleeps have been counted. Both lambdas hold sleeps by
    // reference, so a flag sees each sleep as it happens; n is copied because the parameter is
    // gone when the flag is called.
    auto after = [&sleeps](int n) { return [&sleeps, n] { return n >= 0 && sleeps >= n; }; };
    const TAnswerWait r = WaitForAnswer(after(c.ackAfter), after(c.answerAfter), c.timeout, [&sleeps](int32_t ms) {
        EXPECT_EQ(ms, 50);
        ++sleeps;
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(sleeps, c.sleeps);
}

// The wait gives up once the elapsed time exceeds the timeout, without looking at the flags again.
// With 1000 ms, 20 sleeps make exactly 1000 and the flags are still read, so an answer then
// counts. The 21st sleep makes 1050 and an answer arriving with it is too late. TimeoutZero shows
// the same at the first sleep: 50 exceeds 0, so an acknowledgement set by that sleep is still
// reported as NoAck.
INSTANTIATE_TEST_SUITE_P(Cases, AnswerWait,
                         ::testing::Values(
                             // flags already set are seen before any sleep
                             TWaitCase{"AtOnce", 1000, 0, 0, TAnswerWait::Answered, 0},
                             TWaitCase{"AfterOneSleep", 1000, 1, 1, TAnswerWait::Answered, 1},
                             // 1000 ms: elapsed 1050 at the 21st sleep
                             TWaitCase{"NoAck", 1000, -1, -1, TAnswerWait::NoAck, 21},
                             TWaitCase{"AckAt600NoAnswer", 1000, 12, -1, TAnswerWait::NoAnswer, 21},
                             TWaitCase{"AnswerAtTheLastSleep", 1000, 12, 20, TAnswerWait::Answered, 20},
                             TWaitCase{"AnswerOneSleepTooLate", 1000, 12, 21, TAnswerWait::NoAnswer, 21},
                             // below 50 ms: the first sleep is the last
                             TWaitCase{"TimeoutZero", 0, 1, 1, TAnswerWait::NoAck, 1},
                             TWaitCase{"Timeout49Acked", 49, 0, 1, TAnswerWait::NoAnswer, 1},
                             TWaitCase{"TimeoutZeroFlagsSet", 0, 0, 0, TAnswerWait::Answered, 0},
                             TWaitCase{"NegativeTimeout", -5, -1, -1, TAnswerWait::NoAck, 1}),
                         [](const ::testing::TestParamInfo<TWaitCase>& info) { return std::string(info.param.name); });

// One cycle of four passes over variables of priority 1, 2 and 3, in list order.
TEST(PollSchedule, OneCycleReadsInTheOrderOfThePasses) {
    const std::vector<int32_t> priorities = {1, 2, 3};
    std::vector<int32_t> order;
    // Zero stands before the first pass; NextPass turns it into the pass that reads all three
    // priorities.
    int pass = 0;
    // Two cycles, so that the step from the last pass back to the first is covered as well.
    for (int i = 0; i < 2 * kPassesPerCycle; ++i) {
        pass = NextPass(pass);
        for (int32_t p : priorities)
            if (PolledInPass(pass, p)) order.push_back(p);
    }
    // By pass: 1 2 3, then 1, then 1 2, then 1.
    const std::vector<int32_t> cycle = {1, 2, 3, 1, 1, 2, 1};
    std::vector<int32_t> twice = cycle;
    twice.insert(twice.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(order, twice);
}

TEST(PollSchedule, PollsPerCycleByPriority) {
    // Priorities outside 1 to 3 are not refused: 0 and -7 are polled as often as 2, and 99 as
    // often as 3.
    struct {
        int32_t priority;
        int polls;
    } const rows[] = {{1, 4}, {2, 2}, {0, 2}, {-7, 2}, {3, 1}, {99, 1}};
    for (const auto& row : rows) {
        int polls = 0;
        for (int pass = 1; pass <= kPassesPerCycle; ++pass) polls += PolledInPass(pass, row.priority) ? 1 : 0;
        EXPECT_EQ(polls, row.polls) << "priority " << row.priority;
    }
}

// Makes an encoded value for the cases below. The status must be set, since BuildWriteArea throws
// for a value marked NoEncoding. The list must fit the Bytes array, as the loop does not check its
// length.
TWriteBytes Bytes(std::initializer_list<uint8_t> b) {
    TWriteBytes w;
    w.Status = TWriteStatus::Encoded;
    for (uint8_t x : b) w.Bytes[size_t(w.Count++)] = x;
    return w;
}

struct TAreaCase {
    const char* name;
    int32_t deviceType;
    int32_t command;
    TWriteBytes bytes;
    std::vector<uint8_t> head;  // the first bytes of the area; the rest must be 00
};

class WriteArea : public ::testing::TestWithParam<TAreaCase> {};

TEST_P(WriteArea, PlacesTheValueAsTheRequestWantsIt) {
    const TAreaCase& c = GetParam();
    const TWriteArea area = BuildWriteArea(c.bytes, c.deviceType, c.command);
    for (size_t i = 0; i < area.size(); ++i) {
        // Past the end of head a zero is expected, so stray bytes after the value fail the test
        // too.
        const uint8_t want = i < c.head.size() ? c.head[i] : 0;
        EXPECT_EQ(area[i], want) << "byte " << i;
    }
}

// The command decides what precedes the value. Commands 7 and 17 put it at the start, 9 puts the
// type byte first, and 19 puts the type byte and a 00 first. A time of 03 1B thus becomes 02 03 1B
// for command 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteArea,
    ::testing::Values(TAreaCase{"Step1Cmd7", 0, 7, Bytes({0x2C}), {0x2C}},
                      TAreaCase{"Step2Cmd17", 0, 17, Bytes({0x11, 0x70}), {0x11, 0x70}},
                      TAreaCase{"RealCmd7", 1, 7, Bytes({0x01, 0x40, 0, 0}), {0x01, 0x40}},
                      TAreaCase{"TimeCmd7", 2, 7, Bytes({0x03, 0x1B}), {0x03, 0x1B}},
                      TAreaCase{"Step1Cmd9", 0, 9, Bytes({0xFF}), {0x00, 0xFF}},
                      TAreaCase{"RealCmd9", 1, 9, Bytes({0x01, 0x40, 0, 0}), {0x01, 0x01, 0x40}},
                      TAreaCase{"TimeCmd9", 2, 9, Bytes({0x03, 0x1B}), {0x02, 0x03, 0x1B}},
                      TAreaCase{"Step2Cmd19", 0, 19, Bytes({0x12, 0x34}), {0x00, 0x00, 0x12, 0x34}},
                      TAreaCase{"RealCmd19", 1, 19, Bytes({0x3F, 0x80, 0, 0}), {0x01, 0x00, 0x3F, 0x80}},
                      TAreaCase{"TimeCmd19", 2, 19, Bytes({0x05, 0x9F}), {0x02, 0x00, 0x05, 0x9F}}),
    [](const ::testing::TestParamInfo<TAreaCase>& info) { return std::string(info.param.name); });

// The command-19 write of 1.0 to a "REAL" at 0x0200, station 1, sequence B3, as it goes on the wire.
TEST(WriteArea, MakesTheKnownRealWriteFrame) {
    const TWriteArea area = BuildWriteArea(Bytes({0x3F, 0x80, 0x00, 0x00}), 1, 19);
    // The whole area is offered, but one item takes only its first six bytes: 01 00 3F 80 00 00.
    const core::TBytes payload = core::WritePA2Payload(0xB3, 1, 0x0200, 1, area.data(), area.size());
    const core::TBytes frame = core::BuildFrame(payload.data(), payload.size());
    // The payload's leading 10 appears twice here but counts once in the check byte: the hex sum
    // with the closing 10 03 is 1AF, and AF inverted is 50.
    const core::TBytes want = {0x10, 0x02, 0x10, 0x10, 0xB3, 0x01, 0x02, 0x13, 0x00, 0x01, 0x02,
                               0x00, 0x01, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x10, 0x03, 0x50};
    EXPECT_EQ(frame, want);
}

// A value without an encoding must raise an exception; an area filled with zeros would look like a
// real value to the write functions.
TEST(WriteArea, RefusesBytesThatAreNotEncoded) {
    TWriteBytes none;
    none.Status = TWriteStatus::NoEncoding;
    EXPECT_THROW(BuildWriteArea(none, 3, 7), std::invalid_argument);
}

}  // namespace
}  // namespace bridge
