// Arbitrary byte streams through both packet catchers of a device and the answer unpacking and checks.
// The input is a script: 00 arm the acknowledgement catcher, 01 arm the answer catcher, 02 disarm both,
// 03 N: N ticks, 04 N: the next N bytes arrive as one piece; any other byte arrives on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bridge/core/link_answer.h"
#include "bridge/core/link_catchers.h"
#include "bridge/core/link_frame.h"
#include "platform/ports/core/packet_catcher_core.h"

using namespace bridge::core;
using platform::core::TCatcherHub;
using platform::core::TCatcherState;
using platform::core::TPacket;

namespace {

void CheckAll(const uint8_t (&response)[kResponseSize], size_t length, uint16_t address, int32_t size) {
    for (int32_t command : {7, 9, 17, 19, 0}) {
        uint8_t value[kValueBytesSize] = {};
        CheckAnswer(response, length, command, address, size, value);
    }
}

// A frame the controller could send, made of the input's first bytes, is caught whole and accepted exactly when
// its length fits; only payloads without a 10 after the leading one are sure to survive the catcher.
void RoundTrip(const uint8_t* data, size_t size) {
    TBytes payload = {kDle};
    for (size_t i = 0; i < size && payload.size() < 20; ++i)
        if (data[i] != kDle) payload.push_back(data[i]);
    const TBytes frame = BuildFrame(payload.data(), payload.size());
    TCatcherHub hub;
    TCatcherState response(ResponseCatcherSettings());
    hub.Attach(response);
    hub.Arm(response);
    std::vector<TPacket> caught;
    hub.Feed(frame.data(), frame.size(), [&](TCatcherState&, const TPacket& p) { caught.push_back(p); });
    if (caught.size() != 1 || caught[0] != frame) std::abort();
    const size_t unpacked = payload.size() - 1;
    uint8_t r[kResponseSize] = {};
    const bool accepted =
        UnpackAnswer(frame.data(), frame.size(), unpacked > 0 ? payload[1] : -1, unpacked > 1 ? payload[2] : 0, r) > 0;
    if (accepted != (unpacked >= 3 && unpacked <= 15)) std::abort();
    for (size_t i = 3; accepted && i < payload.size(); ++i)
        if (r[i - 3] != payload[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoundTrip(data, size);

    uint8_t direct[kResponseSize] = {};
    if (size >= 2) {
        if (const size_t n = UnpackAnswer(data, size, data[0], data[1], direct)) CheckAll(direct, n, 0, 4);
    }

    TCatcherHub hub;
    TCatcherState ack(AckCatcherSettings());
    TCatcherState response(ResponseCatcherSettings());
    hub.Attach(ack);
    hub.Attach(response);
    const int32_t sequence = size > 0 ? data[0] : 0;
    const uint8_t station = size > 1 ? data[1] : 0;
    uint8_t r[kResponseSize] = {};
    auto deliver = [&](TCatcherState& c, const TPacket& p) {
        if (&c == &ack) {
            if (p.size() > 4) std::abort();
            hub.Disarm(ack);
            return;
        }
        if (p.size() > 1024) std::abort();
        if (const size_t n = UnpackAnswer(p.data(), p.size(), sequence, station, r))
            CheckAll(r, n, static_cast<uint16_t>(sequence), station);
        else
            hub.Arm(response);
    };
    for (size_t i = 0; i < size; ++i) {
        const uint8_t op = data[i];
        if (op == 0x00) {
            hub.Arm(ack);
        } else if (op == 0x01) {
            hub.Arm(response);
        } else if (op == 0x02) {
            hub.Disarm(ack);
            hub.Disarm(response);
        } else if (op == 0x03 && i + 1 < size) {
            for (unsigned n = data[++i]; n > 0; --n) hub.Tick();
        } else if (op == 0x04 && i + 1 < size) {
            const size_t n = data[++i];
            const size_t take = n < size - i - 1 ? n : size - i - 1;
            // a copy of exactly the piece, so that reading past it is caught
            std::vector<uint8_t> piece(data + i + 1, data + i + 1 + take);
            hub.Feed(piece.data(), piece.size(), deliver);
            i += take;
        } else {
            hub.Feed(&data[i], 1, deliver);
        }
    }
    return 0;
}
