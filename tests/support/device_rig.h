#pragma once
// One device of a real TServer, loaded from files in a temporary folder, talking to the controller simulator
// over TCP or a serial pty; the test's thread is the main thread and runs the message loop while it waits.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/server.h"
#include "platform/win/variant.h"
#include "tests/support/recording_logger.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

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

    // Everything heard so far (fetched from the simulator and kept).
    const std::vector<THeard>& Heard();
    size_t RequestsTo(uint16_t address, bool writes);

    platform::TVariant Value(int index);
    bool Valid(int index);
    platform::TVariant LastGood(int index);           // with the device's threads at rest
    bool Write(int index, platform::TVariant value);  // false: refused
    bool WritersDone() { return Device().RunningWriters.load() == 0; }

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

}  // namespace bridge
