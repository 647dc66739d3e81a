#pragma once
#include <windows.h>

namespace opcserver {

// The one catch-all of every COM method of the server: call it only from inside a catch block.
//   try { ...; return S_OK; } catch (...) { return ComBoundaryResult("IOPCServer::GetStatus"); }
// EOpcError gives its code (a success code becomes E_FAIL), bad_alloc E_OUTOFMEMORY, anything else E_FAIL and a
// log line naming the method.
HRESULT ComBoundaryResult(const char* method) noexcept;
// The same for a method whose every failure has one answer (an enumerator's Clone: E_UNEXPECTED); what the failure
// was still goes to the log.
HRESULT ComBoundaryResult(const char* method, HRESULT answer) noexcept;

}  // namespace opcserver
