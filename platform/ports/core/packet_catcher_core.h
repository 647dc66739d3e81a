#pragma once
// The packet catchers of one port as a state machine fed with bytes and 55 ms ticks; no clock, no threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::core {

constexpr uint8_t kAnyByte = 0x3F;  // in a start or end string it matches any one byte

using TPacket = std::vector<uint8_t>;

struct TCatcherSettings {
    bool StartAnyData = false;   // a packet begins the moment the catcher is armed
    TPacket StartString;         // else: a packet begins where these bytes arrive in a row
    TPacket EndString;           // empty: no end string
    size_t PacketSize = 0;       // 0: no size condition; counts every byte collected, start bytes included
    bool IncludeStrings = true;  // the delivered packet holds the start and end bytes
    bool AutoEnable = false;     // armed again after every caught packet
    uint32_t TimeoutTicks = 0;   // 0: no time-out; else ticks from the packet's beginning
    size_t MaxPacket = 0;        // 0: unbounded; else a longer packet is dropped and the search starts again
};

class TCatcherHub;

class TCatcherState {
public:
    explicit TCatcherState(TCatcherSettings settings) : settings_(std::move(settings)) {}
    TCatcherState(const TCatcherState&) = delete;
    TCatcherState& operator=(const TCatcherState&) = delete;

    const TCatcherSettings& Settings() const { return settings_; }
    bool Enabled() const { return phase_ != Phase::Off; }
    bool Collecting() const { return phase_ == Phase::Collecting; }

    // For a catcher that listens on nothing; one attached to a hub is armed through the hub.
    void ArmAlone() { Arm(); }
    void DisarmAlone() { Disarm(); }

private:
    friend class TCatcherHub;
    enum class Phase { Off, Searching, Collecting };

    bool Arm();  // true when this began a packet
    void Disarm();
    void Restart();           // another catcher began a packet
    bool Search(uint8_t b);   // true when the start bytes are complete
    bool Collect(uint8_t b);  // true when the packet is complete
    void BeginPacket();

    TCatcherSettings settings_;
    Phase phase_ = Phase::Off;
    TPacket window_;  // the partial match of the start bytes
    TPacket packet_;  // collected bytes, start bytes included
    size_t bodyBegin_ = 0;
    uint32_t ticksLeft_ = 0;
};

// The catchers listening on one port, in the order they began to listen. Handlers run inside Feed and may arm or
// disarm any catcher of the hub, but must not attach, detach or destroy one.
class TCatcherHub {
public:
    using TDeliver = std::function<void(TCatcherState&, const TPacket&)>;

    void Attach(TCatcherState& c);
    void Detach(TCatcherState& c);  // disarms it too
    bool Listens(const TCatcherState& c) const;
    void Arm(TCatcherState& c);
    void Disarm(TCatcherState& c);
    void Feed(const uint8_t* data, size_t count, const TDeliver& deliver);
    void Tick();

private:
    void Began(TCatcherState& c);
    void Complete(TCatcherState& c, const TDeliver& deliver);

    std::vector<TCatcherState*> catchers_;
};

}  // namespace platform::core
