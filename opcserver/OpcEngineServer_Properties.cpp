// The server object's item properties: six fixed facts of any item id that the item server resolves.
#include <new>
#include <string>

#include "opcserver/OpcEngineServer_ItemDef.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"

namespace opcserver {

namespace {

// One row of the property table: what QueryAvailableProperties tells a client about a property.
struct TPropertyDef {
    DWORD Id;
    const wchar_t* Description;
    VARTYPE DataType;  // for the value: the item's canonical type
};

// Each id here needs its own case in GetItemProperties. A row without one would be offered to
// clients and then answered with OPC_E_INVALID_PID.
constexpr TPropertyDef kItemProperties[] = {
    {OPC_PROPERTY_DATATYPE, L"Item Canonical Data Type", VT_I2},
    {OPC_PROPERTY_VALUE, L"Item Value", VT_EMPTY},
    {OPC_PROPERTY_QUALITY, L"Item Quality", VT_I2},
    {OPC_PROPERTY_TIMESTAMP, L"Item Timestamp", VT_DATE},
    {OPC_PROPERTY_ACCESS_RIGHTS, L"Item Access Rights", VT_I4},
    {OPC_PROPERTY_SCAN_RATE, L"Item Server Scan Rate", VT_R4},
};
// Computed from the table, so a new row is counted and reported without another change.
constexpr DWORD kItemPropertyCount = sizeof kItemProperties / sizeof kItemProperties[0];

// The reference of the client's item id, held for the length of one call.
TServerItemRefOwner PropertyRef(LPCWSTR szItemID) {
    // Text that is refused and an id that does not resolve both end in an exception, which fails
    // the whole call and not a single property.
    return ItemServer().ServerItems().FindOrCreateRef(StrictClientText(szItemID, OPC_E_INVALIDITEMID));
}

// A task-memory array of VARIANTs handed to a client: every element is cleared with the block.
class TTaskVariants {
public:
    explicit TTaskVariants(DWORD count) : block_(platform::TTaskMem<VARIANT>::Alloc(count)), count_(count) {}
    // After Detach the block is empty and nothing is cleared, because the client owns the values
    // by then. On an exception this frees the strings and arrays that VariantCopy put into earlier
    // elements.
    ~TTaskVariants() {
        if (block_)
            for (DWORD i = 0; i < count_; ++i) VariantClear(&block_[i]);
    }
    // A copy would clear the same elements a second time.
    TTaskVariants(const TTaskVariants&) = delete;
    TTaskVariants& operator=(const TTaskVariants&) = delete;

    VARIANT& operator[](DWORD i) const { return block_[i]; }
    // The caller must take the result: nothing else would free the block or its values.
    [[nodiscard]] VARIANT* Detach() { return block_.Detach(); }

private:
    platform::TTaskMem<VARIANT> block_;  // zero-filled: every element starts as VT_EMPTY
    DWORD count_;
};

// The time of a value as clients read it: an OLE date in UTC.
bool OleDateOf(const FILETIME& time, DATE& date) {
    SYSTEMTIME system;
    // Neither step converts to local time, so the date stays in UTC. An OLE date counts days from
    // 30 December 1899: noon on 1 January 1900 is 2.5. False means that one of the two conversions
    // refused the time.
    return FileTimeToSystemTime(&time, &system) && SystemTimeToVariantTime(&system, &date);
}

}  // namespace

STDMETHODIMP TServerImpl::QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                                   LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) {
    try {
        if (!pdwCount || !ppPropertyIDs || !ppDescriptions || !ppvtDataTypes) return E_POINTER;
        *pdwCount = 0;
        *ppPropertyIDs = nullptr;
        *ppDescriptions = nullptr;
        *ppvtDataTypes = nullptr;
        // Resolved before anything is allocated. The reference also supplies the canonical type
        // needed in the loop.
        TServerItemRefOwner ref = PropertyRef(szItemID);
        // All three arrays are complete before the first Detach, so a failure on the way leaves
        // the client with null pointers and a count of 0.
        auto ids = platform::TTaskMem<DWORD>::Alloc(kItemPropertyCount);
        platform::TTaskStringArray descriptions(kItemPropertyCount);
        auto types = platform::TTaskMem<VARTYPE>::Alloc(kItemPropertyCount);
        for (DWORD i = 0; i < kItemPropertyCount; ++i) {
            const TPropertyDef& def = kItemProperties[i];
            ids[i] = def.Id;
            descriptions.Set(i, platform::TaskWideString(def.Description));
            // The table's VT_EMPTY for the value is only a placeholder: clients are told the type
            // of this particular item.
            types[i] = def.Id == OPC_PROPERTY_VALUE ? ref.get()->CanonicalType : def.DataType;
        }
        *ppPropertyIDs = ids.Detach();
        *ppDescriptions = descriptions.Detach();
        *ppvtDataTypes = types.Detach();
        *pdwCount = kItemPropertyCount;
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCItemProperties::QueryAvailableProperties");
    }
}

