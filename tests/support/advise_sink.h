#pragma once
// An advise sink that takes no notice of what it is told; tests derive from it to keep the data calls they need.
#include <windows.h>
#include <objidl.h>

#include "platform/win/interfaced_object.h"

namespace testsupport {

class TAdviseSink : public platform::TInterfacedObject<IAdviseSink> {
public:
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}

    // The references others hold, the caller's own included.
    ULONG References() {
        AddRef();
        return Release();
    }
};

}  // namespace testsupport
