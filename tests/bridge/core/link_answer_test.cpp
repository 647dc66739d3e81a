/*
 * Checks the two steps that turn a caught packet into a variable's bytes. UnpackAnswer strips the
 * framing and the doubled 10 bytes, tests check byte, station and sequence, and returns the length
 * from the function byte on, or 0. CheckAnswer then compares that response with the variable's
 * command, address and size and copies the value. The final test starts earlier, from BuildFrame
 * and the catcher. Byte texts are hexadecimal.
 */
#include "bridge/core/link_answer.h"

#include <gtest/gtest.h>

#include <ostream>

#include "bridge/core/link_catchers.h"
#include "bridge/core/link_frame.h"
#include "tests/support/hex.h"

using namespace bridge::core;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

TBytes Head(const uint8_t (&r)[kResponseSize], size_t n) { return TBytes(r, r + n); }

struct TUnpackCase {
    const char* name;
    const char* packet;
    int32_t sequence;
    uint8_t station;
    bool accepted;
    const char* responseHead;  // when accepted
};

void PrintTo(const TUnpackCase& c, std::ostream* os) { *os << c.name; }

class UnpackTest : public ::testing::TestWithParam<TUnpackCase> {};

TEST_P(UnpackTest, AcceptsOrDrops) {
    const TUnpackCase& c = GetParam();
    uint8_t r[kResponseSize];
    // 0xEE marks bytes that were not written: a dropped packet must leave the whole buffer as it
    // was, and an accepted one the bytes after its answer.
    std::fill(r, r + kResponseSize, 0xEE);
    const TBytes packet = Bytes(c.packet);
    const size_t length = UnpackAnswer(packet.data(), packet.size(), c.sequence, c.station, r);
    EXPECT_EQ(length > 0, c.accepted);
    if (c.accepted) {
        const TBytes head = Bytes(c.responseHead);
        EXPECT_EQ(length, head.size());
        EXPECT_EQ(Hex(Head(r, head.size())), Hex(head));
        for (size_t i = head.size(); i < kResponseSize; ++i) EXPECT_EQ(r[i], 0xEE) << "kept byte " << i;
    } else {
        for (uint8_t b : r) EXPECT_EQ(b, 0xEE);
    }
}

