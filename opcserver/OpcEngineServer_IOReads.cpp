/*
 * Reads item values from the cache or from the item server, converts them to the type the client
 * asked for, and delivers a set of them to the group's data callback in one call. Both reads set
 * quality and time before converting, so these stay valid when the conversion fails. The cache
 * keeps the unconverted value, which lets a later change of the requested type work from the
 * original.
 */
#include "opcserver/OpcEngineServer_IOReads.h"

#include <exception>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "platform/win/com_ptr.h"

namespace opcserver {

namespace {

// Converts into a separate variant and swaps only on success, so after a failure value still holds
// the unconverted data.
void ConvertToRequested(const TGroupItemImpl& item, platform::TVariant& value) {
    VARTYPE requested = item.RequestedType;
    if (requested == VT_EMPTY || requested == item.ItemRef->CanonicalType) return;
    platform::TVariant converted;
    HRESULT hr = VariantChangeType(converted.out(), const_cast<VARIANT*>(&value.get()), 0, requested);
    if (FAILED(hr)) throw EOpcError(hr);
    value.swap(converted);
}

}  // namespace

void IoReadFromCache(const TGroupItemImpl& item, platform::TVariant& value, WORD& quality, FILETIME& time) {
    quality = item.LastQuality;
    time = item.LastTimestamp;
    value = item.CachedValue();
    ConvertToRequested(item, value);
}

void IoReadFromDevice(TGroupItemImpl& item, platform::TVariant& value, WORD& quality, FILETIME& time) {
    platform::TVariant fresh;
    WORD freshQuality = 0;
    // Reading into locals first means that a read that raises leaves the item's cache as it was.
    item.ItemRef->ReadValue(fresh, freshQuality);
    value = fresh;
    item.LastValue.swap(fresh);
    item.LastQuality = freshQuality;
    ItemServer().GetCurrentTimestamp(item.LastTimestamp);
    quality = freshQuality;
    time = item.LastTimestamp;
    ConvertToRequested(item, value);
}

void IoSendDataChange(TGroupImpl& group, DWORD source, DWORD transactionId,
                      const std::vector<TGroupItemImpl*>& items) {
    if (!group.DataCallback || !group.Active || items.empty()) return;
    const size_t n = items.size();
    std::vector<OPCHANDLE> clients(n);
    std::vector<platform::TVariant> values(n);
    std::vector<WORD> qualities(n);
    std::vector<FILETIME> times(n);
    // The elements start at zero, which is S_OK, so only failed entries need to be written.
    std::vector<HRESULT> errors(n);
    bool anyError = false, anyBadQuality = false;
    for (size_t i = 0; i < n; ++i) {
        clients[i] = items[i]->ClientHandle;
        try {
            if (source == OPC_DS_DEVICE)
                IoReadFromDevice(*items[i], values[i], qualities[i], times[i]);
            else
                IoReadFromCache(*items[i], values[i], qualities[i], times[i]);
        } catch (const EOpcError& e) {
            // A failed item stays in the arrays with its error code. If its read failed before a
            // quality was set, the quality remains 0 and therefore also counts as not good.
            errors[i] = ErrorCodeOf(e);
        }
        // With three good-quality items of which one fails to convert, the master error is S_FALSE
        // while the master quality stays S_OK.
        anyError = anyError || errors[i] != S_OK;
        anyBadQuality = anyBadQuality || qualities[i] != OPC_QUALITY_GOOD;
    }
    // TVariant is a bare VARIANT in memory, so the values go out as one array
    static_assert(sizeof(platform::TVariant) == sizeof(VARIANT), "a value array is a VARIANT array");
    // The local pointer holds its own reference, so the callback object survives even if the
    // group's DataCallback is replaced during the call.
    platform::TComPtr<IOPCDataCallback> sink = group.DataCallback;
    HRESULT hr = sink->OnDataChange(transactionId, group.ClientGroupHandle, anyBadQuality ? S_FALSE : S_OK,
                                    anyError ? S_FALSE : S_OK, static_cast<DWORD>(n), clients.data(),
                                    const_cast<VARIANT*>(&values[0].get()), qualities.data(), times.data(),
                                    errors.data());
    // Any other failure code is the client's own answer; it is ignored and the delivery still
    // counts for the last update time.
    if (IsCallbackTransportFailure(hr)) {
        ItemServer().CallbackFailed(std::make_exception_ptr(EOpcError(hr)), group, 0);
        return;
    }
    FILETIME stamped;
    if (group.OwnerServer) group.OwnerServer->TouchLastUpdate(stamped);
}

// The cast to DWORD is needed because these codes exceed the range of a signed HRESULT and could
// not serve as its case labels.
bool IsCallbackTransportFailure(HRESULT hr) {
    switch (static_cast<DWORD>(hr)) {
    case 0x80010108:  // RPC_E_DISCONNECTED
    case 0x800401FD:  // CO_E_OBJNOTCONNECTED
    case 0x80010007:  // RPC_E_SERVER_DIED
    case 0x80010012:  // RPC_E_SERVER_DIED_DNE
    case 0x800706BA:  // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BE:  // RPC_S_CALL_FAILED
    case 0x800706BF:  // RPC_S_CALL_FAILED_DNE
        return true;
    default:
        return false;
    }
}

}  // namespace opcserver
