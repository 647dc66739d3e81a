#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/win/win_error.h"

namespace testsupport {

// The call throws an EWinError with exactly this attempt and code, and says so in its text.
template <class Call>
inline testing::AssertionResult FailsWith(Call call, const std::string& attempted, uint32_t code) {
    try {
        call();
    } catch (const platform::EWinError& e) {
        const std::string text = attempted + " (error " + platform::HexCode(code) + ")";
        if (e.Attempted == attempted && e.Code == code && e.what() == text) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "got \"" << e.what() << "\", code " << e.Code << "; wanted \"" << text << "\"";
    }
    return testing::AssertionFailure() << "nothing thrown";
}

}  // namespace testsupport