// The check byte is FF less the low byte of the sum from after 10 02 through the closing 10 03,
// with a doubled 10 counted once. In the first row 10 B2 01 01 07 00 64 00 02 12 34 10 03 add up
// to 18A, and FF - 8A = 75. The badStation row carries a matching 74, so it is dropped for its
// station alone. The shortest answer accepted is a lone function byte.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnpackTest,
    ::testing::Values(
        TUnpackCase{"good", "10 02 10 10 B2 01 01 07 00 64 00 02 12 34 10 03 75", 0xB2, 1, true,
                    "01 07 00 64 00 02 12 34"},
        TUnpackCase{"badCheck", "10 02 10 10 B2 01 01 07 00 64 00 02 12 34 10 03 74", 0xB2, 1, false, ""},
        TUnpackCase{"badStation", "10 02 10 10 B2 02 01 07 00 64 00 02 12 34 10 03 74", 0xB2, 1, false, ""},
        TUnpackCase{"oldSequence", "10 02 10 10 B2 01 01 07 00 64 00 02 12 34 10 03 75", 0xB3, 1, false, ""},
        TUnpackCase{"station16Doubled", "10 02 10 10 B2 10 10 01 07 00 64 00 02 12 34 10 03 66", 0xB2, 16, true,
                    "01 07 00 64 00 02 12 34"},
        TUnpackCase{"valueByte10", "10 02 10 10 B2 01 01 07 00 64 00 02 10 10 34 10 03 77", 0xB2, 1, true,
                    "01 07 00 64 00 02 10 34"},
        TUnpackCase{"shortestAccepted", "10 02 10 10 B2 01 01 10 03 28", 0xB2, 1, true, "01"},
        TUnpackCase{"tooShort", "10 02 10 10 B2 01 10 03 29", 0xB2, 1, false, ""},
        TUnpackCase{"nothingInside", "10 02 10 10 10 03 DC", 0xB2, 1, false, ""},
        // 13 bytes from the function byte on: one more than any answer needs, still fits
        TUnpackCase{"thirteen", "10 02 10 10 B2 01 01 13 00 00 00 00 00 00 00 00 00 00 00 10 03 15", 0xB2, 1, true,
                    "01 13 00 00 00 00 00 00 00 00 00 00 00"},
        TUnpackCase{"fourteen", "10 02 10 10 B2 01 01 13 00 00 00 00 00 00 00 00 00 00 00 00 10 03 15", 0xB2, 1, false,
                    ""},
        TUnpackCase{"truncated", "10 02 10", 0xB2, 1, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The 01 07 and twelve zeros make 14 bytes from the function byte on, one more than is accepted.
// Going through all 256 check bytes includes the matching one, so a right check byte must not
// rescue a long answer.
TEST(Unpack, DropsLongAnswersWhateverTheirCheckByte) {
    TBytes packet = Bytes("10 02 10 10 B2 01 01 07");
    packet.insert(packet.end(), 12, 0x00);
    packet.push_back(0x10);
    packet.push_back(0x03);
    uint8_t r[kResponseSize] = {};
    for (int check = 0; check < 256; ++check) {
        packet.push_back(static_cast<uint8_t>(check));
        EXPECT_EQ(UnpackAnswer(packet.data(), packet.size(), 0xB2, 1, r), 0u) << check;
        packet.pop_back();
    }
}

struct TCheckCase {
    const char* name;
    const char* response;
    int32_t command;
    uint16_t address;
    int32_t size;
    TAnswerFault fault;
    const char* valueBytes;  // when the check passes
};

void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(CheckTest, ChecksAgainstTheVariable) {
    const TCheckCase& c = GetParam();
    uint8_t r[kResponseSize] = {};
    const TBytes given = Bytes(c.response);
    std::copy(given.begin(), given.end(), r);
    // The marks show that a failed check copies nothing and that a size below 4 leaves the rest of
    // the buffer as it was.
    uint8_t value[kValueBytesSize] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(CheckAnswer(r, given.size(), c.command, c.address, c.size, value), c.fault);
    const TBytes expected = Bytes(c.fault == TAnswerFault::None ? c.valueBytes : "EE EE EE EE");
    EXPECT_EQ(Hex(TBytes(value, value + kValueBytesSize)), Hex(expected));
}

// Where the fields lie depends on the command; counted from 0, high byte first. Command 7 has the
// address at bytes 2 and 3 and the size at 4 and 5; 17 has them at 4 and 5 and at 6 and 7. Command
// 9 has a count at byte 2 and 19 one at 2 and 3, which must be 1, with the address after it.
// Values start at byte 6 for 7 and 9, at byte 8 for 17 and 19. When address and size are both
// wrong, the address is reported.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckTest,
    ::testing::Values(
        TCheckCase{"cmd7", "01 07 00 64 00 02 12 34", 7, 100, 2, TAnswerFault::None, "12 34 EE EE"},
        TCheckCase{"cmd7WrongCommand", "01 09 00 64 00 02 12 34", 7, 100, 2, TAnswerFault::DataType, ""},
        TCheckCase{"cmd7WrongAddress", "01 07 00 65 00 02 12 34", 7, 100, 2, TAnswerFault::Address, ""},
        TCheckCase{"cmd7WrongSize", "01 07 00 64 00 01 12 34", 7, 100, 2, TAnswerFault::Size, ""},
        TCheckCase{"cmd7AddressBeforeSize", "01 07 00 65 00 01 12", 7, 100, 2, TAnswerFault::Address, ""},
        TCheckCase{"cmd17", "01 11 00 00 01 00 00 04 3F 80 00 00", 17, 256, 4, TAnswerFault::None, "3F 80 00 00"},
        TCheckCase{"cmd17IgnoresR2R3", "01 11 AB CD 01 00 00 04 3F 80 00 00", 17, 256, 4, TAnswerFault::None,
                   "3F 80 00 00"},
        TCheckCase{"cmd17WrongSize", "01 11 00 00 01 00 00 02 3F 80", 17, 256, 4, TAnswerFault::Size, ""},
        TCheckCase{"cmd9", "03 09 01 02 00 01 82 40 00 00", 9, 0x200, 4, TAnswerFault::None, "82 40 00 00"},
        TCheckCase{"cmd9CountTwo", "01 09 02 02 00 01 82 40 00 00", 9, 0x200, 4, TAnswerFault::Size, ""},
        TCheckCase{"cmd9WrongAddress", "01 09 01 02 01 01 82 40 00 00", 9, 0x200, 4, TAnswerFault::Address, ""},
        TCheckCase{"cmd19", "01 13 00 01 02 00 01 00 3F 80 00 00", 19, 0x200, 4, TAnswerFault::None, "3F 80 00 00"},
        TCheckCase{"cmd19CountTwo", "01 13 00 02 02 00 01 00 3F 80 00 00", 19, 0x200, 4, TAnswerFault::Size, ""},
        TCheckCase{"sizeZeroCopiesNothing", "01 07 00 64 00 00", 7, 100, 0, TAnswerFault::None, "EE EE EE EE"},
        TCheckCase{"stepOneByte", "01 13 00 01 00 05 00 00 7F 00 00 00", 19, 5, 1, TAnswerFault::None, "7F EE EE EE"}),
    [](const auto& info) { return std::string(info.param.name); });

// A short answer lands on the bytes of the good answer before it: every cut of it fails the check that needs
// the first missing byte, value bytes included.
struct TShortCase {
    const char* name;
    const char* full;  // a good answer for the variable
    int32_t command;
    uint16_t address;
    int32_t size;
    // For cmd9, DSAASSSSS reads: 1 byte lacks the command, 2 lack the count, 3 and 4 lack part of
    // the address, 5 to 9 part of what follows.
    const char* faults;  // by length 1 .. full - 1: D data type, A address, S size
};

void PrintTo(const TShortCase& c, std::ostream* os) { *os << c.name; }

class ShortAnswer : public ::testing::TestWithParam<TShortCase> {};

TEST_P(ShortAnswer, NeverTakesTheOlderAnswersBytes) {
    const TShortCase& c = GetParam();
    const TBytes full = Bytes(c.full);
    uint8_t r[kResponseSize] = {};
    std::copy(full.begin(), full.end(), r);
    uint8_t value[kValueBytesSize] = {};
    // The full answer must pass first, so the failures below come from the shorter length alone.
    ASSERT_EQ(CheckAnswer(r, full.size(), c.command, c.address, c.size, value), TAnswerFault::None);
    const std::string faults = c.faults;
    // One letter for each length from 1 to full - 1, so length n is at index n - 1.
    ASSERT_EQ(faults.size(), full.size() - 1);
    for (size_t n = 1; n < full.size(); ++n) {
        const char f = faults[n - 1];
        const TAnswerFault expected = f == 'D'   ? TAnswerFault::DataType
                                      : f == 'A' ? TAnswerFault::Address
                                                 : TAnswerFault::Size;
        EXPECT_EQ(CheckAnswer(r, n, c.command, c.address, c.size, value), expected) << "length " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ShortAnswer,
    ::testing::Values(TShortCase{"cmd7", "01 07 00 64 00 02 12 34", 7, 100, 2, "DAASSSS"},
                      TShortCase{"cmd17", "01 11 00 00 01 00 00 04 3F 80 00 00", 17, 256, 4, "DAAAASSSSSS"},
                      TShortCase{"cmd9", "01 09 01 02 00 01 82 40 00 00", 9, 0x200, 4, "DSAASSSSS"},
                      TShortCase{"cmd19", "01 13 00 01 02 00 01 00 3F 80 00 00", 19, 0x200, 4, "DSSAASSSSSS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Check, FaultTexts) {
    // The leading > and the trailing space are part of the texts.
    EXPECT_STREQ(AnswerFaultText(TAnswerFault::DataType), ">Nesedi typ dat ");
    EXPECT_STREQ(AnswerFaultText(TAnswerFault::Address), ">Nesedi adresa dat ");
    EXPECT_STREQ(AnswerFaultText(TAnswerFault::Size), ">Nesedi velikost dat ");
}

// A command-7 answer for address 0x1003 holds 10 03 in its payload: the catcher cuts the frame there, and the cut
// frame fails the check byte test.
TEST(Check, AnswerHolding1003IsCutAndDropped) {
    const TBytes payload = Bytes("10 B2 01 01 07 10 03 00 02 12 34");
    // BuildFrame doubles the 10 of the address, giving 10 10 03. The catcher takes the second 10
    // with the 03 as the end and the 00 after it as the check byte, so the first caught packet
    // stops after 12 bytes.
    const TBytes frame = BuildFrame(payload.data(), payload.size());
    platform::core::TCatcherState response(ResponseCatcherSettings());
    platform::core::TCatcherHub hub;
    hub.Attach(response);
    hub.Arm(response);
    std::vector<TBytes> caught;
    hub.Feed(frame.data(), frame.size(), [&](auto&, const TBytes& p) { caught.push_back(p); });
    // caught[0] is read next, so an empty list must end the test here.
    ASSERT_FALSE(caught.empty());
    EXPECT_EQ(Hex(caught[0]), "10 02 10 10 B2 01 01 07 10 10 03 00");
    uint8_t r[kResponseSize] = {};
    EXPECT_EQ(UnpackAnswer(caught[0].data(), caught[0].size(), 0xB2, 1, r), 0u);
}

}  // namespace
