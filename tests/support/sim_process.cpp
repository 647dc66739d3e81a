/*
 * Launches the simulator through a Unix shell, learns its ports from a file it writes when ready,
 * and then exchanges text lines with it over loopback TCP. The constructor does all of this in
 * order and leaves the object not ready if a step fails. Control needs that connection, and the
 * destructor uses it to send the quit line.
 */
#include "tests/support/sim_process.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {
namespace {

using TToUnix = char*(CDECL*)(LPCWSTR);

std::wstring Wide(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    // The buffer starts with one wide character per byte, which is enough, and shrinks to the
    // count really converted.
    w.resize(MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], static_cast<int>(w.size())));
    return w;
}

void Replace(std::string& s, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that contains the placeholder
    // is not replaced again.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
    auto toUnix = reinterpret_cast<TToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function; elsewhere the path comes back empty.
    if (!toUnix) return "";
    char* p = toUnix(Wide(windowsPath).c_str());
    if (!p) return "";
    std::string s = p;
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

std::string TempDir() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static int counter = 0;
    const std::string dir = std::string(base) + "linktest-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(++counter) + "-" + std::to_string(GetTickCount());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string TSimProcess::SimPath() { return DACTOSIM_PATH; }

TSimProcess::TSimProcess(const std::string& shellCommand) {
    const std::string dir = TempDir();
    const std::string ready = dir + "\\sim.ready";
    std::string command = shellCommand;
    Replace(command, "READY", Quote(UnixPath(ready)));
    Replace(command, "SIM", Quote(SimPath()));
    // Wine starts a Unix program when asked for one; its output must not hold the test runner's pipes open
    std::string line = "/bin/sh -c \"(" + command + ") </dev/null >/dev/null 2>&1\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);

    const DWORD start = GetTickCount();
    std::string text;
    // The unsigned difference stays right when the tick count wraps to zero.
    while (GetTickCount() - start < 10000) {
        std::ifstream in(ready);
        // The file may be absent or still empty, so each round opens it afresh.
        if (std::getline(in, text) && !text.empty()) break;
        Sleep(20);
    }
    // Returning here leaves socket_ invalid, and the destructor then has nothing to close.
    if (std::sscanf(text.c_str(), "tcp=%d control=%d", &tcp_, &control_) != 2 || control_ == 0) return;

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(control_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ready_ = connect(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

TSimProcess::~TSimProcess() {
    if (socket_ == INVALID_SOCKET) return;
    Control("quit");
    closesocket(socket_);
    WSACleanup();
}

std::string TSimProcess::Control(const std::string& line) {
    if (!ready_) return "";
    const std::string out = line + "\n";
    if (send(socket_, out.data(), static_cast<int>(out.size()), 0) != static_cast<int>(out.size())) return "";
    std::string reply;
    char c;
    // Reads byte by byte so that nothing behind the newline is taken; a connection that ends
    // earlier drops the partial reply.
    while (recv(socket_, &c, 1, 0) == 1) {
        if (c == '\n') return reply;
        reply += c;
    }
    return "";
}

}  // namespace testsupport
