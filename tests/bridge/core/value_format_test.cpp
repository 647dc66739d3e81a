/*
 * Checks the conversion between controller bytes and typed values in both directions. Decoding
 * takes four raw bytes plus a kind (device type, OPC type, size, command) and yields a variant,
 * which is compared first by alternative and then by value. Encoding starts from a number and
 * yields a status with a counted byte array. Both directions work from tables of literal bytes
 * rather than round trips, so a mistake made the same way in encoder and decoder still shows up.
 */
#include "bridge/core/value_format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bridge/core/type_codes.h"

namespace {

using namespace bridge;

constexpr int32_t Step = DeviceTypeCode::Step, Real = DeviceTypeCode::Real, Time = DeviceTypeCode::Time,
                  Date = DeviceTypeCode::Date;
constexpr int32_t Word = OpcTypeCode::Word, Binary = OpcTypeCode::Binary, Float = OpcTypeCode::Float;

// Expected is a variant, so a row fixes the result's type as well as its value: a Step gives a
// bool with Binary and an int32_t with Word or Float.
struct TDecodeCase {
    TValueKind Kind;
    TFourBytes Bytes;
    TDecodedValue Expected;
};

TEST(DecodeValueBytes, GivesTheValueOfEachType) {
    // Multi-byte integers are big-endian: 0x12 0x34 is 4660. Time counts minutes and reads as
    // hours times 100 plus minutes, so 0x031B is 795 minutes, or 13 h 15 min, giving 1315. Date
    // counts days from Monday 28 February 1983: 256 days later is 11 November, and 256 mod 7 = 4
    // moves weekday 1 to 5. Commands 7 and 9 put a Real's signed exponent first, then sign and
    // fraction: 0x02 0xD0 is -0.625 * 2^2 = -2.5. Commands 17 and 19 use a big-endian IEEE single.
    const TDecodeCase cases[] = {
        {{Step, Binary, 1, 7}, {0x00, 0x11, 0, 0}, false},
        {{Step, Binary, 1, 7}, {0x01, 0, 0, 0}, true},
        {{Step, Binary, 2, 9}, {0x00, 0x01, 0, 0}, true},
        {{Step, Binary, 2, 9}, {0x01, 0x00, 0, 0}, true},
        {{Step, Binary, 2, 9}, {0x00, 0x00, 0xFF, 0xFF}, false},
        {{Step, Word, 1, 7}, {0xFF, 0x12, 0x34, 0x56}, int32_t(255)},
        {{Step, Float, 2, 17}, {0x12, 0x34, 0x56, 0x78}, int32_t(4660)},
        {{Step, Word, 2, 7}, {0xFF, 0xFF, 0, 0}, int32_t(65535)},
        {{Real, Word, 4, 7}, {0x01, 0x40, 0x00, 0x00}, 1.0},
        {{Real, Float, 4, 9}, {0x02, 0xD0, 0x00, 0x00}, -2.5},
        {{Real, Float, 4, 17}, {0x3F, 0x80, 0x00, 0x00}, 1.0},
        {{Real, Binary, 4, 19}, {0xC0, 0x20, 0x00, 0x00}, -2.5},
        {{Time, Word, 2, 7}, {0x03, 0x1B, 0, 0}, int32_t(1315)},
        {{Time, Float, 2, 19}, {0xFF, 0xFF, 0, 0}, int32_t(109215)},
        {{Time, Word, 2, 7}, {0x00, 0x3B, 0, 0}, int32_t(59)},
        {{Date, Word, 2, 7}, {0x00, 0x00, 0, 0}, TCivilDate{1983, 2, 28, 1}},
        {{Date, Word, 2, 7}, {0x00, 0x01, 0, 0}, TCivilDate{1983, 3, 1, 2}},
        {{Date, Word, 2, 7}, {0x01, 0x00, 0, 0}, TCivilDate{1983, 11, 11, 5}},
        {{Date, Word, 2, 7}, {0xFF, 0xFF, 0, 0}, TCivilDate{2162, 8, 3, 2}},
        // no conversion: the variable keeps its value
        {{DeviceTypeCode::DeltaTime, Word, 2, 7}, {0x12, 0x34, 0, 0}, std::monostate{}},
        {{DeviceTypeCode::DeltaTime, Word, 4, 7}, {0x12, 0x34, 0, 0}, std::monostate{}},
        {{DeviceTypeCode::DeltaTimeLong, Float, 4, 17}, {1, 2, 3, 4}, std::monostate{}},
        {{6, Word, 0, 7}, {1, 2, 3, 4}, std::monostate{}},
        {{-1, Word, 0, 7}, {1, 2, 3, 4}, std::monostate{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Kind.DeviceType << " opc " << c.Kind.OpcType << " size "
                                        << c.Kind.Size << " command " << c.Kind.Command);
        const TDecodedValue got = DecodeValueBytes(c.Bytes, c.Kind);
        // This has to be fatal: with differing alternatives the std::get calls below would throw.
        // A row expecting std::monostate is fully checked here, as it matches none of the
        // branches.
        ASSERT_EQ(got.index(), c.Expected.index());
        if (auto* d = std::get_if<TCivilDate>(&got)) {
            const auto& want = std::get<TCivilDate>(c.Expected);
            EXPECT_EQ(d->Year, want.Year);
            EXPECT_EQ(d->Month, want.Month);
            EXPECT_EQ(d->Day, want.Day);
            EXPECT_EQ(d->WeekDay, want.WeekDay);
        } else if (auto* b = std::get_if<bool>(&got)) {
            EXPECT_EQ(*b, std::get<bool>(c.Expected));
        } else if (auto* i = std::get_if<int32_t>(&got)) {
            EXPECT_EQ(*i, std::get<int32_t>(c.Expected));
        } else if (auto* x = std::get_if<double>(&got)) {
            EXPECT_EQ(*x, std::get<double>(c.Expected));
        }
    }
}

// 0x7FC00000 is a quiet NaN and 0xFF800000 is negative infinity. NaN needs isnan because it
// compares unequal even to itself.
TEST(DecodeValueBytes, TakesSpecialSinglesAsTheyAre) {
    const TDecodedValue nan = DecodeValueBytes({0x7F, 0xC0, 0, 0}, {Real, Float, 4, 17});
    ASSERT_TRUE(std::holds_alternative<double>(nan));
    EXPECT_TRUE(std::isnan(std::get<double>(nan)));
    const TDecodedValue inf = DecodeValueBytes({0xFF, 0x80, 0, 0}, {Real, Float, 4, 19});
    EXPECT_EQ(std::get<double>(inf), -HUGE_VAL);
}

// Got is filled by the encoder call inside the table, so the encoders have already run before the
// loop sets its trace; What identifies the row in a failure.
struct TEncodeCase {
    const char* What;
    TWriteBytes Got;
    TWriteStatus Status;
    std::vector<uint8_t> Bytes;
};

// Cuts the buffer to the Count bytes that are meant to go out. Refused rows expect an empty
// vector, so an Unwritable result must also have Count 0.
std::vector<uint8_t> SentBytes(const TWriteBytes& w) { return {w.Bytes.begin(), w.Bytes.begin() + w.Count}; }

TEST(WriteBytes, EncodesStepRealAndTime) {
    // Step keeps the low bytes without a range check: 300 is 0x012C and leaves 0x2C in one byte.
    // Time accepts minutes above 59, so 1299 becomes 12 * 60 + 99 = 819, or 0x0333; 109215 gives
    // 65535, the largest two-byte count. In the device float 0.1 is 0.8 * 2^-3, hence the exponent
    // byte 0xFD, while 2^127 is 0.5 * 2^128 and its exponent no longer fits a signed byte.
    const TEncodeCase cases[] = {
        {"STEP 300 in 1 byte", EncodeStep(300, 1), TWriteStatus::Encoded, {0x2C}},
        {"STEP -1 in 2 bytes", EncodeStep(-1, 2), TWriteStatus::Encoded, {0xFF, 0xFF}},
        {"STEP 70000 in 2 bytes", EncodeStep(70000, 2), TWriteStatus::Encoded, {0x11, 0x70}},
        {"STEP true", EncodeStep(1, 1), TWriteStatus::Encoded, {0x01}},
        {"STEP 4660", EncodeStep(4660, 2), TWriteStatus::Encoded, {0x12, 0x34}},
        {"TIME 1315", EncodeTime(1315), TWriteStatus::Encoded, {0x03, 0x1B}},
        {"TIME 2359", EncodeTime(2359), TWriteStatus::Encoded, {0x05, 0x9F}},
        {"TIME 1299", EncodeTime(1299), TWriteStatus::Encoded, {0x03, 0x33}},
        {"TIME 0", EncodeTime(0), TWriteStatus::Encoded, {0x00, 0x00}},
        {"TIME 109215", EncodeTime(109215), TWriteStatus::Encoded, {0xFF, 0xFF}},
        {"TIME -1", EncodeTime(-1), TWriteStatus::Unwritable, {}},
        {"TIME -100", EncodeTime(-100), TWriteStatus::Unwritable, {}},
        {"REAL 1.0 device float", EncodeReal(1.0, 7), TWriteStatus::Encoded, {0x01, 0x40, 0x00, 0x00}},
        {"REAL 0.1 device float", EncodeReal(0.1, 9), TWriteStatus::Encoded, {0xFD, 0x66, 0x66, 0x66}},
        {"REAL 0.1 single", EncodeReal(0.1, 17), TWriteStatus::Encoded, {0x3D, 0xCC, 0xCC, 0xCD}},
        {"REAL -2.5 single", EncodeReal(-2.5, 19), TWriteStatus::Encoded, {0xC0, 0x20, 0x00, 0x00}},
        {"REAL NaN device float", EncodeReal(NAN, 7), TWriteStatus::Unwritable, {}},
        {"REAL infinity single", EncodeReal(HUGE_VAL, 19), TWriteStatus::Unwritable, {}},
        {"REAL 2^127 device float", EncodeReal(std::ldexp(1.0, 127), 9), TWriteStatus::Unwritable, {}},
        {"REAL 1e39 single", EncodeReal(1e39, 17), TWriteStatus::Unwritable, {}},
        {"REAL 1e39 device float", EncodeReal(1e39, 7), TWriteStatus::Unwritable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(c.Got.Status, c.Status);
        EXPECT_EQ(SentBytes(c.Got), c.Bytes);
    }
}

TEST(WriteBytes, NamesTheItemOfARefusedWrite) {
    EXPECT_EQ(UnwritableValueLine("Kotel.Teplota"), "Zapis hodnoty: Hodnotu nelze zapsat u promene : Kotel.Teplota");
}

}  // namespace
