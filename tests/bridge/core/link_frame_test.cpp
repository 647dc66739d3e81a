/*
 * Checks the bytes of link requests at two levels. The payload cases compare the header, address
 * and data laid out by the Read and Write functions. The frame cases pass such payloads to
 * BuildFrame, which adds start and end marks, doubles 10 bytes and appends a check byte. Both are
 * tables of named rows whose expected bytes are hex text. Separate tests cover the sequence
 * numbers, the refusal of short value areas and the types that can be written.
 */
#include "bridge/core/link_frame.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <stdexcept>

#include "tests/support/hex.h"

using namespace bridge::core;
using testsupport::Bytes;
using testsupport::Hex;

TEST(Sequence, StartsAtB2AndNeverUses10) {
    EXPECT_EQ(NextSequence(kFirstSequence), 0xB2);
    EXPECT_EQ(NextSequence(0xFF), 0x00);
    EXPECT_EQ(NextSequence(0x0F), 0x11);
    std::set<int32_t> seen;
    int32_t s = kFirstSequence;
    // 600 steps go round the 255 permitted values more than twice, so the wrap from FF to 00 and
    // the jump from 0F to 11 both occur in a running sequence. The set size then shows that 10 is
    // the one byte value left out.
    for (int i = 0; i < 600; ++i) {
        s = NextSequence(s);
        ASSERT_NE(s, 0x10);
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 255);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 255u);
}

struct TFrameCase {
    const char* name;
    TBytes payload;
    const char* frame;
};

// gtest finds this by argument-dependent lookup and prints the case name instead of the raw object
// bytes.
void PrintTo(const TFrameCase& c, std::ostream* os) { *os << c.name; }

class FrameTest : public ::testing::TestWithParam<TFrameCase> {};

TEST_P(FrameTest, BuildsExactBytes) {
    const TFrameCase& c = GetParam();
    EXPECT_EQ(Hex(BuildFrame(c.payload.data(), c.payload.size())), Hex(Bytes(c.frame)));
}

// One PA2 item: type 01, a 00 byte, then 1.0 as a big-endian single.
const uint8_t kReal10[6] = {0x01, 0x00, 0x3F, 0x80, 0x00, 0x00};

// The check byte is the inverted low byte of a sum over the payload before doubling and the
// closing 10 03. For read7, in hex, 10+B2+01+07+64+02 is 130, plus 13 is 143, and 43 inverted is
// BC. In checkByte10 the sum is EF, so the check byte is itself 10 and is not doubled.
INSTANTIATE_TEST_SUITE_P(Requests, FrameTest,
                         ::testing::Values(TFrameCase{"read7", ReadKL1Payload(0xB2, 1, 100, 2),
                                                      "10 02 10 10 B2 01 00 07 00 64 00 02 10 03 BC"},
                                           TFrameCase{"station16", ReadKL1Payload(0xB2, 16, 100, 2),
                                                      "10 02 10 10 B2 10 10 00 07 00 64 00 02 10 03 AD"},
                                           TFrameCase{"checkByte10", ReadKL1Payload(0xB2, 1, 0x0010, 2),
                                                      "10 02 10 10 B2 01 00 07 00 10 10 00 02 10 03 10"},
                                           TFrameCase{"writeReal19",
                                                      WritePA2Payload(0xB3, 1, 0x0200, 1, kReal10, sizeof kReal10),
                                                      "10 02 10 10 B3 01 02 13 00 01 02 00 01 00 3F 80 00 00 10 03 50"},
                                           TFrameCase{"empty", TBytes{}, "10 02 10 03 EC"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TPayloadCase {
    const char* name;
    TBytes payload;
    const char* expected;
};

void PrintTo(const TPayloadCase& c, std::ostream* os) { *os << c.name; }

class PayloadTest : public ::testing::TestWithParam<TPayloadCase> {};

TEST_P(PayloadTest, LaysOutBytes) { EXPECT_EQ(Hex(GetParam().payload), Hex(Bytes(GetParam().expected))); }

const uint8_t kValue[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
const uint8_t kTimeItem[5] = {0x02, 0x01, 0x2C, 0x00, 0x00};
const uint8_t kStep1Item[5] = {0x00, 0x7F, 0x00, 0x00, 0x00};

// A KL write takes as many data bytes as its size says, so size 2 cuts kValue to A1 A2. A PA1 item
// takes five bytes and a PA2 item six.
INSTANTIATE_TEST_SUITE_P(
    Requests, PayloadTest,
    ::testing::Values(TPayloadCase{"readKL1", ReadKL1Payload(0xB2, 3, 0x1234, 4), "10 B2 03 00 07 12 34 00 04"},
                      TPayloadCase{"readKL2", ReadKL2Payload(0xB2, 3, 0x1234, 4), "10 B2 03 00 11 00 00 12 34 00 04"},
                      TPayloadCase{"readPA1", ReadPA1Payload(0xB2, 3, 0x1234, 1), "10 B2 03 00 09 01 12 34"},
                      TPayloadCase{"readPA2", ReadPA2Payload(0xB2, 3, 0x1234, 1), "10 B2 03 00 13 00 01 12 34"},
                      TPayloadCase{"writeKL1", WriteKL1Payload(0xB2, 3, 0x1234, 2, kValue, sizeof kValue),
                                   "10 B2 03 02 07 12 34 00 02 A1 A2"},
                      TPayloadCase{"writeKL2", WriteKL2Payload(0xB2, 3, 0x1234, 4, kValue, sizeof kValue),
                                   "10 B2 03 02 11 00 00 12 34 00 04 A1 A2 A3 A4"},
                      TPayloadCase{"writeKL1Size0", WriteKL1Payload(0xB2, 3, 0x1234, 0, nullptr, 0),
                                   "10 B2 03 02 07 12 34 00 00"},
                      TPayloadCase{"writePA1", WritePA1Payload(0xB2, 3, 0x1234, 1, kValue, sizeof kValue),
                                   "10 B2 03 02 09 01 12 34 A1 A2 A3 A4 A5"},
                      TPayloadCase{"writePA1Time", WritePA1Payload(0xB2, 3, 0x1234, 1, kTimeItem, sizeof kTimeItem),
                                   "10 B2 03 02 09 01 12 34 02 01 2C 00 00"},
                      TPayloadCase{"writePA1Step1", WritePA1Payload(0xB2, 3, 0x1234, 1, kStep1Item, sizeof kStep1Item),
                                   "10 B2 03 02 09 01 12 34 00 7F 00 00 00"},
                      TPayloadCase{"writePA2", WritePA2Payload(0xB2, 3, 0x1234, 1, kValue, sizeof kValue),
                                   "10 B2 03 02 13 00 01 12 34 A1 A2 A3 A4 A5 A6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Requests, WriteRefusesAValueAreaTooSmall) {
    // Two PA2 items need 12 bytes, but kValue has 6.
    EXPECT_THROW(WritePA2Payload(0xB2, 1, 1, 2, kValue, sizeof kValue), std::invalid_argument);
    EXPECT_THROW(WriteKL1Payload(0xB2, 1, 1, 4, nullptr, 0), std::invalid_argument);
}

TEST(Requests, OnlyStepRealAndTimeHaveAWriteEncoding) {
    for (int32_t type = -1; type <= 7; ++type)
        EXPECT_EQ(HasWriteEncoding(type), type == 0 || type == 1 || type == 2) << type;
}
