// The device's two catchers on one port, fed what a controller sends in chunks and byte by byte.
#include "bridge/core/link_catchers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "platform/ports/core/packet_catcher_core.h"
#include "tests/support/hex.h"

using platform::core::TCatcherHub;
using platform::core::TCatcherState;
using platform::core::TPacket;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// A complete read answer of 17 bytes: the start 10 02 10 10, the body, the end 10 03 and one check
// byte, 75. Whatever byte follows 10 03 is delivered with the frame.
const char* const kAnswer = "10 02 10 10 B2 01 01 07 00 64 00 02 12 34 10 03 75";

// The two catchers of a device on one port, driven by a small script:
// "+A" "+R" arm, "-A" "-R" disarm, "tN" N ticks, anything else a chunk of bytes in hex; steps separated by "|".
class TDeviceCatchers {
public:
    TDeviceCatchers() : ack_(bridge::core::AckCatcherSettings()), response_(bridge::core::ResponseCatcherSettings()) {
        // The hub hands these same objects back to the delivery callback, which tells them apart
        // by address, so an instance of this class must not be copied or moved.
        hub_.Attach(ack_);
        hub_.Attach(response_);
    }

    // Time passes only through tN, so limits are hit exactly: t199 is 199 calls of Tick with no
    // real waiting. As t is no hex digit, a chunk of bytes can't be mistaken for ticks.
    void Run(const std::string& script, bool singleBytes) {
        std::stringstream steps(script);
        std::string step;
        while (std::getline(steps, step, '|')) {
            const std::string s = Trim(step);
            if (s == "+A")
                hub_.Arm(ack_);
            else if (s == "+R")
                hub_.Arm(response_);
            else if (s == "-A")
                hub_.Disarm(ack_);
            else if (s == "-R")
                hub_.Disarm(response_);
            else if (!s.empty() && s[0] == 't')
                for (int i = std::stoi(s.substr(1)); i > 0; --i) hub_.Tick();
            else
                Feed(Bytes(s), singleBytes);
        }
    }

    void Feed(const TPacket& bytes, bool singleBytes) {
        // Joins the deliveries into one string, so a single comparison checks which catcher got
        // what and in which order. A packet delivered empty leaves its bare label, as in "A: /
        // R:10 02".
        auto deliver = [this](TCatcherState& c, const TPacket& p) {
            if (!caught_.empty()) caught_ += " / ";
            caught_ += (&c == &ack_ ? "A:" : "R:") + Hex(p);
            if (&c == &ack_) hub_.Disarm(ack_);  // as the device's handler does
        };
        if (!singleBytes) {
            hub_.Feed(bytes.data(), bytes.size(), deliver);
            return;
        }
        // One call per byte makes the hub carry partial matches over: a 10 in one call and the 02
        // in the next must still count as the beginning of a frame.
        for (uint8_t b : bytes) hub_.Feed(&b, 1, deliver);
    }

    std::string Caught() const { return caught_; }
    // Read from the catchers themselves, so a time-out shows here although it delivers nothing.
    std::string States() const {
        return std::string("A=") + (ack_.Enabled() ? "on" : "off") + " R=" + (response_.Enabled() ? "on" : "off");
    }

private:
    // A blank step has no first non-space; the test on b keeps npos out of the length. For " +A "
    // b is 1 and e is 2, which gives two characters.
    static std::string Trim(const std::string& s) {
        const auto b = s.find_first_not_of(' ');
        const auto e = s.find_last_not_of(' ');
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }

    TCatcherHub hub_;
    TCatcherState ack_;
    TCatcherState response_;
    std::string caught_;
};

