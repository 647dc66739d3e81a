#pragma once
#include <windows.h>
#include <stdexcept>

namespace opcserver {

// Carries an OPC or COM error code from inside the engine or the item server to the COM method that runs.
class EOpcError : public std::exception {
public:
    explicit EOpcError(HRESULT code) : ErrorCode(code) {}
    const char* what() const noexcept override { return ""; }

    HRESULT ErrorCode;
};

// The result a COM method returns for it: a success code carried by mistake becomes E_FAIL.
inline HRESULT ErrorCodeOf(const EOpcError& e) {
    return (static_cast<DWORD>(e.ErrorCode) & 0x80000000u) ? e.ErrorCode : E_FAIL;
}

// Failures of the engine's set-up; never turned into an HRESULT.
class EOpcServer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace opcserver
