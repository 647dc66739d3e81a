#pragma once
// Requests to a controller: the sequence counter, the eight request payloads and the frame around them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bridge::core {

using TBytes = std::vector<uint8_t>;

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;

constexpr uint8_t kFunctionRead = 0x00;
constexpr uint8_t kFunctionWrite = 0x02;
constexpr uint8_t kFunctionReadAnswer = 0x01;
constexpr uint8_t kFunctionWriteAnswer = 0x03;

constexpr int32_t kFirstSequence = 177;
constexpr size_t kPaItem1 = 5;  // bytes of one item of command 9
constexpr size_t kPaItem2 = 6;  // bytes of one item of command 19

// The value a request carries: 10 is skipped so that a sequence byte never needs doubling.
int32_t NextSequence(int32_t sequence);

// 10 02, the payload with every 10 doubled, 10 03 and the check byte (written once, even when it is 10).
TBytes BuildFrame(const uint8_t* payload, size_t count);

// The host's acknowledgement of an answer: two bytes, no frame.
TBytes AckBytes();

// Request payloads; sequence is the already stepped counter. The write forms copy their value bytes from data,
// which must hold at least dataSize >= the bytes the request takes (else std::invalid_argument).
TBytes ReadKL1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size);
TBytes ReadKL2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size);
TBytes ReadPA1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count);
TBytes ReadPA2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count);
TBytes WriteKL1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size, const uint8_t* data,
                       size_t dataSize);
TBytes WriteKL2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint16_t size, const uint8_t* data,
                       size_t dataSize);
TBytes WritePA1Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count, const uint8_t* data,
                       size_t dataSize);
TBytes WritePA2Payload(uint8_t sequence, uint8_t station, uint16_t address, uint8_t count, const uint8_t* data,
                       size_t dataSize);

// Device types whose values have a byte encoding for a write ("STEP", "REAL", "TIME"). A write of any other type
// must send nothing: whatever bytes it carried would be a value the client never wrote.
bool HasWriteEncoding(int32_t deviceType);
extern const char* const kNoWriteEncodingText;  // main log, followed by the variable's name

}  // namespace bridge::core
