#pragma once
// The names one BrowseOPCItemIDs call lists at the browse position, taken more than one at a time, so that the
// strings of one Next come back in one answer.
#include <windows.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"

namespace opcclient {

// The call's result; E_UNEXPECTED when a failing call still handed an enumerator out.
inline HRESULT BrowseNames(IOPCBrowseServerAddressSpace& browse, OPCBROWSETYPE type, std::vector<std::wstring>& names,
                           VARTYPE typeFilter = VT_EMPTY, DWORD access = 0) {
    names.clear();
    platform::TComPtr<IEnumString> e;
    HRESULT hr = browse.BrowseOPCItemIDs(type, L"", typeFilter, access, e.Out());
    if (FAILED(hr)) return e ? E_UNEXPECTED : hr;
    LPOLESTR got[4] = {};
    ULONG fetched = 0;
    while (e->Next(4, got, &fetched), fetched > 0)
        for (ULONG i = 0; i < fetched; ++i) names.push_back(platform::TTaskString(got[i]).get());
    return hr;
}

}  // namespace opcclient
