/*
 * Describes one COM class to the registry and to COM. UpdateRegistry writes or removes its keys,
 * and the nested class object answers COM's requests by calling the creator function given at
 * construction. Lock requests and the check for a program already ending go to the TComServer,
 * which must therefore outlive the factory.
 */
#include "platform/comserver/com_object_factory.h"

#include <exception>
#include <new>
#include <utility>

#include "platform/comserver/class_registry.h"
#include "platform/comserver/com_log.h"
#include "platform/comserver/com_server.h"
#include "platform/win/program_path.h"
#include "platform/win/text.h"

namespace platform::comserver {

TComObjectFactory::TComObjectFactory(TComServer& server, const CLSID& classId, std::string className,
                                     std::string description, TObjectCreator create)
    : server_(server),
      classId_(classId),
      className_(std::move(className)),
      description_(std::move(description)),
      create_(std::move(create)) {}

std::wstring TComObjectFactory::ProgId() const { return ProgramName() + L"." + WideFromAnsi(className_); }

void TComObjectFactory::UpdateRegistry(bool Register) {
    const std::wstring classKey = L"CLSID\\" + GuidText(classId_);
    const std::wstring progId = ProgId();
    if (Register) {
        const std::wstring description = WideFromAnsi(description_);
        WriteClassesKey(classKey, description);
        // The quotes keep a path with spaces together as one program name when COM builds the
        // command line.
        WriteClassesKey(classKey + L"\\LocalServer32", L"\"" + ProgramPath() + L"\"");
        WriteClassesKey(classKey + L"\\ProgID", progId);
        WriteClassesKey(progId, description);
        WriteClassesKey(progId + L"\\CLSID", GuidText(classId_));
    } else {
        // Children go before their parents, because DeleteClassesKey cannot remove a key with
        // subkeys. Keys already gone are no error, so unregistering twice works.
        DeleteClassesKey(progId + L"\\CLSID");
        DeleteClassesKey(progId);
        DeleteClassesKey(classKey + L"\\ProgID");
        DeleteClassesKey(classKey + L"\\LocalServer32");
        DeleteClassesKey(classKey);
    }
}

STDMETHODIMP TComObjectFactory::TClassObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        // The count is only reported and frees nothing: the class object is a member of its
        // factory.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TComObjectFactory::TClassObject::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // after the last release the program is on its way out: COM starts a new server for this client
    if (owner_.server_.Stopping()) return CO_E_SERVER_STOPPING;
    // No C++ exception may cross the COM boundary, so each becomes an HRESULT. Lack of memory has
    // its own code and is not logged; the others are logged and end as E_FAIL.
    try {
        return owner_.create_(riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        ComLogFailure("Cannot create ", owner_.className_, e.what());
    } catch (...) {
        ComLogFailure("Cannot create ", owner_.className_, "unknown exception");
    }
    return E_FAIL;
}

STDMETHODIMP TComObjectFactory::TClassObject::LockServer(BOOL lock) {
    if (lock) {
        owner_.server_.Lock();
    } else {
        // Dropping the last lock can end a program that COM started, if no object is alive either.
        owner_.server_.Unlock();
    }
    return S_OK;
}

}  // namespace platform::comserver
