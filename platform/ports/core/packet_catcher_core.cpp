/*
 * Cuts packets out of a byte stream, with one state machine per catcher and a hub that shares the
 * bytes among them. While a catcher is collecting, it alone gets each byte; otherwise the
 * searching ones try it in the order they were attached. The first to complete its start bytes
 * takes the line, and the hub restarts the others. Nothing here locks, so callers must keep calls
 * on one hub apart.
 */
#include "platform/ports/core/packet_catcher_core.h"

#include <algorithm>

namespace platform::core {
namespace {

bool Matches(uint8_t pattern, uint8_t b) { return pattern == kAnyByte || pattern == b; }

bool IsPrefixOf(const TPacket& window, const TPacket& pattern) {
    if (window.size() > pattern.size()) return false;
    for (size_t i = 0; i < window.size(); ++i)
        if (!Matches(pattern[i], window[i])) return false;
    return true;
}

// Only bytes from index from onward may match, so start bytes never double as the end: with start
// 02 03 and end 03, the stored 03 does not finish the packet. from must not exceed the packet's
// size, or the unsigned subtraction wraps.
bool EndsWith(const TPacket& packet, size_t from, const TPacket& pattern) {
    if (pattern.empty() || packet.size() - from < pattern.size()) return false;
    size_t at = packet.size() - pattern.size();
    for (size_t i = 0; i < pattern.size(); ++i)
        if (!Matches(pattern[i], packet[at + i])) return false;
    return true;
}

}  // namespace

bool TCatcherState::Arm() {
    if (phase_ != Phase::Off) return false;
    if (settings_.StartAnyData || settings_.StartString.empty()) {
        BeginPacket();
        return true;
    }
    phase_ = Phase::Searching;
    window_.clear();
    return false;
}

void TCatcherState::Disarm() {
    phase_ = Phase::Off;
    window_.clear();
    packet_.clear();
}

void TCatcherState::Restart() {
    if (phase_ == Phase::Off) return;
    if (settings_.StartAnyData || settings_.StartString.empty()) {
        Disarm();  // its packet began at arming and cannot begin again
        return;
    }
    phase_ = Phase::Searching;
    window_.clear();
    packet_.clear();
}

void TCatcherState::BeginPacket() {
    phase_ = Phase::Collecting;
    packet_.clear();
    // The window holds the bytes as received, so places matched by a wildcard keep their real
    // values. Copy it before it is cleared below.
    if (settings_.IncludeStrings) packet_ = window_;
    bodyBegin_ = packet_.size();
    window_.clear();
    ticksLeft_ = settings_.TimeoutTicks;
}

// With start bytes A A B and input A A A B, the third A breaks the match, one A is dropped, and
// the B then completes A A B.
bool TCatcherState::Search(uint8_t b) {
    window_.push_back(b);
    // a broken partial match starts again at the byte after the one where it began
    while (!window_.empty() && !IsPrefixOf(window_, settings_.StartString)) window_.erase(window_.begin());
    if (window_.size() < settings_.StartString.size()) return false;
    BeginPacket();
    return true;
}

bool TCatcherState::Collect(uint8_t b) {
    packet_.push_back(b);
    // Start bytes that are not stored still count: with PacketSize 8 and two start bytes left out,
    // the packet ends at six stored bytes.
    const size_t collected = packet_.size() + (settings_.IncludeStrings ? 0 : settings_.StartString.size());
    if (EndsWith(packet_, bodyBegin_, settings_.EndString)) {
        if (!settings_.IncludeStrings) packet_.resize(packet_.size() - settings_.EndString.size());
        return true;
    }
    if (settings_.PacketSize != 0 && collected >= settings_.PacketSize) return true;
    if (settings_.MaxPacket != 0 && packet_.size() >= settings_.MaxPacket) {
        // no valid packet is this long: drop it and look for the next start
        phase_ = Phase::Off;
        packet_.clear();
        // Arm does nothing unless the phase is Off, hence the order above.
        Arm();
    }
    return false;
}

void TCatcherHub::Attach(TCatcherState& c) {
    if (!Listens(c)) catchers_.push_back(&c);
}

void TCatcherHub::Detach(TCatcherState& c) {
    c.Disarm();
    catchers_.erase(std::remove(catchers_.begin(), catchers_.end(), &c), catchers_.end());
}

bool TCatcherHub::Listens(const TCatcherState& c) const {
    return std::find(catchers_.begin(), catchers_.end(), &c) != catchers_.end();
}

void TCatcherHub::Arm(TCatcherState& c) {
    if (c.Arm()) Began(c);
}

void TCatcherHub::Disarm(TCatcherState& c) { c.Disarm(); }

void TCatcherHub::Began(TCatcherState& c) {
    for (TCatcherState* other : catchers_)
        if (other != &c) other->Restart();
}

// The packet is moved out and the catcher switched off before the handler runs, so the handler can
// arm it again without disturbing the bytes it was given.
void TCatcherHub::Complete(TCatcherState& c, const TDeliver& deliver) {
    TPacket packet;
    packet.swap(c.packet_);
    c.phase_ = TCatcherState::Phase::Off;
    c.window_.clear();
    if (deliver) deliver(c, packet);
    if (c.settings_.AutoEnable && Listens(c)) Arm(c);
}

void TCatcherHub::Feed(const uint8_t* data, size_t count, const TDeliver& deliver) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        // Looked up afresh for each byte, since the previous one may have begun or ended a packet.
        auto collector =
            std::find_if(catchers_.begin(), catchers_.end(), [](const TCatcherState* c) { return c->Collecting(); });
        if (collector != catchers_.end()) {
            // a catcher collecting a packet alone receives the bytes
            TCatcherState& c = **collector;
            if (c.Collect(b)) Complete(c, deliver);
            continue;
        }
        for (TCatcherState* c : catchers_) {
            if (c->phase_ != TCatcherState::Phase::Searching) continue;
            if (c->Search(b)) {
                Began(*c);
                // The others were just restarted; going on would feed them this byte as the first
                // of a new search.
                break;
            }
        }
    }
}

// A count of 3 runs out on the third tick after the packet began, whatever arrived in between.
void TCatcherHub::Tick() {
    for (TCatcherState* c : catchers_) {
        if (!c->Collecting() || c->settings_.TimeoutTicks == 0) continue;
        if (c->ticksLeft_ > 0) --c->ticksLeft_;
        if (c->ticksLeft_ == 0) c->Disarm();  // dropped, no event, not armed again
    }
}

}  // namespace platform::core
