#pragma once
// One device of a real TServer, loaded from files in a temporary folder, talking to the controller simulator
// over TCP or a serial pty; the test's thread is the main thread and runs the message loop while it waits.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/server.h"
#include "platform/win/variant.h"
#include "tests/support/recording_logger.h"
#include "tests/support/temp_folder.h"
#include "tests/support/sim_process.h"
#include "tests/support/pump_until.h"

namespace bridge {

// Data types of the rig's device files, by name.
constexpr const char* kStep = "Step";    // "STEP", "WORD"
constexpr const char* kReal = "Real";    // "REAL", "FLOAT"
constexpr const char* kTime = "Time";    // "TIME", "WORD"
constexpr const char* kDelta = "Delta";  // "DELTATIME", "LONGWORD"
constexpr const char* kDate = "Date";    // "DATE", "String"

struct TVariableSetup {
    std::string Name;
    uint16_t Address = 0;
    int Priority = 1;
    std::string Type = kStep;
    std::string Low = "0";
    std::string High = "65535";
    bool KL = true;  // "KLValue": commands 7/17, else 9/19
};

struct TDeviceSetup {
    int Family = 1;      // Verze
    int Timeout = 5000;  // generous, so that a loaded machine does not fail reads the test wants good
    bool Serial = false;
    std::vector<TVariableSetup> Vars;
};

// What the simulator heard from the host, in order.
struct THeard {
    char Kind = 0;  // 'Q' request, 'A' our acknowledgement, 'X' a bad frame
    std::vector<uint8_t> Payload;
    uint8_t Sequence() const { return Payload.at(1); }
    bool IsWrite() const { return Payload.at(3) == 0x02; }
    uint16_t Address() const;
};

class TDeviceRig {
public:
    // simArgs: extra dactosim options (--var, --fault).
    TDeviceRig(const TDeviceSetup& setup, const std::string& simArgs);
    ~TDeviceRig();

    bool Ready() const { return ready_; }
    TServer& Server() { return *server_; }
    TDacto& Device() { return *server_->Devices.at(0); }
    testsupport::TSimProcess& Sim() { return *sim_; }
    testsupport::TRecordingLogger& Log() { return log_; }

    // Runs the message loop until done() or the deadline.
    template <class F>
    testing::AssertionResult PumpUntil(F done, DWORD ms = 20000) {
        return testsupport::PumpUntil(done, ms);
    }

    // Everything heard so far (fetched from the simulator and kept).
    const std::vector<THeard>& Heard();
    size_t RequestsTo(uint16_t address, bool writes);

    platform::TVariant Value(int index);
    bool Valid(int index);
    platform::TVariant LastGood(int index);           // with the device's threads at rest
    bool Write(int index, platform::TVariant value);  // false: refused
    bool WritersDone() { return Device().RunningWriters.load() == 0; }

    // Stops the reader and waits for the writers; then the device's Lock must be free, neither held nor left
    // abandoned by a thread that ended owning it.
    testing::AssertionResult StopThreadsLeavesLockFree();
    // Ends the device list as the window does.
    void Destroy();

private:
    testsupport::TTempFolder folder_;
    testsupport::TRecordingLogger log_;
    std::unique_ptr<testsupport::TSimProcess> sim_;
    std::unique_ptr<TServer> server_;
    std::vector<THeard> heard_;
    std::string comLink_;
    bool ready_ = false;
};

// What the rig's tests read and check, shared by the tests of each thread.
double Number(const platform::TVariant& v);            // the value as a double; -1e300 when it has none
std::vector<uint16_t> ReadAddresses(TDeviceRig& rig);  // the addresses of the read requests heard, in order
// every wanted line appears in lines after the one before it
testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);
TDeviceSetup OneVariable(TVariableSetup v, int family = 1);

}  // namespace bridge
