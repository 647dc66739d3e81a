/*
 * Takes a caught answer frame apart and checks it against the variable that was asked for.
 * UnpackAnswer strips the framing, drops the second byte of each doubled 10 and verifies check
 * byte, sequence and station; CheckAnswer then compares command, address and size and hands out
 * the value bytes. Older bytes may remain in response behind a short answer, so the length
 * returned by the first step has to go along to the second.
 */
#include "bridge/core/link_answer.h"

#include <algorithm>

#include "bridge/core/link_frame.h"

namespace bridge::core {
namespace {

constexpr size_t kStartBytes = 4;   // 10 02 10 10: the leading payload byte 10 lies inside them
constexpr size_t kMinUnpacked = 3;  // sequence, station, function
// Sequence and station precede the answer and are not copied into response, hence two bytes more:
// 15.
constexpr size_t kMaxUnpacked = 2 + kResponseSize;

// The high byte comes first: 01 02 is 258.
uint16_t Get16(const uint8_t* r) { return static_cast<uint16_t>(r[0] << 8 | r[1]); }

}  // namespace

size_t UnpackAnswer(const uint8_t* packet, size_t length, int32_t sequence, uint8_t station,
                    uint8_t (&response)[kResponseSize]) {
    if (packet == nullptr || length < kStartBytes + 3) return 0;
    uint8_t unpacked[kMaxUnpacked];
    size_t count = 0;
    // Starts with the bytes the loop does not visit but the check byte covers: the end bytes 10
    // 03, together 0x13, and the leading payload byte 10.
    unsigned sum = 0x13 + kDle;
    bool skip = false;
    // from the byte after the start bytes to the last byte before 10 03 and the check byte
    for (size_t i = kStartBytes; i + 3 < length; ++i) {
        if (skip) {
            skip = false;
            continue;
        }
        const uint8_t b = packet[i];
        // Tested before the store, so an overlong payload is refused as a whole and never written
        // past the buffer.
        if (count == kMaxUnpacked) return 0;
        unpacked[count++] = b;
        sum += b;
        // A 10 in the payload is sent twice; the first is kept and summed, the byte after it is
        // dropped unseen. 05 10 10 07 becomes 05 10 07 and adds 0x1C.
        skip = b == kDle;
    }
    if (count < kMinUnpacked) return 0;
    if (packet[length - 1] != static_cast<uint8_t>(0xFF - (sum & 0xFF))) return 0;
    if (unpacked[0] != sequence || unpacked[1] != station) return 0;
    // Every refusal lies above, so a rejected frame leaves response as it was.
    std::copy(unpacked + 2, unpacked + count, response);
    return count - 2;
}

TAnswerFault CheckAnswer(const uint8_t (&r)[kResponseSize], size_t answerLength, int32_t command, uint16_t address,
                         int32_t size, uint8_t (&valueBytes)[kValueBytesSize]) {
    const size_t n = std::min(answerLength, kResponseSize);
    // the bytes from..from+count-1 came with this answer
    auto has = [n](size_t from, size_t count) { return from + count <= n; };
    if (!has(1, 1) || r[1] != command) return TAnswerFault::DataType;
    size_t valueAt = 0;
    // The commands differ in where their fields lie. 7 and 17 carry the size in bytes after the
    // address; 9 and 19 carry an item count before it, which must be 1, so there a wrong count is
    // reported ahead of a wrong address.
    switch (command) {
    case 7:
        if (!has(2, 2) || Get16(r + 2) != address) return TAnswerFault::Address;
        if (!has(4, 2) || Get16(r + 4) != size) return TAnswerFault::Size;
        valueAt = 6;
        break;
    case 17:
        if (!has(4, 2) || Get16(r + 4) != address) return TAnswerFault::Address;
        if (!has(6, 2) || Get16(r + 6) != size) return TAnswerFault::Size;
        valueAt = 8;
        break;
    case 9:
        if (!has(2, 1) || r[2] != 1) return TAnswerFault::Size;
        if (!has(3, 2) || Get16(r + 3) != address) return TAnswerFault::Address;
        valueAt = 6;
        break;
    case 19:
        if (!has(3, 1) || r[3] != 1) return TAnswerFault::Size;
        if (!has(4, 2) || Get16(r + 4) != address) return TAnswerFault::Address;
        valueAt = 8;
        break;
    default: return TAnswerFault::DataType;  // no request carries another command
    }
    // A size above 4 is cut to what valueBytes holds; 0 or a negative size copies nothing.
    const size_t values = size < 0 ? 0 : std::min<size_t>(static_cast<size_t>(size), kValueBytesSize);
    // value bytes the answer lacks would be those of an older answer
    if (!has(valueAt, values)) return TAnswerFault::Size;
    std::copy(r + valueAt, r + valueAt + values, valueBytes);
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
