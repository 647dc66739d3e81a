/*
 * Reads the version numbers of the running executable from its version resource. Each step that
 * fails returns the zero-initialised result instead of raising.
 */
#include "opcserver/OpcEngineServer_Version.h"

#include <string>
#include <vector>

#include "platform/win/program_path.h"

namespace opcserver {

TFileVersion RunningProgramVersion() {
    TFileVersion version;
    const std::wstring path = platform::ProgramPath();
    if (path.empty()) return version;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return version;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return version;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return version;
    version.Major = HIWORD(fixed->dwFileVersionMS);
    version.Minor = LOWORD(fixed->dwFileVersionMS);
    version.Build = LOWORD(fixed->dwFileVersionLS);
    return version;
}

}  // namespace opcserver
