/*
 * Builds frames from payloads and, byte by byte, recovers payloads from a stream. Both directions
 * start the sum at 0x13 and add the payload bytes without their doubling, so the two must change
 * together.
 */
#include "tools/dactosim/sim_frame.h"

namespace dactosim {

TBytes Frame(const TBytes& payload, bool badCheck) {
    TBytes out = {0x10, 0x02};
    unsigned sum = 0x13;
    for (uint8_t b : payload) {
        // A doubled 10 counts once. Payload 10 05 sums to 13 + 10 + 05 = 28 hex, which makes the
        // check byte D7.
        sum += b;
        out.push_back(b);
        if (b == 0x10) out.push_back(0x10);
    }
    out.push_back(0x10);
    out.push_back(0x03);
    uint8_t check = static_cast<uint8_t>(~sum & 0xFF);
    if (badCheck) check = static_cast<uint8_t>(check + 1);
    // Never doubled, even when it is 10: the reader takes the one byte after 10 03 as it stands.
    out.push_back(check);
    return out;
}

TFrameReader::TEvent TFrameReader::Put(uint8_t b) {
    switch (state_) {
    case TState::Idle:
        if (b == 0x10) state_ = TState::IdleDle;
        return TEvent::None;
    case TState::IdleDle:
        if (b == 0x02) {
            state_ = TState::Body;
            payload_.clear();
            sum_ = 0x13;
            return TEvent::None;
        }
        // Staying here on a repeated 10 lets 10 10 02 still open a frame.
        state_ = b == 0x10 ? TState::IdleDle : TState::Idle;
        return b == 0x06 ? TEvent::HostAck : TEvent::None;
    case TState::Body:
        if (b == 0x10) {
            state_ = TState::BodyDle;
        } else {
            payload_.push_back(b);
            sum_ += b;
        }
        return TEvent::None;
    case TState::BodyDle:
        if (b == 0x10) {
            payload_.push_back(b);
            sum_ += b;
            state_ = TState::Body;
        } else if (b == 0x03) {
            state_ = TState::Check;
        } else if (b == 0x02) {  // a new frame begins: the broken one is lost
            payload_.clear();
            sum_ = 0x13;
            state_ = TState::Body;
            return TEvent::BadFrame;
        } else {
            state_ = TState::Idle;
            return TEvent::BadFrame;
        }
        return TEvent::None;
    case TState::Check:
        state_ = TState::Idle;
        // The payload stays readable until the next 10 02 clears it.
        return static_cast<uint8_t>(~sum_ & 0xFF) == b ? TEvent::Frame : TEvent::BadFrame;
    }
    return TEvent::None;
}

}  // namespace dactosim
