// The wire side of a device: requests, acknowledgements and the answers caught on the main thread.
#include <vector>

#include "bridge/core/link_answer.h"
#include "bridge/core/link_frame.h"
#include "bridge/core/logger.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"
#include "platform/ports/port_error.h"

namespace bridge {

void TDacto::SendFrame(const uint8_t* payload, size_t count) {
    // The request methods step the counter before they get here, so a number is used up even when
    // this throws.
    if (!ActivePort) throw platform::EPortError("the device has no port");
    const core::TBytes frame = core::BuildFrame(payload, count);
    ActivePort->Write(frame.data(), frame.size());
}

// The whole counter is stored and its low byte goes into the request. Load and store are two
// separate steps, so requests of one device must be made one at a time, or two could carry the
// same number.
uint8_t TDacto::StepSequence() {
    const int32_t next = core::NextSequence(Sequence.load());
    Sequence.store(next);
    return static_cast<uint8_t>(next);
}

// The counter is stepped before the frame is sent, so ResponseReceived already compares with this
// request's number when the answer comes in. The other request methods follow the same path: step,
// payload, frame.
void TDacto::RequestReadKL1(uint16_t address, uint16_t size) {
    const core::TBytes p = core::ReadKL1Payload(StepSequence(), Station, address, size);
    SendFrame(p.data(), p.size());
}

void TDacto::RequestReadKL2(uint16_t address, uint16_t size) {
    const core::TBytes p = core::ReadKL2Payload(StepSequence(), Station, address, size);
    SendFrame(p.data(), p.size());
}

void TDacto::RequestReadPA1(uint16_t address, uint8_t count) {
    const core::TBytes p = core::ReadPA1Payload(StepSequence(), Station, address, count);
    SendFrame(p.data(), p.size());
}

void TDacto::RequestReadPA2(uint16_t address, uint8_t count) {
    const core::TBytes p = core::ReadPA2Payload(StepSequence(), Station, address, count);
    SendFrame(p.data(), p.size());
}

// If dataSize is too short the payload builder throws before SendFrame is reached: nothing goes
// out, though the counter has moved on.
void TDacto::RequestWriteKL1(uint16_t address, uint16_t size, const uint8_t* data, size_t dataSize) {
    const core::TBytes p = core::WriteKL1Payload(StepSequence(), Station, address, size, data, dataSize);
    SendFrame(p.data(), p.size());
}

void TDacto::RequestWriteKL2(uint16_t address, uint16_t size, const uint8_t* data, size_t dataSize) {
    const core::TBytes p = core::WriteKL2Payload(StepSequence(), Station, address, size, data, dataSize);
    SendFrame(p.data(), p.size());
}

void TDacto::RequestWritePA1(uint16_t address, uint8_t count, const uint8_t* data, size_t dataSize) {
    const core::TBytes p = core::WritePA1Payload(StepSequence(), Station, address, count, data, dataSize);
    SendFrame(p.data(), p.size());
}

void TDacto::RequestWritePA2(uint16_t address, uint8_t count, const uint8_t* data, size_t dataSize) {
    const core::TBytes p = core::WritePA2Payload(StepSequence(), Station, address, count, data, dataSize);
    SendFrame(p.data(), p.size());
}

// The two bytes go straight to the port, since SendFrame would wrap them in a frame.
void TDacto::SendAck() {
    if (!ActivePort) throw platform::EPortError("the device has no port");
    const core::TBytes ack = core::AckBytes();
    ActivePort->Write(ack.data(), ack.size());
}

// Hands an answer over to the transaction. Response and ResponseLength are written before the
// release store to Received, so a thread that sees Received true with an acquire load also sees
// both complete. Exceptions are swallowed here so that none reaches the port's event code.
void TDacto::ResponseReceived(platform::TPacketCatcher& catcher, const std::vector<uint8_t>& packet) {
    try {
        // an answer already taken is being read by the transaction: a second one must not overwrite it
        if (!Received.load(std::memory_order_acquire)) {
            const size_t length = core::UnpackAnswer(packet.data(), packet.size(), Sequence.load(), Station, Response);
            // A length of 0 means the packet was not accepted as the answer to the current
            // sequence number and station.
            if (length > 0) {
                ResponseLength = length;
                Received.store(true, std::memory_order_release);
                return;
            }
        }
        // Reached when the packet was not taken: the catcher must go on listening. After a taken
        // answer it is not switched on here.
        catcher.SetEnabled(true);
    } catch (...) {
    }
}

// The packet's content is not looked at; its arrival is the acknowledgement. Unlike above, the
// catcher is switched off once it has done its work.
void TDacto::AckReceived(platform::TPacketCatcher& catcher, const std::vector<uint8_t>&) {
    try {
        Acked.store(true, std::memory_order_release);
        catcher.SetEnabled(false);
    } catch (...) {
    }
}

// Meant to run after Received was seen true, as it reads Response and ResponseLength. It checks
// them against the variable's command, address and size and hands ValueBytes to the check to be
// filled; a fault goes to the packet log with the variable's name.
bool TDacto::ValidateResponse(const TVariable& variable) {
    const core::TAnswerFault fault =
        core::CheckAnswer(Response, ResponseLength, variable.Command, variable.Address, variable.Size, ValueBytes);
    if (fault == core::TAnswerFault::None) return true;
    Log.loguj_paket(core::AnswerFaultText(fault) + variable.Name);
    return false;
}

// Ask this before a write request: on false the refusal is already in the main log and nothing may
// be sent.
bool TDacto::WriteHasValueBytes(const TVariable& variable) {
    if (core::HasWriteEncoding(variable.DeviceType)) return true;
    Log.loguj_main(core::kNoWriteEncodingText + variable.Name);
    return false;
}

}  // namespace bridge
