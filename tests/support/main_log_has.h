#pragma once
// A check of a recording logger's main log for the tests; apart from the logger, which benchmarks use too.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/recording_logger.h"

namespace testsupport {

inline testing::AssertionResult MainHas(const TRecordingLogger& log, const std::string& part) {
    std::vector<std::string> lines = log.Main();
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "no main-log line holds \"" << part << "\"; the lines:";
    for (const std::string& line : lines) failure << "\n  " << line;
    return failure;
}

}  // namespace testsupport
