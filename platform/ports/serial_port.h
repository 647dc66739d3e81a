#pragma once
// A serial line \\.\COMn: 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS off, 4096-byte buffers.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/ports/port.h"
#include "platform/win/handle.h"

namespace platform {

class TSerialPort : public TPort {
public:
    TSerialPort();
    ~TSerialPort() override;

    void SetComNumber(uint16_t number) { comNumber_ = number; }  // 0 names no port: Open fails
    uint16_t ComNumber() const { return comNumber_; }
    void SetBaud(uint32_t baud) { baud_ = baud; }
    uint32_t Baud() const { return baud_; }

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    void Write(const uint8_t* data, size_t count) override;

private:
    void HandleEvent(TEvent event, uint32_t session) override;
    void ReadLoop(HANDLE file, uint32_t session);

    uint16_t comNumber_ = 1;
    uint32_t baud_ = 2400;
    TFileHandle file_;
    THandle stop_;
    THandle writeDone_;
    std::thread reader_;
    TCriticalSection writeLock_;  // one frame per write; Close waits for a write in progress
    std::atomic<bool> open_{false};
    uint32_t session_ = 0;
};

}  // namespace platform
