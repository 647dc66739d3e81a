// opcwatch: a small OPC DA 2.0 client. Subscribes to every variable of a local server (or to the ids given) and
// prints each change with its quality and time stamp until Ctrl-C, or writes one value.
//   opcwatch [--progid P] [--rate MS] [--seconds N] [ID...]
//   opcwatch [--progid P] --write ID=VALUE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win/com_init.h"
#include "tools/opcwatch/watch_client.h"

namespace {

DWORD g_mainThread = 0;

BOOL WINAPI OnConsoleControl(DWORD) {
    PostThreadMessageW(g_mainThread, WM_QUIT, 0, 0);
    return TRUE;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: opcwatch [--progid P] [--rate MS] [--seconds N] [ID...]\n"
                 "       opcwatch [--progid P] --write ID=VALUE\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring progId = L"dactoserver.TVirlo80.1";
    DWORD rate = 500;
    DWORD seconds = 0;
    std::wstring write;
    std::vector<std::wstring> ids;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == L"--progid" && hasValue)
            progId = argv[++i];
        else if (arg == L"--rate" && hasValue)
            rate = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        else if (arg == L"--seconds" && hasValue)
            seconds = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        else if (arg == L"--write" && hasValue)
            write = argv[++i];
        else if (arg.rfind(L"--", 0) == 0)
            return Usage();
        else
            ids.push_back(arg);
    }
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    opcwatch::TWatchClient client;
    if (!client.Connect(progId)) return 1;

    if (!write.empty()) {
        size_t equals = write.find(L'=');
        if (equals == std::wstring::npos || equals == 0) return Usage();
        HRESULT hr = client.Write(write.substr(0, equals), write.substr(equals + 1));
        client.Close();
        std::printf("opcwatch: write %s (0x%08lX)\n", SUCCEEDED(hr) ? "done" : "failed",
                    static_cast<unsigned long>(hr));
        return SUCCEEDED(hr) ? 0 : 1;
    }

    if (ids.empty()) ids = client.BrowseItemIds();
    if (ids.empty()) {
        std::printf("opcwatch: the server names no items\n");
        client.Close();
        return 1;
    }
    if (!client.Subscribe(ids, rate)) {
        client.Close();
        return 1;
    }
    g_mainThread = GetCurrentThreadId();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    UINT_PTR timer = seconds ? SetTimer(nullptr, 0, seconds * 1000, nullptr) : 0;
    // the server's callbacks arrive through this thread's messages
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && timer && msg.wParam == timer) break;
        DispatchMessageW(&msg);
    }
    client.Close();
    return 0;
}
