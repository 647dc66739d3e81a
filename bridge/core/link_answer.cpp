#include "bridge/core/link_answer.h"

#include <algorithm>

#include "bridge/core/link_frame.h"

namespace bridge::core {
namespace {

constexpr size_t kStartBytes = 4;     // 10 02 10 10: the leading payload byte 10 lies inside them
constexpr size_t kMinUnpacked = 3;    // sequence, station, function
constexpr size_t kMaxUnpacked = 2 + kResponseSize;

uint16_t Get16(const uint8_t* r) { return static_cast<uint16_t>(r[0] << 8 | r[1]); }

}  // namespace

bool UnpackAnswer(const uint8_t* packet, size_t length, int32_t sequence, uint8_t station,
                  uint8_t (&response)[kResponseSize]) {
    if (packet == nullptr || length < kStartBytes + 3) return false;
    uint8_t unpacked[kMaxUnpacked];
    size_t count = 0;
    unsigned sum = 0x13 + kDle;
    bool skip = false;
    // from the byte after the start bytes to the last byte before 10 03 and the check byte
    for (size_t i = kStartBytes; i + 3 < length; ++i) {
        if (skip) {
            skip = false;
            continue;
        }
        const uint8_t b = packet[i];
        if (count == kMaxUnpacked) return false;
        unpacked[count++] = b;
        sum += b;
        skip = b == kDle;
    }
    if (count < kMinUnpacked) return false;
    if (packet[length - 1] != static_cast<uint8_t>(0xFF - (sum & 0xFF))) return false;
    if (unpacked[0] != sequence || unpacked[1] != station) return false;
    std::copy(unpacked + 2, unpacked + count, response);
    return true;
}

TAnswerFault CheckAnswer(const uint8_t (&r)[kResponseSize], int32_t command, uint16_t address, int32_t size,
                         uint8_t (&valueBytes)[kValueBytesSize]) {
    if (r[1] != command) return TAnswerFault::DataType;
    size_t valueAt = 0;
    switch (command) {
        case 7:
            if (Get16(r + 2) != address) return TAnswerFault::Address;
            if (Get16(r + 4) != size) return TAnswerFault::Size;
            valueAt = 6;
            break;
        case 17:
            if (Get16(r + 4) != address) return TAnswerFault::Address;
            if (Get16(r + 6) != size) return TAnswerFault::Size;
            valueAt = 8;
            break;
        case 9:
            if (r[2] != 1) return TAnswerFault::Size;
            if (Get16(r + 3) != address) return TAnswerFault::Address;
            valueAt = 6;
            break;
        case 19:
            if (r[3] != 1) return TAnswerFault::Size;
            if (Get16(r + 4) != address) return TAnswerFault::Address;
            valueAt = 8;
            break;
        default:
            return TAnswerFault::DataType;  // no request carries another command
    }
    const size_t n = size < 0 ? 0 : std::min<size_t>(static_cast<size_t>(size), kValueBytesSize);
    std::copy(r + valueAt, r + valueAt + n, valueBytes);
    return TAnswerFault::None;
}

const char* AnswerFaultText(TAnswerFault fault) {
    switch (fault) {
        case TAnswerFault::DataType: return ">Nesedi typ dat ";
        case TAnswerFault::Address: return ">Nesedi adresa dat ";
        case TAnswerFault::Size: return ">Nesedi velikost dat ";
        case TAnswerFault::None: break;
    }
    return "";
}

}  // namespace bridge::core
