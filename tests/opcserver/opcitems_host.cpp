// The items host (see opcitems_host_ids.h): the OPC engine with a small item server of its own, as COM starts it.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer_Register.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/opc_error_codes.h"
#include "opcserver/server_registration.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"
#include "tests/opcserver/opcitems_host_ids.h"
#include "tests/support/message_pump.h"

namespace {

using namespace opcserver;

// Items are kept in two maps: byId_ turns an item id into a handle, and variables_ holds the value
// and rights under that handle. ResolveItemId gives out the handle, and ReadItemValue and
// WriteItemValue work from it alone, so the handle ranges must stay apart: variables count up from
// 1, the two counters sit at 0xFFFE and 0xFFFF, and bench items start at 0x100000.
class TTestItems : public TOpcItemServer {
public:
    TTestItems() : TOpcItemServer("TTestItems") {
        Add(OPC_ITEMS_READ_WRITE, platform::TVariant::I4(7), kAccessReadable | kAccessWriteable);
        Add(OPC_ITEMS_READ_ONLY, platform::TVariant::R8(21.5), kAccessReadable);
        Add(OPC_ITEMS_WRITE_ONLY, platform::TVariant::I4(0), kAccessWriteable);
        Add(OPC_ITEMS_TEXT, platform::TVariant::Bstr(L""), kAccessReadable | kAccessWriteable);
        Add(OPC_ITEMS_EMPTY_DIMENSION, EmptyDimension(), kAccessReadable);
    }

    TServerOption GetOptions() override { return OptionBit(HierarchicalSpace); }
    // Tries the two counters, then the stored variables, then the bench prefix; an id that fits
    // none of them ends in the throw, not in a special handle value.
    DWORD ResolveItemId(const std::string& itemId, std::string&, TAccessRights& rights) override {
        if (itemId == platform::AnsiFromWide(OPC_ITEMS_CLIENT_COUNT)) {
            rights = kAccessReadable;
            return kClientCount;
        }
        if (itemId == platform::AnsiFromWide(OPC_ITEMS_READ_COUNT)) {
            rights = kAccessReadable;
            return kReadCount;
        }
        auto it = byId_.find(itemId);
        if (it != byId_.end()) {
            rights = variables_[it->second].Rights;
            return it->second;
        }
        const std::string prefix = OPC_ITEMS_BENCH_PREFIX;
        // The id must be longer than the prefix, so that strtoul has something to read; the bare
        // prefix falls through to the throw.
        if (itemId.compare(0, prefix.size(), prefix) == 0 && itemId.size() > prefix.size()) {
            char* end = nullptr;
            unsigned long n = std::strtoul(itemId.c_str() + prefix.size(), &end, 10);
            // Nothing may follow the number: a tail of "12" gives handle 0x10000C, while "12x"
            // stops at the x and is refused, as is 1000000.
            if (*end == '\0' && n < 1000000) return kBenchBase + static_cast<DWORD>(n);
        }
        throw EOpcError(kOPC_E_INVALIDITEMID);
    }
    void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) override {
        if (handle == kClientCount) {
            // The guard holds the client list's lock until the return, so the list cannot change
            // while its size is read.
            platform::TCsGuard guard = Clients().Lock();
            value = platform::TVariant::I4(static_cast<LONG>(Clients().Items().size()));
            return;
        }
        if (handle == kReadCount) {
            // Counts up before answering, so the first read gives 1 and reading this item changes
            // what the next read returns.
            value = platform::TVariant::I4(++reads_);
            return;
        }
        auto it = variables_.find(handle);
        // A handle without a variable is taken for a bench item, whose value is its own number:
        // 0x10000C reads as 12.
        value =
            it == variables_.end() ? platform::TVariant::I4(static_cast<LONG>(handle - kBenchBase)) : it->second.Value;
    }
    void WriteItemValue(DWORD handle, const VARIANT& value) override {
        auto it = variables_.find(handle);
        // A write to a counter or a bench item finds no variable and is dropped without an error.
        if (it != variables_.end()) it->second.Value = platform::TVariant(value);
    }

private:
    struct TVariable {
        platform::TVariant Value;
        TAccessRights Rights;
    };
    static platform::TVariant EmptyDimension() {
        // Each bound is a count and a lower index: the first dimension has no elements and the
        // second has three, so the array has two dimensions but holds nothing.
        SAFEARRAYBOUND bounds[2] = {{0, 0}, {3, 0}};
        platform::TVariant v;
        SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
        // SafeArrayCreate reports failure by null, and a variant marked as an array must not carry
        // a null pointer from here.
        if (!array) throw std::bad_alloc();
        V_VT(v.out()) = VT_ARRAY | VT_I4;
        // The variant gets the array itself, not a copy, so the array is not destroyed here.
        V_ARRAY(const_cast<VARIANT*>(&v.get())) = array;
        return v;
    }
    // Lies above both counters; with numbers below 1000000 the highest bench handle is 0x1F423F.
    static constexpr DWORD kBenchBase = 0x100000;
    static constexpr DWORD kClientCount = 0xFFFF;
    static constexpr DWORD kReadCount = 0xFFFE;
    void Add(const wchar_t* id, platform::TVariant value, TAccessRights rights) {
        // Handles follow the order of the Add calls: the first item gets 1, the fifth 5. This
        // stays unique because nothing is ever removed from variables_.
        DWORD handle = static_cast<DWORD>(variables_.size()) + 1;
        variables_[handle] = TVariable{std::move(value), rights};
        byId_[platform::AnsiFromWide(id)] = handle;
    }
    std::map<DWORD, TVariable> variables_;
    // Keys are ANSI text, which is why the wide id constants are converted before they are stored
    // or compared.
    std::map<std::string, DWORD> byId_;
    LONG reads_ = 0;
};

