#pragma once
#include <string>

namespace platform {

// The full path of the running program's file.
std::string ProgramPath();

// The folder of the running program's file, with its trailing separator.
std::string ProgramFolder();

}  // namespace platform
