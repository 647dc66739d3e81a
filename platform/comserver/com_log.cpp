/*
 * Passes log lines to one process-wide sink, or to the debugger output while none is set.
 * Exceptions from building or writing a line end here.
 */
#include "platform/comserver/com_log.h"

#include <windows.h>
#include <utility>

namespace platform::comserver {

namespace {
// Constructed at first use, so a line logged before SetComLog finds an empty sink, not an
// unconstructed one.
std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
}  // namespace

void SetComLog(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

void ComLog(const std::string& line) noexcept {
    try {
        if (Sink()) {
            Sink()(line);
        } else {
            OutputDebugStringA((line + "\n").c_str());
        }
    } catch (...) {
        // logging never stops a COM call
    }
}

void ComLogFailure(const char* context, const std::string& name, const char* reason) noexcept {
    try {
        ComLog(std::string(context) + name + ": " + reason);
    } catch (...) {
        // no memory for the line
    }
}

}  // namespace platform::comserver
