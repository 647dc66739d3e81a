#pragma once
// One interface for the serial line and the TCP connection to a controller. Open, close, the open and close events
// and every packet a catcher takes happen on the thread that created the port (the main thread, through its message
// loop); Write may be called from any thread and writes its bytes in one piece.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ports/core/packet_catcher_core.h"
#include "platform/win/critical_section.h"

namespace platform {

class TPacketCatcher;
class TPortWindow;

class TPort {
public:
    TPort(const TPort&) = delete;
    TPort& operator=(const TPort&) = delete;
    virtual ~TPort();

    // Throws EPortError when the port cannot be opened. A serial port is open on return and has run OnOpen;
    // a TCP port connects in the background and runs OnOpen when connected (a refused connection runs nothing).
    virtual void Open() = 0;
    // Runs OnClose when the port was open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Throws EPortError, sending nothing, when the port is not open.
    virtual void Write(const uint8_t* data, size_t count) = 0;

    std::function<void()> OnOpen;
    std::function<void()> OnClose;

protected:
    TPort();

    enum class TEvent { Connected, ConnectFailed, Lost };

    // From the port's own threads: bytes for the catchers, and events for HandleEvent on the main thread.
    void Received(const uint8_t* data, size_t count);
    void Post(TEvent event, uint32_t session);
    virtual void HandleEvent(TEvent event, uint32_t session) = 0;

    void DropReceived();  // bytes not yet delivered when the port closes
    void FireOpen();
    void FireClose();

private:
    friend class TPacketCatcher;
    friend class TPortWindow;

    void Deliver();  // main thread
    void Tick();     // main thread, every 55 ms
    void Attach(TPacketCatcher& catcher);
    void Detach(TPacketCatcher& catcher);

    uint32_t id_;
    std::mutex incomingLock_;
    std::vector<uint8_t> incoming_;
    mutable TCriticalSection hubLock_;  // the catchers' state: armed from device threads, fed on the main thread
    core::TCatcherHub hub_;
    std::vector<TPacketCatcher*> catchers_;
};

}  // namespace platform
