#pragma once
// A test's own sink for the COM layer's log lines, taken away again however the test ends, so that a failed
// assertion never leaves a sink behind that points into a finished test's frame.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/comserver/com_log.h"

namespace testsupport {

class TComLogScope {
public:
    // Keeps every line, for Lines().
    TComLogScope() {
        platform::comserver::SetComLog([this](const std::string& line) { lines_.push_back(line); });
    }
    explicit TComLogScope(std::function<void(const std::string&)> sink) {
        platform::comserver::SetComLog(std::move(sink));
    }
    ~TComLogScope() { platform::comserver::SetComLog(nullptr); }
    TComLogScope(const TComLogScope&) = delete;
    TComLogScope& operator=(const TComLogScope&) = delete;

    std::vector<std::string>& Lines() { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace testsupport
