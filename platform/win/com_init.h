#pragma once
#include <windows.h>
#include <objbase.h>

namespace platform {

// CoInitializeEx for the calling thread, undone at the closing brace when it succeeded (S_FALSE included).
class TComInit {
public:
    explicit TComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    TComInit(const TComInit&) = delete;
    TComInit& operator=(const TComInit&) = delete;
    ~TComInit() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

}  // namespace platform
