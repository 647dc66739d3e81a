#pragma once
// What the device rig's tests read and check, shared by the tests of each thread; they report through GoogleTest,
// which the rig itself does not use, so that benchmarks can run it.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/variant.h"
#include "tests/support/device_rig.h"
#include "tests/support/pump_until.h"

namespace bridge {

// Runs the message loop until done() or the deadline.
inline testing::AssertionResult PumpUntil(const std::function<bool()>& done, DWORD ms = 20000) {
    return testsupport::PumpUntil(done, ms);
}

// Stops the reader and waits for the writers; then the device's Lock must be free, neither held nor left
// abandoned by a thread that ended owning it.
testing::AssertionResult StopThreadsLeavesLockFree(TDeviceRig& rig);

double Number(const platform::TVariant& v);            // the value as a double; -1e300 when it has none
std::vector<uint16_t> ReadAddresses(TDeviceRig& rig);  // the addresses of the read requests heard, in order
// every wanted line appears in lines after the one before it
testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);
TDeviceSetup OneVariable(TVariableSetup v, int family = 1);

}  // namespace bridge