// One script with the deliveries and the final switch positions it must lead to, whichever way its
// bytes are handed over.
struct TCatcherCase {
    const char* name;
    std::string script;
    std::string caught;
    const char* states;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failing case would be printed as raw bytes.
void PrintTo(const TCatcherCase& c, std::ostream* os) { *os << c.name; }

class CatcherTest : public ::testing::TestWithParam<TCatcherCase> {};

// Each chunk goes to the hub in one call, so a single call may hold the ack and the answer, or two
// whole frames.
TEST_P(CatcherTest, InChunks) {
    TDeviceCatchers d;
    d.Run(GetParam().script, false);
    EXPECT_EQ(d.Caught(), GetParam().caught);
    EXPECT_EQ(d.States(), GetParam().states);
}

// The expectations are the same as in chunks: where the stream is cut must change neither the
// packets nor the states.
TEST_P(CatcherTest, InSingleBytes) {
    TDeviceCatchers d;
    d.Run(GetParam().script, true);
    EXPECT_EQ(d.Caught(), GetParam().caught);
    EXPECT_EQ(d.States(), GetParam().states);
}

// A std::string because the scripts below join it to literals with +.
const std::string A = kAnswer;

// The ack catcher takes four bytes and gives up 50 ticks after arming; arming it again does not
// restart that clock, so t30 and t20 add up to a time-out. The response catcher's 200 ticks count
// from its start bytes: t500 before them does no harm, t199 after them passes and t200 switches it
// off. After the four start bytes the first 10 03 ends the frame, even where that 10 is the second
// of a doubled pair. Arming the ack catcher discards what the response catcher had matched so far.
INSTANTIATE_TEST_SUITE_P(
    Streams, CatcherTest,
    ::testing::Values(
        TCatcherCase{"ackTakesFirstFourBytes", "+A | 01 02 03 04 05", "A:01 02 03 04", "A=off R=off"},
        TCatcherCase{"ackThenAnswer", "+A | +R | 10 06 0D 0A " + A, "A: / R:" + A, "A=off R=on"},
        TCatcherCase{"answerArmedFirst", "+R | +A | 10 06 0D 0A " + A, "A: / R:" + A, "A=off R=on"},
        TCatcherCase{"ackInPieces", "+A | +R | 10 | 06 0D | 0A 10 02 | 10 10 B2 01 01 07 00 64 00 02 12 34 10 | 03 75",
                     "A: / R:" + A, "A=off R=on"},
        TCatcherCase{"answerWithoutAckFeedsTheAck", "+A | +R | " + A, "A:10 02 10 10", "A=off R=on"},
        TCatcherCase{"garbageAndBrokenStart", "+R | 55 10 02 10 02 10 10 B2 01 01 10 03 28",
                     "R:10 02 10 10 B2 01 01 10 03 28", "A=off R=on"},
        TCatcherCase{"runOf10s", "+R | 10 10 10 02 10 10 10 03 01", "R:10 02 10 10 10 03 01", "A=off R=on"},
        TCatcherCase{"endSearchedAfterStartBytes", "+R | 10 02 10 10 03 10 03 55", "R:10 02 10 10 03 10 03 55",
                     "A=off R=on"},
        TCatcherCase{"checkByte10", "+R | 10 02 10 10 B2 01 00 07 00 10 10 00 02 10 03 10 10",
                     "R:10 02 10 10 B2 01 00 07 00 10 10 00 02 10 03 10", "A=off R=on"},
        TCatcherCase{"lone10Then03CutsTheFrame", "+R | 10 02 10 10 B2 01 01 07 10 03 00 02",
                     "R:10 02 10 10 B2 01 01 07 10 03 00", "A=off R=on"},
        // station 16 doubled, then the write answer's function byte 03: taken for the end of the frame
        TCatcherCase{"station16WriteAnswerIsCut", "+R | 10 02 10 10 B2 10 10 03 07 00 64 00 01 7F 10 03 2C",
                     "R:10 02 10 10 B2 10 10 03 07", "A=off R=on"},
        TCatcherCase{"framesBackToBack", "+R | " + A + " " + A, "R:" + A + " / R:" + A, "A=off R=on"},
        TCatcherCase{"garbageBetweenFrames", "+R | 00 10 02 55 " + A + " 10 03 FF 10 02 " + A, "R:" + A + " / R:" + A,
                     "A=off R=on"},
        // the start bytes may take the 10 of the frame that follows: that frame is lost (and fails its check)
        TCatcherCase{"partialStartSwallowsTheFrame", "+R | 10 02 10 " + A, "R:10 02 10 " + A, "A=off R=on"},
        TCatcherCase{"disarmedSeesNothing", A + " | +R | 10 02 10 10 B2 01 01 10 03 28",
                     "R:10 02 10 10 B2 01 01 10 03 28", "A=off R=on"},
        TCatcherCase{"startBeforeArmingIsNotRemembered", "10 02 10 | +R | 10 B2 01 01 10 03 28 | " + A, "R:" + A,
                     "A=off R=on"},
        TCatcherCase{"disarmDropsThePacket", "+R | 10 02 10 10 B2 | -R | +R | 01 10 03 00 | " + A, "R:" + A,
                     "A=off R=on"},
        TCatcherCase{"responseTimesOut", "+R | 10 02 10 10 B2 | t200 | 01 01 10 03 28 | " + A, "", "A=off R=off"},
        TCatcherCase{"responseJustInTime", "+R | 10 02 10 10 B2 | t199 | 01 01 10 03 28",
                     "R:10 02 10 10 B2 01 01 10 03 28", "A=off R=on"},
        TCatcherCase{"responseClockStartsAtStartBytes", "+R | t500 | " + A, "R:" + A, "A=off R=on"},
        TCatcherCase{"ackTimesOutAndLetsTheAnswerThrough", "+A | +R | t50 | " + A, "R:" + A, "A=off R=on"},
        TCatcherCase{"ackJustInTime", "+A | t49 | 10 06 0D 0A", "A:", "A=off R=off"},
        TCatcherCase{"armingArmedAckChangesNothing", "+A | 01 02 | +A | 03 04", "A:01 02 03 04", "A=off R=off"},
        TCatcherCase{"armingArmedAckKeepsItsClock", "+A | t30 | +A | t20 | 01 02 03 04", "", "A=off R=off"},
        TCatcherCase{"ackArmingRestartsTheSearch", "+R | 10 02 10 | +A | 10 06 0D 0A 10 B2 01 01 10 03 28",
                     "A:", "A=off R=on"},
        TCatcherCase{"ackArmingDropsAPacketInProgress", "+R | 10 02 10 10 B2 | +A | 10 06 0D 0A 01 01 10 03 28 | " + A,
                     "A: / R:" + A, "A=off R=on"},
        TCatcherCase{"lateAnswerThenNewTransaction", "+R | 10 02 10 10 B1 01 01 10 03 29 | +A | +R | 10 06 0D 0A " + A,
                     "R:10 02 10 10 B1 01 01 10 03 29 / A: / R:" + A, "A=off R=on"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a limit on length, the start bytes and the zeros would swallow the answer and come out
// as one frame of 5021 bytes.
TEST(Catcher, EndlessPacketIsDroppedAndTheSearchGoesOn) {
    TDeviceCatchers d;
    d.Run("+R | 10 02 10 10", false);
    // Zeros hold neither the end 10 03 nor a new start, so nothing but its length can stop this
    // packet.
    d.Feed(TPacket(5000, 0x00), false);
    // No new +R comes before the answer, so catching it also shows that the drop left the catcher
    // armed.
    d.Run(A, false);
    EXPECT_EQ(d.Caught(), "R:" + A);
}

TEST(Catcher, HandlerMayArmOtherCatchers) {
    TCatcherHub hub;
    TCatcherState ack(bridge::core::AckCatcherSettings());
    TCatcherState response(bridge::core::ResponseCatcherSettings());
    hub.Attach(ack);
    hub.Attach(response);
    // Only this one is armed at first; an armed ack catcher would take 10 02 10 10 off the front
    // of the frame.
    hub.Arm(response);
    std::string caught;
    const TPacket bytes = Bytes(A + " 01 02 03 04");
    // All 21 bytes go in through one call: the first 17 form the frame, and the hub must take
    // notice of the newly armed catcher before it deals with the last four.
    hub.Feed(bytes.data(), bytes.size(), [&](TCatcherState& c, const TPacket& p) {
        caught += (&c == &ack ? "A:" : "R:") + Hex(p) + ";";
        if (&c == &response) hub.Arm(ack);  // the bytes after the frame go to the freshly armed catcher
    });
    EXPECT_EQ(caught, "R:" + A + ";A:01 02 03 04;");
}

// No hub takes part here: arming alone just turns the catcher's own switch.
TEST(Catcher, AloneCatcherOnlyKeepsItsState) {
    TCatcherState ack(bridge::core::AckCatcherSettings());
    ack.ArmAlone();
    EXPECT_TRUE(ack.Enabled());
    ack.DisarmAlone();
    EXPECT_FALSE(ack.Enabled());
}

}  // namespace
