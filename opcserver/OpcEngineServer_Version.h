#pragma once
#include <windows.h>

namespace opcserver {

// The running program's file version; zeros when the file has no version resource that can be read.
struct TFileVersion {
    WORD Major = 0;
    WORD Minor = 0;
    WORD Build = 0;  // the fourth number of the file version
};

// Read from the file once per process.
TFileVersion RunningProgramVersion();

}  // namespace opcserver
