#pragma once
#include <string>

namespace platform {

// The running program's file; empty if the system cannot tell.
std::wstring ProgramPath();
// Its file name without the extension, as the programs title their boxes and name their classes.
std::wstring ProgramName();
// Its folder with the trailing separator, in ANSI as the programs' files are opened.
std::string ProgramFolder();

}  // namespace platform
