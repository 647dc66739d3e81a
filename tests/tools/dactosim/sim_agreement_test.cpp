// The server's frame code and the simulator's own, written apart, must agree on every request and answer.
#include <gtest/gtest.h>

#include <ostream>

#include "bridge/core/link_answer.h"
#include "bridge/core/link_catchers.h"
#include "bridge/core/link_frame.h"
#include "tests/support/hex.h"
#include "tools/dactosim/sim_controller.h"

using namespace bridge::core;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Plays requests built by the server's code against the simulator in one process, with no port,
// thread or wait. Exchange frames a payload, lets the simulator read and handle it, and feeds the
// reply to the server's two catchers, leaving the outcome in a TExchange. AnswerPassesTheChecks
// expects each command's answer to pass every check and give the right value bytes.
// EachFaultIsSeenAsTheDeviceExpects sets one fault at a time and states how far the answer gets.
struct TExchange {
    bool acked = false;
    // Counted rather than flagged, so that a second answer to one request would show.
    int answers = 0;
    // Unpacking gave some bytes; CheckAnswer may still refuse them.
    bool accepted = false;
    size_t length = 0;  // of the answer taken
    uint8_t response[kResponseSize] = {};
};

// One request through the simulator's reader and controller, its reply through the device's catchers.
TExchange Exchange(dactosim::TController& sim, const TBytes& payload, uint8_t station) {
    // The reader gets the frame byte by byte, as from a line. If it never reports a frame, the
    // reply stays empty and the result keeps its defaults: no acknowledgement, no answer.
    const TBytes frame = BuildFrame(payload.data(), payload.size());
    dactosim::TFrameReader reader;
    std::vector<dactosim::TOutput> reply;
    for (uint8_t b : frame)
        if (reader.Put(b) == dactosim::TFrameReader::TEvent::Frame) reply = sim.Handle(reader.Payload());

    TExchange x;
    platform::core::TCatcherHub hub;
    platform::core::TCatcherState ack(AckCatcherSettings());
    platform::core::TCatcherState response(ResponseCatcherSettings());
    hub.Attach(ack);
    hub.Attach(response);
    // Both are armed before the first byte is fed, as the acknowledgement and the answer come out
    // of the same reply.
    hub.Arm(ack);
    hub.Arm(response);
    // Only the bytes of each output count here; its delay and its drop flag are ignored. A split
    // answer therefore tests joining the pieces, not timing.
    for (const dactosim::TOutput& o : reply)
        hub.Feed(o.Bytes.data(), o.Bytes.size(), [&](platform::core::TCatcherState& c, const TBytes& p) {
            // One callback serves both catchers, so the address tells which of them has caught
            // something.
            if (&c == &ack) {
                x.acked = true;
                return;
            }
            ++x.answers;
            // The answer is held against the request's own second payload byte and the station
            // asked; a length of 0 means it was refused.
            x.length = UnpackAnswer(p.data(), p.size(), payload[1], station, x.response);
            x.accepted = x.length > 0;
        });
    return x;
}

struct TAgreementCase {
    const char* name;
    int32_t command;
    bool write;
    uint16_t address;
    // Length of the value alone, without the type bytes that commands 9 and 19 put before it.
    int32_t size;
    const char* value;  // written, or preset for a read
    uint8_t function;   // of the answer
    const char* valueBytes;
};

// Makes gtest name the case in a failure message instead of dumping the struct's bytes.
void PrintTo(const TAgreementCase& c, std::ostream* os) { *os << c.name; }

class SimAgreement : public ::testing::TestWithParam<TAgreementCase> {};

