#pragma once
// The real dactoserver started from a test on a device file that the window saved, closed again as its user closes
// it, and the reads that the controller simulator heard from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/hex_text.h"
#include "platform/forms/form.h"
#include "platform/win/text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_search.h"

namespace configuratortest {

using TRead = std::pair<int, int>;  // command, address

// The read requests of a "frames" reply of the simulator, in the order heard.
inline std::vector<TRead> Reads(const std::string& frames) {
    std::vector<TRead> reads;
    size_t at = 0;
    while ((at = frames.find('Q', at)) != std::string::npos) {
        size_t end = frames.find(' ', at);
        std::string hex = frames.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        std::vector<uint8_t> p;
        if (platform::core::ParseHexText(hex, p) && p.size() >= 8) {
            int command = p[4];
            if (command == 7 || command == 9 || command == 17 || command == 19) {
                size_t a = command == 7 ? 5 : command == 9 ? 6 : 7;
                reads.push_back({command, p[a] << 8 | p[a + 1]});
            }
        }
        if (end == std::string::npos) break;
    }
    return reads;
}

class TDactoserverRun {
public:
    TDactoserverRun() = default;
    TDactoserverRun(const TDactoserverRun&) = delete;
    TDactoserverRun& operator=(const TDactoserverRun&) = delete;

    // A copy of the program in the folder, with a "dactoserver.ini" there that names the one device file.
    testing::AssertionResult Start(const testsupport::TTempFolder& folder, const std::string& deviceFile) {
        std::string program = folder.Path() + "dactoserver.exe";
        if (!CopyFileA(DACTOSERVER_EXE, program.c_str(), FALSE)) {
            return testing::AssertionFailure() << "cannot copy " << DACTOSERVER_EXE;
        }
        folder.Write("dactoserver.ini", testsupport::IniText({"[MAIN]", "PocetDacto=1", "ININame#0=" + deviceFile}));
        server_ = testsupport::TChildProcess::Start(platform::WideFromAnsi("\"" + program + "\""),
                                                    platform::WideFromAnsi(folder.Path()));
        if (!server_) return testing::AssertionFailure() << "cannot start " << program;
        return testing::AssertionSuccess();
    }

    ~TDactoserverRun() {
        if (!server_) return;
        // closed as its user closes it, so that it takes its class object back from COM: a killed server leaves
        // its registration behind, and the next client of the class gets RPC_S_SERVER_UNAVAILABLE
        if (HWND form = testsupport::WindowOf(server_.Id(), platform::TForm::kWindowClass)) {
            PostMessageA(form, WM_CLOSE, 0, 0);
        }
        if (!server_.Wait(15000)) ADD_FAILURE() << "dactoserver did not end when its window was closed";
    }

private:
    testsupport::TChildProcess server_;
};

}  // namespace configuratortest
