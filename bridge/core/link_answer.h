#pragma once
// Answers of a controller: unpacking a caught frame and checking it against the variable it answers.
#include <cstddef>
#include <cstdint>

namespace bridge::core {

constexpr size_t kResponseSize = 13;  // the longest answer from its function byte on is 12 bytes
constexpr size_t kValueBytesSize = 4;

// packet: the caught bytes from the start bytes 10 02 10 10 to the check byte. Accepted when the unpacked payload
// after the leading 10 holds 3 to 15 bytes, the check byte is right and sequence and station are the expected
// ones; then the answer from its function byte on is copied into response and the rest of response is kept.
// Returns the number of answer bytes copied (at least 1), 0 when the frame is not accepted.
size_t UnpackAnswer(const uint8_t* packet, size_t length, int32_t sequence, uint8_t station,
                    uint8_t (&response)[kResponseSize]);

enum class TAnswerFault { None, DataType, Address, Size };

// Checks the first answerLength bytes of response against a variable: a byte the check needs beyond them fails
// that check, so that a short answer is never completed by an older one. On success the size value bytes are
// copied into valueBytes (the others keep their contents).
TAnswerFault CheckAnswer(const uint8_t (&response)[kResponseSize], size_t answerLength, int32_t command,
                         uint16_t address, int32_t size, uint8_t (&valueBytes)[kValueBytesSize]);

// Packet-log text of a fault, followed at once by the variable's name.
const char* AnswerFaultText(TAnswerFault fault);

}  // namespace bridge::core
