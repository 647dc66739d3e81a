#pragma once
// Waiting in a test for what the message loop brings about.
#include <windows.h>

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/message_pump.h"

namespace testsupport {

// Pumps until done() or the deadline.
inline testing::AssertionResult PumpUntil(const std::function<bool()>& done, DWORD deadline_ms = 30000) {
    if (PumpMessagesUntil(done, deadline_ms)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not done after " << deadline_ms << " ms of pumping messages";
}

}  // namespace testsupport
