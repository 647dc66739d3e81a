#pragma once
// The real dactoserver program, copied into a temporary folder of its own and registered from there, so that COM
// starts this copy with the device list the test writes next to it and its logs stay out of the build.
#include <string>

#include "opcserver/opc.h"
#include "platform/comserver/class_registry.h"
#include "platform/win/text.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/temp_folder.h"

namespace opcclient {

inline const std::wstring kDactoserverProgId = L"dactoserver.TVirlo80.1";
inline const std::wstring kDactoserverClassKey = L"CLSID\\" + platform::comserver::GuidText(opcserver::CLSID_TVirlo80);

// Starts with an empty device list. The program registered before is registered again at the end, for the other
// tests of the class.
class TDactoserverCopy : public TComTest {
protected:
    void SetUp() override {
        if (auto server = ClassesDefault(kDactoserverClassKey + L"\\LocalServer32")) {
            previous_ = *server;
            if (previous_.size() >= 2 && previous_.front() == L'"' && previous_.back() == L'"') {
                previous_ = previous_.substr(1, previous_.size() - 2);
            }
        }
        ASSERT_TRUE(CopyFileW(DACTOSERVER_EXE, program_.c_str(), FALSE));
        folder_.Write("dactoserver.ini", "[MAIN]\r\nPocetDacto=0\r\n");
        ASSERT_EQ(0, RunProgram(program_, L"/RegServer"));
    }

    void TearDown() override {
        EXPECT_TRUE(WaitUntilNoProcess(L"dactoserver.exe"));
        RunProgram(program_, L"/UnregServer");
        if (!previous_.empty() && GetFileAttributesW(previous_.c_str()) != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(0, RunProgram(previous_, L"/RegServer"));
        }
    }

    testsupport::TTempFolder folder_;
    std::wstring program_ = platform::WideFromAnsi(folder_.Path() + "dactoserver.exe");
    std::wstring previous_;
};

}  // namespace opcclient