// Moves AddItems' arrays and does nothing else: what the call costs without the engine.
class TBareItems : public platform::TInterfacedObject<IOPCItemMgt> {
public:
    // Both results are set to null first, so a failure leaves the caller nothing to free. The
    // arrays stay with their local owners until both allocations have succeeded; only then does
    // Detach pass them to the caller.
    STDMETHODIMP AddItems(DWORD dwCount, OPCITEMDEF*, OPCITEMRESULT** ppAddResults, HRESULT** ppErrors) override {
        try {
            *ppAddResults = nullptr;
            *ppErrors = nullptr;
            auto results = platform::TTaskMem<OPCITEMRESULT>::Alloc(dwCount);
            auto errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
            *ppAddResults = results.Detach();
            *ppErrors = errors.Detach();
            return S_OK;
        } catch (...) {
            // A C++ exception must not cross a COM call, so whatever was thrown becomes a result
            // code here.
            return ComBoundaryResult("TBareItems::AddItems");
        }
    }
    // The results are set to null even on failure, since a COM caller may look at them whatever
    // the code says.
    STDMETHODIMP ValidateItems(DWORD, OPCITEMDEF*, BOOL, OPCITEMRESULT** r, HRESULT** e) override {
        *r = nullptr;
        *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP RemoveItems(DWORD, OPCHANDLE*, HRESULT** e) override { return NotImplemented(e); }
    STDMETHODIMP SetActiveState(DWORD, OPCHANDLE*, BOOL, HRESULT** e) override { return NotImplemented(e); }
    STDMETHODIMP SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT** e) override { return NotImplemented(e); }
    STDMETHODIMP SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT** e) override { return NotImplemented(e); }
    STDMETHODIMP CreateEnumerator(REFIID, LPUNKNOWN* ppUnk) override {
        *ppUnk = nullptr;
        return E_NOTIMPL;
    }

private:
    // Shared by the methods whose one result is the error array, which must be null when they
    // fail.
    static HRESULT NotImplemented(HRESULT** errors) {
        *errors = nullptr;
        return E_NOTIMPL;
    }
    platform::comserver::TServerObjectCount count_;  // the host lives while it does
};

// Hands back records of the engine's shape (a 32-bit integer each) and does nothing else.
class TBareSyncIO : public platform::TInterfacedObject<IOPCSyncIO> {
public:
    // Fills one state per requested handle without looking anything up; as in AddItems, the arrays
    // leave their owners only when nothing can throw any more.
    STDMETHODIMP Read(OPCDATASOURCE, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                      HRESULT** ppErrors) override {
        try {
            *ppItemValues = nullptr;
            *ppErrors = nullptr;
            auto states = platform::TTaskMem<OPCITEMSTATE>::Alloc(dwCount);
            auto errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
            for (DWORD i = 0; i < dwCount; ++i) {
                // No item table exists here, so the server handle passed in comes back as the
                // client handle.
                states[i].hClient = phServer[i];
                states[i].wQuality = OPC_QUALITY_GOOD;
                V_VT(&states[i].vDataValue) = VT_I4;
                // The value is the position in the request: the third item reads 2.
                V_I4(&states[i].vDataValue) = static_cast<LONG>(i);
            }
            *ppItemValues = states.Detach();
            *ppErrors = errors.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TBareSyncIO::Read");
        }
    }
    STDMETHODIMP Write(DWORD, OPCHANDLE*, VARIANT*, HRESULT** ppErrors) override {
        *ppErrors = nullptr;
        return E_NOTIMPL;
    }

private:
    platform::comserver::TServerObjectCount count_;
};

template <class TBare, class I>
HRESULT CreateBare(REFIID riid, void** ppv) {
    try {
        // The pointer keeps the object alive during QueryInterface. If the interface is refused,
        // the object goes when the pointer does.
        platform::TComPtr<I> bare(new TBare);
        return bare->QueryInterface(riid, ppv);
    } catch (...) {
        return ComBoundaryResult("CreateBare");
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Declared first and so destroyed last: COM stays open until the item server is gone.
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    // Lives outside the try block because the registration refers to the object, which must last
    // through the message loop.
    std::unique_ptr<TTestItems> itemServer;
    try {
        itemServer = TOpcItemServer::Create<TTestItems>();
        RegisterOpcServer(CLSID_TTestItems, 1, "OPC items test host", "Test vendor", *itemServer);
        RegisterOpcServerClass(CLSID_TBareItems, "TBareItems.1", "Bare item management", "Test vendor",
                               CreateBare<TBareItems, IOPCItemMgt>);
        RegisterOpcServerClass(CLSID_TBareSyncIO, "TBareSyncIO.1", "Bare synchronous reads", "Test vendor",
                               CreateBare<TBareSyncIO, IOPCSyncIO>);
        int exitCode = 0;
        // False means that the program is not to go on, as after a registration switch; exitCode
        // then holds the process result.
        if (!platform::comserver::ComServer().Start(platform::comserver::ProgramArguments(), exitCode)) return exitCode;
    } catch (...) {
        return 1;
    }
    testsupport::RunMessageLoop();
    // Takes the class objects back while the item server and COM are both still there.
    platform::comserver::ComServer().RevokeClassObjects();
    return 0;
}
