#pragma once
// A group's state read in one call and kept as one value, so that tests compare groups field by field.
#include <windows.h>

#include <string>

#include "OpcEngineDa.h"
#include "platform/win/task_mem.h"

namespace testsupport {

struct TGroupState {
    HRESULT Result = E_FAIL;
    DWORD Rate = 0;
    BOOL Active = FALSE;
    bool HasName = false;  // the call handed a name string back
    std::wstring Name;
    LONG TimeBias = 0;
    FLOAT Deadband = 0;
    DWORD Locale = 0;
    OPCHANDLE Client = 0;
    OPCHANDLE Server = 0;
};

inline TGroupState GroupStateOf(IOPCGroupStateMgt* group) {
    TGroupState s;
    platform::TTaskString name;
    s.Result =
        group->GetState(&s.Rate, &s.Active, name.Out(), &s.TimeBias, &s.Deadband, &s.Locale, &s.Client, &s.Server);
    s.HasName = static_cast<bool>(name);
    if (name) s.Name = name.get();
    return s;
}

}  // namespace testsupport
