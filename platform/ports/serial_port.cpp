/*
 * Opens a COM port for overlapped I/O, reads it on a thread of its own and writes it from the
 * calling thread. ReadLoop hands bytes to Received until stop_ is set or the line fails; a failure
 * is posted as Lost, and HandleEvent then closes the port on the main thread. Open and Close both
 * advance session_, which tells a current event from a stale one. writeLock_ keeps Close from
 * taking the handle away under a write.
 */
#include "platform/ports/serial_port.h"

#include <string>

#include "platform/ports/port_error.h"

namespace platform {
namespace {

constexpr DWORD kBufferSize = 4096;
// Reads return at once with what has arrived (a read waiting for data never completed on a pty under Wine);
// between empty reads the line rests this long.
constexpr DWORD kPollMs = 10;
constexpr DWORD kWriteLimitMs = 5000;  // a line that takes no bytes for this long fails the write

// Manual reset: once set, an event stays set until ResetEvent. The reader thus sees stop_ at
// whichever wait comes next, and Open must clear it before starting another reader.
THandle NewEvent() {
    THandle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!e) throw EPortError("cannot create an event", GetLastError());
    return e;
}

}  // namespace

TSerialPort::TSerialPort() : stop_(NewEvent()), writeDone_(NewEvent()) {}

TSerialPort::~TSerialPort() {
    // Cleared first, so that Close runs no handler during destruction. Closing here joins the
    // reader while the members it uses still exist.
    OnOpen = nullptr;
    OnClose = nullptr;
    Close();
}

void TSerialPort::Open() {
    if (open_) return;
    if (comNumber_ == 0) throw EPortError("serial port number 0 names no port");
    // The prefix is needed for numbers above 9; a plain COM10 would be taken for a file name.
    const std::string name = "\\\\.\\COM" + std::to_string(comNumber_);
    // The handle stays in a local until setup is complete: a throw below leaves file_ and open_ as
    // they were, and Open can be called again.
    TFileHandle file(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr));
    if (!file) throw EPortError("cannot open " + name, GetLastError());

    SetupComm(file.get(), kBufferSize, kBufferSize);
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(file.get(), &dcb)) throw EPortError("cannot read the settings of " + name, GetLastError());
    dcb.BaudRate = baud_;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(file.get(), &dcb)) throw EPortError("cannot set up " + name, GetLastError());
    COMMTIMEOUTS t = {};
    // MAXDWORD with both read totals at 0 makes a read return at once, even with nothing. The
    // write multiplier stays 0, so the write limit does not grow with the length.
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutConstant = kWriteLimitMs;
    if (!SetCommTimeouts(file.get(), &t)) throw EPortError("cannot set the time-outs of " + name, GetLastError());
    EscapeCommFunction(file.get(), CLRDTR);
    EscapeCommFunction(file.get(), CLRRTS);
    PurgeComm(file.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);

    ResetEvent(stop_.get());
    const uint32_t session = ++session_;
    // The reader gets the raw handle because file_ is filled only after the thread has started.
    HANDLE h = file.get();
    reader_ = std::thread([this, h, session] { ReadLoop(h, session); });
    {
        TCsGuard g(writeLock_);
        file_ = std::move(file);
        open_ = true;
    }
    FireOpen();
}

void TSerialPort::Close() {
    if (!reader_.joinable() && !file_) return;
    const bool wasOpen = open_;
    {
        TCsGuard g(writeLock_);  // after this no write touches the handle
        open_ = false;
    }
    // The reader still uses its raw copy of the handle, so it is stopped and joined before the
    // file is closed. After the join nothing more can be queued, and DropReceived leaves the queue
    // empty.
    SetEvent(stop_.get());
    if (reader_.joinable()) reader_.join();
    file_.reset();
    ++session_;  // events the reader posted are stale now
    DropReceived();
    if (wasOpen) FireClose();
}

void TSerialPort::Write(const uint8_t* data, size_t count) {
    TCsGuard g(writeLock_);
    if (!open_) throw EPortError("serial port not open");
    if (count == 0) return;
    OVERLAPPED ov = {};
    ov.hEvent = writeDone_.get();
    ResetEvent(ov.hEvent);
    DWORD written = 0;
    if (!WriteFile(file_.get(), data, static_cast<DWORD>(count), &written, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) throw EPortError("serial write failed", GetLastError());
        // ov lives on this stack, so the call waits until the operation has ended. writeDone_ can
        // serve every write because writeLock_ is held throughout.
        if (!GetOverlappedResult(file_.get(), &ov, &written, TRUE))
            throw EPortError("serial write failed", GetLastError());
    }
    // A write that runs into its time-out can complete without an error but short, for example 60
    // bytes of 100.
    if (written != count) throw EPortError("serial write timed out");
}

void TSerialPort::ReadLoop(HANDLE file, uint32_t session) {
    THandle readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readDone) {
        Post(TEvent::Lost, session);
        return;
    }
    uint8_t buf[kBufferSize];
    for (;;) {
        OVERLAPPED ov = {};
        ov.hEvent = readDone.get();
        ResetEvent(ov.hEvent);
        DWORD got = 0;
        if (!ReadFile(file, buf, sizeof buf, &got, &ov)) {
            if (GetLastError() != ERROR_IO_PENDING) break;
            // With both events set the lower index wins, so a stop goes before data. The return
            // paths for a stop post nothing; a break leads to Lost.
            HANDLE waits[2] = {stop_.get(), readDone.get()};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                CancelIo(file);
                // The cancelled read may still touch buf and ov, so it must have ended before the
                // return frees them.
                GetOverlappedResult(file, &ov, &got, TRUE);
                return;  // asked to stop
            }
            if (!GetOverlappedResult(file, &ov, &got, FALSE)) break;
        }
        if (got > 0) Received(buf, got);
        // After data the wait is 0 and the next read follows at once; after an empty read it lasts
        // kPollMs, and stop_ cuts it short.
        if (WaitForSingleObject(stop_.get(), got > 0 ? 0 : kPollMs) == WAIT_OBJECT_0) return;
    }
    Post(TEvent::Lost, session);  // the line failed: the main thread closes the port
}

void TSerialPort::HandleEvent(TEvent event, uint32_t session) {
    // If a Lost of session 1 is dispatched after a Close and a new Open, session_ is already 3 and
    // the new connection stays open.
    if (event == TEvent::Lost && session == session_ && open_) Close();
}

}  // namespace platform
