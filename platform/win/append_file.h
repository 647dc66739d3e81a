#pragma once
#include <string>

namespace platform {

// Appends bytes at the end of a file, creating it when missing and never truncating it. The file is closed again
// before the call returns, so other programs can read it in between. False when it cannot be opened or written.
bool AppendToFile(const std::string& path, const std::string& bytes);

}  // namespace platform