TEST_P(SimAgreement, AnswerPassesTheChecks) {
    const TAgreementCase& c = GetParam();
    dactosim::TController sim;
    // station 16 is doubled on the wire both ways; a write answer would then hold 10 10 03, which the answer catcher
    // takes for the frame's end (it knows nothing of doubling), so writes go to station 1
    const uint8_t station = c.write ? 1 : 16;
    const TBytes value = Bytes(c.value);
    // Zeros follow the value, and the write builders get the whole area with its size; a case's
    // value must fit in 128 bytes.
    uint8_t area[128] = {};
    std::copy(value.begin(), value.end(), area);
    // the memory holds the value field: for commands 9 and 19 the item without its type bytes
    const size_t typeBytes = c.command == 9 ? 1 : c.command == 19 ? 2 : 0;
    // For read9, "00 01 2C 00 00" loses its first byte, so 01 2C 00 00 is stored at address 5. A
    // write case starts with nothing stored.
    if (!c.write) sim.Set(c.address, TBytes(value.begin() + static_cast<long>(typeBytes), value.end()));
    const uint8_t seq = 0xB2;
    const uint16_t size = static_cast<uint16_t>(c.size);
    TBytes payload;
    switch (c.command) {
    case 7:
        payload = c.write ? WriteKL1Payload(seq, station, c.address, size, area, sizeof area)
                          : ReadKL1Payload(seq, station, c.address, size);
        break;
    case 17:
        payload = c.write ? WriteKL2Payload(seq, station, c.address, size, area, sizeof area)
                          : ReadKL2Payload(seq, station, c.address, size);
        break;
    // Commands 9 and 19 are given 1 where 7 and 17 are given the size in bytes.
    case 9:
        payload = c.write ? WritePA1Payload(seq, station, c.address, 1, area, sizeof area)
                          : ReadPA1Payload(seq, station, c.address, 1);
        break;
    default:
        payload = c.write ? WritePA2Payload(seq, station, c.address, 1, area, sizeof area)
                          : ReadPA2Payload(seq, station, c.address, 1);
        break;
    }
    const TExchange x = Exchange(sim, payload, station);
    // These stop the test at the first failure, since the response means nothing unless exactly
    // one answer was unpacked.
    ASSERT_TRUE(x.acked);
    ASSERT_EQ(x.answers, 1);
    ASSERT_TRUE(x.accepted);
    EXPECT_EQ(x.response[0], c.function);
    uint8_t valueBytes[kValueBytesSize] = {};
    ASSERT_EQ(CheckAnswer(x.response, x.length, c.command, c.address, c.size, valueBytes), TAnswerFault::None);
    // Just the first Size bytes are compared: read9 expects 01 2C, not the zeros stored after it.
    EXPECT_EQ(Hex(TBytes(valueBytes, valueBytes + c.size)), Hex(Bytes(c.valueBytes)));
    EXPECT_EQ(sim.Stats().Requests, 1u);
}

// The second row has 10 in station, address and value alike, so doubling is tried in the request
// and in the answer.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimAgreement,
    ::testing::Values(TAgreementCase{"read7", 7, false, 100, 2, "12 34", 0x01, "12 34"},
                      TAgreementCase{"read7At1003", 7, false, 0x1010, 2, "10 10", 0x01, "10 10"},
                      TAgreementCase{"write7", 7, true, 100, 1, "7F", 0x03, "7F"},
                      TAgreementCase{"read17", 17, false, 0x200, 4, "3F 80 00 00", 0x01, "3F 80 00 00"},
                      TAgreementCase{"write17", 17, true, 0x200, 4, "C0 00 10 00", 0x03, "C0 00 10 00"},
                      TAgreementCase{"read9", 9, false, 5, 2, "00 01 2C 00 00", 0x01, "01 2C"},
                      TAgreementCase{"write9Time", 9, true, 5, 2, "02 01 2C 00 00", 0x03, "01 2C"},
                      TAgreementCase{"read19", 19, false, 0x300, 4, "01 00 3F 80 00 00", 0x01, "3F 80 00 00"},
                      TAgreementCase{"write19Real", 19, true, 0x300, 4, "01 00 3F 80 00 00", 0x03, "3F 80 00 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three depths of failure: no acknowledgement, an answer that does not unpack, and one that
// unpacks but fails CheckAnswer. In rows with accepted false the last field is not looked at.
struct TFaultCase {
    const char* fault;
    bool acked, accepted;
    TAnswerFault check;  // when accepted
};

TEST(SimFaults, EachFaultIsSeenAsTheDeviceExpects) {
    const TFaultCase cases[] = {
        {"none", true, true, TAnswerFault::None},           {"badcheck", true, false, TAnswerFault::None},
        {"badstation", true, false, TAnswerFault::None},    {"badseq", true, false, TAnswerFault::None},
        {"badcommand", true, true, TAnswerFault::DataType}, {"badaddress", true, true, TAnswerFault::Address},
        {"badsize", true, true, TAnswerFault::Size},        {"noack", false, false, TAnswerFault::None},
        {"garbage", true, true, TAnswerFault::None},        {"split", true, true, TAnswerFault::None},
        {"short", true, true, TAnswerFault::DataType},
    };
    for (const TFaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new controller for each row, so no fault or count is carried into the next.
        dactosim::TController sim;
        sim.Set(100, Bytes("12 34"));
        // The name is looked up and dereferenced at once, so every name in the table must be one
        // that FaultByName knows.
        sim.SetFault(*dactosim::FaultByName(c.fault), 0, false);
        const TExchange x = Exchange(sim, ReadKL1Payload(0xB2, 1, 100, 2), 1);
        EXPECT_EQ(x.acked, c.acked);
        EXPECT_EQ(x.accepted, c.accepted);
        uint8_t v[kValueBytesSize] = {};
        if (x.accepted) {
            EXPECT_EQ(CheckAnswer(x.response, x.length, 7, 100, 2, v), c.check);
        }
    }
}

}  // namespace