STDMETHODIMP TServerImpl::GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, VARIANT** ppvData,
                                            HRESULT** ppErrors) {
    try {
        if (!ppvData || !ppErrors) return E_POINTER;
        *ppvData = nullptr;
        *ppErrors = nullptr;
        CheckArrayArgs(dwCount, pdwPropertyIDs);
        TOpcItemServer& itemServer = ItemServer();
        TServerItemRefOwner ref = PropertyRef(szItemID);
        // Elements start as VT_EMPTY, and a property that fails keeps that beside its error code.
        TTaskVariants data(dwCount);
        auto errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
        // value, quality and time come from one read, made when the first of them is asked for
        bool read = false;
        // These live outside the loop so that later properties reuse the first read.
        WORD quality = OPC_QUALITY_GOOD;
        FILETIME time{};
        platform::TVariant value;
        for (DWORD i = 0; i < dwCount; ++i) {
            VARIANT& v = data[i];
            errors[i] = S_OK;
            DWORD id = pdwPropertyIDs[i];
            // Asking for value, quality and value again makes one read; asking only for access
            // rights makes none. The quality therefore belongs to the value returned beside it.
            if ((id == OPC_PROPERTY_VALUE || id == OPC_PROPERTY_QUALITY || id == OPC_PROPERTY_TIMESTAMP) && !read) {
                // The timestamp is the item server's clock just before the read, not the time at
                // which the value last changed.
                itemServer.GetCurrentTimestamp(time);
                itemServer.ReadItemValue(static_cast<DWORD>(ref.get()->ItemHandle), quality, value);
                read = true;
            }
            switch (id) {
            case OPC_PROPERTY_DATATYPE:
                V_VT(&v) = VT_I2;
                V_I2(&v) = static_cast<SHORT>(ref.get()->CanonicalType);
                break;
            case OPC_PROPERTY_VALUE: {
                // VariantCopy clears its target first, which is why the element must already be a
                // valid variant. The copy is a full one, so the same value can serve a property id
                // that is listed twice.
                HRESULT copied = VariantCopy(&v, const_cast<VARIANT*>(&value.get()));
                // Running out of memory fails the whole call; any other copy error stays with this
                // one property.
                if (copied == E_OUTOFMEMORY) throw std::bad_alloc();
                if (FAILED(copied)) errors[i] = copied;
                break;
            }
            case OPC_PROPERTY_QUALITY:
                V_VT(&v) = VT_I2;
                // The 16 bits are kept as they are, though the type is signed: 0x00C0 reads as 192
                // and 0x80C0 as -32576. A client gets the quality back by casting to WORD.
                V_I2(&v) = static_cast<SHORT>(quality);
                break;
            // The variant's type is set only after the date has been written, so a failed
            // conversion leaves the element VT_EMPTY with E_FAIL.
            case OPC_PROPERTY_TIMESTAMP:
                // an item server's clock beyond what an OLE date holds gives no time rather than a wrong one
                if (OleDateOf(time, V_DATE(&v)))
                    V_VT(&v) = VT_DATE;
                else
                    errors[i] = E_FAIL;
                break;
            case OPC_PROPERTY_ACCESS_RIGHTS:
                V_VT(&v) = VT_I4;
                V_I4(&v) = static_cast<LONG>(ref.get()->AccessRights);
                break;
            case OPC_PROPERTY_SCAN_RATE:
                V_VT(&v) = VT_R4;
                // The rate is the item server's minimum and is the same for all items.
                V_R4(&v) = static_cast<FLOAT>(itemServer.GetMinUpdateRate());
                break;
            // An unknown id affects only its own entry; the loop goes on with the rest.
            default: errors[i] = OPC_E_INVALID_PID; break;
            }
        }
        *ppvData = data.Detach();
        *ppErrors = errors.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCItemProperties::GetItemProperties");
    }
}

STDMETHODIMP TServerImpl::LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, LPWSTR** ppszNewItemIDs,
                                        HRESULT** ppErrors) {
    try {
        if (!ppszNewItemIDs || !ppErrors) return E_POINTER;
        *ppszNewItemIDs = nullptr;
        *ppErrors = nullptr;
        CheckArrayArgs(dwCount, pdwPropertyIDs);
        // The reference is not used further, but making it checks the id: an unknown item fails
        // the call instead of getting a list of property errors.
        TServerItemRefOwner ref = PropertyRef(szItemID);
        // no property of this server is an item of its own
        platform::TTaskStringArray newIds(dwCount);
        auto errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
        for (DWORD i = 0; i < dwCount; ++i) errors[i] = OPC_E_INVALID_PID;
        *ppszNewItemIDs = newIds.Detach();
        *ppErrors = errors.Detach();
        // S_FALSE tells the client to look at the errors, where each entry holds
        // OPC_E_INVALID_PID.
        return S_FALSE;
    } catch (...) {
        return ComBoundaryResult("IOPCItemProperties::LookupItemIDs");
    }
}

}  // namespace opcserver
