#pragma once
// The controller's side of the framing: kept apart from the server's frame code on purpose, so that a fault in
// one is not hidden by the same fault in the other.
#include <cstdint>
#include <vector>

namespace dactosim {

using TBytes = std::vector<uint8_t>;

// 10 02, payload with 10 doubled, 10 03, check byte; badCheck spoils the check byte.
TBytes Frame(const TBytes& payload, bool badCheck = false);

// Cuts frames out of the byte stream from the host; unstuffs the doubled 10 bytes and tests the check byte.
class TFrameReader {
public:
    enum class TEvent { None, Frame, BadFrame, HostAck };
    // Feeds one byte; on TEvent::Frame the payload is in Payload().
    TEvent Put(uint8_t b);
    const TBytes& Payload() const { return payload_; }

private:
    enum class TState { Idle, IdleDle, Body, BodyDle, Check };
    TState state_ = TState::Idle;
    TBytes payload_;
    unsigned sum_ = 0;
};

}  // namespace dactosim
