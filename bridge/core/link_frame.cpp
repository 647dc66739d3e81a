/*
 * Builds the byte sequences sent to a controller. Each public payload function gets its head and
 * address fields from one of four private builders, one per command, and the write functions
 * append the value bytes with PutData. BuildFrame then wraps a payload in start, end and check
 * bytes and doubles every kDle in it, so the payload functions must return plain bytes with
 * nothing doubled.
 */
#include "bridge/core/link_frame.h"

#include <stdexcept>

#include "bridge/core/type_codes.h"

namespace bridge::core {
namespace {

// VariableCommand returns these same numbers and CheckAnswer switches on them, so a change has to
// be made in all three places.
constexpr uint8_t kCommandKL1 = 7;
constexpr uint8_t kCommandKL2 = 17;
constexpr uint8_t kCommandPA1 = 9;
constexpr uint8_t kCommandPA2 = 19;

TBytes Head(uint8_t sequence, uint8_t station, uint8_t function, uint8_t command) {
    // The leading kDle belongs to the payload: BuildFrame sums and doubles it like any other byte,
    // which is why a frame begins with 10 02 10 10.
    return TBytes{kDle, sequence, station, function, command};
}

void Put16(TBytes& out, uint16_t x) {
    // High byte first, the order in which Get16 reads an answer.
    out.push_back(static_cast<uint8_t>(x >> 8));
    out.push_back(static_cast<uint8_t>(x & 0xFF));
}

void PutData(TBytes& out, const uint8_t* data, size_t dataSize, size_t needed) {
    // With nothing to append, a null data pointer is accepted; this must stay ahead of the null
    // test.
    if (needed == 0) return;
    if (data == nullptr || dataSize < needed) throw std::invalid_argument("value area too small for the request");
    out.insert(out.end(), data, data + needed);
}

TBytes KL1(uint8_t function, uint8_t sequence, uint8_t station, uint16_t address, uint16_t size) {
    TBytes p = Head(sequence, station, function, kCommandKL1);
    Put16(p, address);
    Put16(p, size);
    return p;
}

TBytes KL2(uint8_t function, uint8_t sequence, uint8_t station, uint16_t address, uint16_t size) {
    TBytes p = Head(sequence, station, function, kCommandKL2);
    // Two zero bytes push the address and size two places further back than in KL1.
    Put16(p, 0);
    Put16(p, address);
    Put16(p, size);
    return p;
}

TBytes PA1(uint8_t function, uint8_t sequence, uint8_t station, uint16_t address, uint8_t count) {
    TBytes p = Head(sequence, station, function, kCommandPA1);
    p.push_back(count);
    Put16(p, address);
    return p;
}

TBytes PA2(uint8_t function, uint8_t sequence, uint8_t station, uint16_t address, uint8_t count) {
    TBytes p = Head(sequence, station, function, kCommandPA2);
    // The count takes two bytes here against one in PA1; coming from a uint8_t, its high byte is
    // always 0.
    Put16(p, count);
    Put16(p, address);
    return p;
}

}  // namespace

const char* const kNoWriteEncodingText = "Zapis nelze odeslat, typ promene nema prevod hodnoty : ";

int32_t NextSequence(int32_t sequence) {
    int32_t next = sequence + 1;
    // Skips kDle, so 15 is followed by 17 and a sequence that comes from here never needs doubling
    // in a frame.
    if (next == kDle) next = kDle + 1;
    // 255 is followed by 0, so the result fits the uint8_t the payload functions take.
    if (next >= 256 || next < 0) next = 0;
    return next;
}

TBytes BuildFrame(const uint8_t* payload, size_t count) {
    TBytes frame{kDle, kStx};
    // Room for the worst case, every payload byte doubled, plus two start bytes, two end bytes and
    // the check byte.
    frame.reserve(2 * count + 5);
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        frame.push_back(payload[i]);
        // Each payload byte is summed once, without its double, just as UnpackAnswer counts it.
        sum += payload[i];
        if (payload[i] == kDle) frame.push_back(kDle);
    }
    frame.push_back(kDle);
    frame.push_back(kEtx);
    // 0x13 stands for the end bytes 10 03; the start bytes are left out. Payload 10 05 sums to
    // 0x15, with 0x13 to 0x28, and the check byte is 0xD7. It is not doubled, even when it equals
    // kDle.
    frame.push_back(static_cast<uint8_t>(0xFF - ((sum + 0x13) & 0xFF)));
    return frame;
}

TBytes AckBytes() { return TBytes{kDle, kAck}; }

TBytes ReadKL1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size) {
    return KL1(kFunctionRead, sequence, station, address, size);
}

TBytes ReadKL2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size) {
    return KL2(kFunctionRead, sequence, station, address, size);
}

TBytes ReadPA1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count) {
    return PA1(kFunctionRead, sequence, station, address, count);
}

TBytes ReadPA2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count) {
    return PA2(kFunctionRead, sequence, station, address, count);
}

TBytes WriteKL1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size, const uint8_t* data,
                       size_t dataSize) {
    TBytes p = KL1(kFunctionWrite, sequence, station, address, size);
    // The size of a KL request is already in bytes, so it is also the number of bytes taken from
    // data.
    PutData(p, data, dataSize, size);
    return p;
}

TBytes WriteKL2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size, const uint8_t* data,
                       size_t dataSize) {
    TBytes p = KL2(kFunctionWrite, sequence, station, address, size);
    PutData(p, data, dataSize, size);
    return p;
}

TBytes WritePA1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count, const uint8_t* data,
                       size_t dataSize) {
    TBytes p = PA1(kFunctionWrite, sequence, station, address, count);
    // A PA request counts items, so data must hold count times the item width, otherwise PutData
    // throws.
    PutData(p, data, dataSize, kPaItem1 * count);
    return p;
}

TBytes WritePA2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count, const uint8_t* data,
                       size_t dataSize) {
    TBytes p = PA2(kFunctionWrite, sequence, station, address, count);
    PutData(p, data, dataSize, kPaItem2 * count);
    return p;
}

bool HasWriteEncoding(int32_t deviceType) {
    // Narrower than the types VariableSize knows: DeltaTime, DeltaTimeLong and Date have a size
    // for reading but no encoding for writing.
    return deviceType == DeviceTypeCode::Step || deviceType == DeviceTypeCode::Real ||
           deviceType == DeviceTypeCode::Time;
}

}  // namespace bridge::core
