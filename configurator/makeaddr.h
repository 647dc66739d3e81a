#pragma once
// The outside PLN conversion: "makeaddr.bat" of the program's folder, started with the PLN file's path.
#include <string>

namespace configurator {

constexpr const char* kMakeAddrBatch = "makeaddr.bat";

// Both paths in double quotes, one blank between them. The command interpreter would expand a "%" inside a quoted
// path, so such a path is refused with a message instead of reaching the batch file changed.
std::string MakeAddrCommandLine(const std::string& batch, const std::string& pln);

// Starts the batch file in a window of its own and does not wait for it; a missing batch file or a refused start
// throws with its message.
void StartMakeAddr(const std::string& program_folder, const std::string& pln);

}  // namespace configurator
