#pragma once
#include <functional>
#include <string>

namespace platform::comserver {

// Where the COM server layer and the COM method boundaries write their log lines; set once at start-up,
// before any client can call (the program points it at its main log).
void SetComLog(std::function<void(const std::string&)> sink);

// Never throws; without a sink the line goes to the debugger output.
void ComLog(const std::string& line) noexcept;

// Writes "<context><name>: <reason>"; for catch blocks, where building the line must not throw either.
void ComLogFailure(const char* context, const std::string& name, const char* reason) noexcept;

}  // namespace platform::comserver
