#include "opcserver/OpcEngineServer_Task1.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "opcserver/OpcEngineServer_DataStream.h"
#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/core/stream_layout.h"
#include "opcserver/server_registration.h"
#include "platform/comserver/com_log.h"
#include "platform/win/com_ptr.h"

namespace opcserver {

namespace {

// The high part is widened before the shift, which would otherwise push it out of 32 bits: high 1
// and low 2 give 0x100000002.
std::uint64_t FileTimeBits(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Fills the block with the stream of the items; a failed read, or a value the stream cannot carry, is that item's
// quality 0, never the stream's end.
// An item of none stands for a handle that is not the group's.
void BuildStream(TGlobalStreamBlock& block, bool timestamps, const TGroupImpl& group, DWORD transactionId, DWORD source,
                 const std::vector<TGroupItemImpl*>& items) {
    const bool withNull = ItemServer().HasOption(StreamStringWithNull);
    const auto count = static_cast<std::uint32_t>(items.size());
    std::unique_ptr<TDataChangeStream> stream;
    if (timestamps)
        stream = std::make_unique<TDataChangeStream1>(block, count, withNull);
    else
        stream = std::make_unique<TDataChangeStream2>(block, count, withNull);
    stream->SetGroupHeader(group.ClientGroupHandle, transactionId);
    bool badQuality = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = stream->Position();
        platform::TVariant value;
        V_VT(value.out()) = VT_NULL;
        WORD quality = 0;
        OPCHANDLE client = 0;
        try {
            if (!items[i]) throw EOpcError(OPC_E_INVALIDHANDLE);
            TGroupItemImpl& item = *items[i];
            client = item.ClientHandle;
            FILETIME time{};
            if (source == OPC_DS_DEVICE)
                item.ReadFromDevice(value, quality, time);
            else
                item.ReadFromCache(value, quality, time);
            stream->SetItemTimestamp(i, FileTimeBits(time));
        } catch (const EOpcError&) {
            quality = 0;
        }
        try {
            WriteVariantValue(*stream, value.get());
        } catch (const std::invalid_argument&) {
            // a value the stream cannot carry fails this item alone, as a failed read does
            quality = 0;
            stream->SetItemTimestamp(i, 0);
            V_VT(value.out()) = VT_NULL;
            WriteVariantValue(*stream, value.get());
        }
        stream->SetItemHeader(i, static_cast<std::uint32_t>(client), offset, quality);
        badQuality = badQuality || quality != OPC_QUALITY_GOOD;
    }
    stream->Finish(badQuality ? kS_FALSE : kS_OK);
}

// Holds the group across a sink's call, and keeps the tick from delivering inside it.
class TStreamDeliveryGuard {
public:
    explicit TStreamDeliveryGuard(TGroupImpl& group) : group_(group) {
        // The reference is taken before the count is raised and given back after the count is
        // lowered, since Release may destroy the group that holds the count.
        group_.AddRef();
        ++group_.Delivering;
    }
    ~TStreamDeliveryGuard() {
        --group_.Delivering;
        group_.Release();
    }
    TStreamDeliveryGuard(const TStreamDeliveryGuard&) = delete;
    TStreamDeliveryGuard& operator=(const TStreamDeliveryGuard&) = delete;

private:
    TGroupImpl& group_;
};

// The block goes to the sink advised on sinkConnection, if any; it stays the server's and is freed by the caller.
void Deliver(TGroupImpl& group, DWORD sinkConnection, CLIPFORMAT format, HGLOBAL block) {
    platform::TComPtr<IAdviseSink> sink = group.DataObject.AdviseSinks(sinkConnection);
    if (!sink) return;
    TStreamDeliveryGuard guard(group);
    FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    // The medium names no releaser and the caller frees the block after this call, so the sink has
    // to copy what it wants to keep before it returns.
    medium.pUnkForRelease = nullptr;
    sink->OnDataChange(&f, &medium);
}

void LogDropped(const char* what, const std::exception& e) {
    platform::comserver::ComLogFailure(what, std::string(), e.what());
}

// Builds and delivers one stream; a block that cannot be had or grown, or a size past 32 bits, drops this one
// delivery only.
void SendItems(TGroupImpl& group, DWORD connection, DWORD transactionId, DWORD source,
               const std::vector<TGroupItemImpl*>& items, CLIPFORMAT format, const char* what) {
    const bool timestamps = connection == kStreamTimeConnection;
    TGlobalStreamBlock block;
    // Nothing has reached the sink while the block is being built, so a dropped delivery is never
    // a partial one. Exceptions other than these two pass on to the caller.
    try {
        BuildStream(block, timestamps, group, transactionId, source, items);
    } catch (const std::bad_alloc& e) {
        LogDropped(what, e);
        return;
    } catch (const EStreamTooLarge& e) {
        LogDropped(what, e);
        return;
    }
    Deliver(group, timestamps ? kStreamTimeConnection : kStreamConnection, format, block.Handle());
}

}  // namespace

void SendStream(TGroupImpl& group, DWORD source, const TAsyncTask* task, const std::vector<TGroupItemImpl*>& items,
                DWORD connection) {
    // The range test comes first because the number then indexes the sinks and ClipFormats. An
    // inactive group sends nothing, not even a refresh.
    if (connection >= kDataObjectConnections || !group.DataObject.AdviseSinks(connection) || !group.Active) return;
    // The client matches a stream to its request by the task's identity; 0 marks data that no task
    // asked for.
    const DWORD transactionId = task ? static_cast<DWORD>(task->Identity) : 0;
    SendItems(group, connection, transactionId, source, items, ClipFormats[connection], "data stream");
}

TTickListener TRefreshTask1::Listener() const {
    return Connection == kStreamTimeConnection ? TTickListener::StreamTime : TTickListener::Stream;
}

void TRefreshTask1::Run() {
    std::vector<TGroupItemImpl*> items = ReportedItems();
    if (!items.empty()) SendStream(*TaskGroup, Source, this, items, Connection);
}

void TAsyncReadTask1::Run() {
    TGroupImpl& group = *TaskGroup;
    std::vector<TGroupItemImpl*> items;
    items.reserve(Handles.size());
    // A handle not found stays in the list as none, unlike in a refresh, so stream entry i answers
    // handle i. For three handles with the second gone, three entries go out, the second with
    // client handle 0, VT_NULL and quality 0.
    for (OPCHANDLE handle : Handles) items.push_back(group.GroupItems.Find(handle));
    const CLIPFORMAT format =
        ClipFormats[Connection == kStreamTimeConnection ? kStreamTimeConnection : kStreamConnection];
    // Goes past SendStream and its test of the group's active state, so a read is answered for an
    // inactive group too.
    SendItems(group, Connection, static_cast<DWORD>(Identity), Source, items, format, "read stream");
}

void TAsyncWriteTask1::Run() {
    TGroupImpl& group = *TaskGroup;
    const auto n = static_cast<std::uint32_t>(Handles.size());
    // the writes are carried out even when their completion cannot be reported
    TGlobalStreamBlock block;
    // Declared after the block it writes into, so it is destroyed first. It stays null when the
    // block could not be had, and the loop then writes without recording.
    std::unique_ptr<TWriteCompleteRecord> record;
    try {
        record = std::make_unique<TWriteCompleteRecord>(block, n, static_cast<std::uint32_t>(group.ClientGroupHandle),
                                                        static_cast<std::uint32_t>(Identity));
    } catch (const std::bad_alloc& e) {
        LogDropped("write completion", e);
    } catch (const EStreamTooLarge& e) {
        LogDropped("write completion", e);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        OPCHANDLE client = 0;
        HRESULT error = S_OK;
        try {
            TGroupItemImpl& item = group.CheckItemHandle(Handles[i]);
            // Known before the copy error or the write can raise, so the record names the client's
            // item in these failures; an invalid handle is recorded with 0.
            client = item.ClientHandle;
            if (FAILED(CopyErrors[i])) throw EOpcError(CopyErrors[i]);
            item.ItemRef->WriteValue(Values[i].get());
        } catch (const EOpcError& e) {
            error = ErrorCodeOf(e);
        }
        // Runs for failed items too, so with a record present all n entries are filled before
        // delivery.
        if (record) record->SetItem(i, static_cast<std::uint32_t>(client), error);
    }
    if (record) Deliver(group, kWriteConnection, ClipFormats[kWriteConnection], block.Handle());
}

}  // namespace opcserver
