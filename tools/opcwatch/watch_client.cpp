/*
 * Client side of OPC DA: connects to a server, lists its items, then either subscribes to them or
 * writes one value. Connect has to succeed first, since the other calls go through server_.
 * Subscribe and Write each create a group and leave its handle in groupHandle_, which Close needs
 * to remove it, also after a failure halfway. Changes reach TPrintingSink through the group's
 * connection point and are printed there, one line per item.
 */
#include "tools/opcwatch/watch_client.h"

#include <cstdio>

#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"
#include "tools/opcwatch/value_text.h"

namespace opcwatch {

namespace {

void Print(const std::wstring& line) {
    // The first call only measures. The length is passed explicitly, so the size holds no
    // terminating null and the string gets no stray zero byte at its end.
    int size =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], size, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
    std::fflush(stdout);  // a pipe or a file sees each change as it comes
}

std::wstring Hex(HRESULT code) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return buffer;
}

// Prints every change it is told of, by the item ids it was given (client handle = index).
class TPrintingSink : public platform::TInterfacedObject<IOPCDataCallback> {
public:
    explicit TPrintingSink(std::vector<std::wstring> ids) : ids_(std::move(ids)) {}

    STDMETHODIMP OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD dwCount, OPCHANDLE* phClientItems,
                              VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                              HRESULT* pErrors) override {
        for (DWORD i = 0; i < dwCount; ++i) {
            OPCHANDLE h = phClientItems[i];
            // The handle comes back from the server, so it is checked before it is used as an
            // index.
            std::wstring id = h < ids_.size() ? ids_[h] : L"?";
            std::wstring line = TimeText(pftTimeStamps[i]) + L"  " + id + L" = ";
            // An item can fail while others in the same call succeed, so its error replaces its
            // value; time and quality are still printed.
            if (FAILED(pErrors[i]))
                line += L"error " + Hex(pErrors[i]);
            else
                line += ValueText(pvValues[i]);
            Print(line + L"  " + QualityText(pwQualities[i]));
        }
        return S_OK;
    }
    // This client starts no asynchronous reads, writes or cancels, but the interface requires
    // these methods.
    STDMETHODIMP OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*, FILETIME*,
                                HRESULT*) override {
        return S_OK;
    }
    STDMETHODIMP OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override { return S_OK; }
    STDMETHODIMP OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }

private:
    std::vector<std::wstring> ids_;
};

}  // namespace

bool TWatchClient::Connect(const std::wstring& progId) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    // Only a server that runs in its own process on this machine is accepted.
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer, server_.OutVoid());
    if (FAILED(hr)) Print(L"opcwatch: cannot reach " + progId + L": " + Hex(hr));
    return SUCCEEDED(hr);
}

std::vector<std::wstring> TWatchClient::BrowseItemIds() {
    std::vector<std::wstring> ids;
    platform::TComPtr<IOPCBrowseServerAddressSpace> browse;
    // A server without the optional browse interface yields an empty list, just like one without
    // items.
    if (FAILED(server_.As(browse))) return ids;
    platform::TComPtr<IEnumString> names;
    if (FAILED(browse->BrowseOPCItemIDs(OPC_FLAT, L"", VT_EMPTY, 0, names.Out())) || !names) return ids;
    LPOLESTR batch[64];
    ULONG fetched = 0;
    for (;;) {
        HRESULT hr = names->Next(64, batch, &fetched);
        // The ids are taken before the result is tested, because the last batch comes with
        // S_FALSE: 100 names arrive as 64 with S_OK, then 36 with S_FALSE.
        for (ULONG i = 0; i < fetched; ++i) {
            ids.emplace_back(batch[i]);
            // The enumerator allocates each string and the caller has to free it.
            CoTaskMemFree(batch[i]);
        }
        if (hr != S_OK) break;
    }
    return ids;
}

bool TWatchClient::Subscribe(const std::vector<std::wstring>& ids, DWORD rate) {
    DWORD revised = 0;
    // The server may choose another rate than the one asked for; revised receives the real one,
    // which is printed below.
    HRESULT hr = server_->AddGroup(L"opcwatch", TRUE, rate, 1, nullptr, nullptr, LOCALE_SYSTEM_DEFAULT, &groupHandle_,
                                   &revised, IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(group_.Out()));
    if (FAILED(hr)) {
        Print(L"opcwatch: AddGroup failed: " + Hex(hr));
        return false;
    }
    // szItemID is a pointer to non-const text, hence the copy. names must not change or go away
    // before AddItems returns, as defs points into it.
    std::vector<std::wstring> names(ids);
    std::vector<OPCITEMDEF> defs(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        defs[i].szItemID = &names[i][0];
        defs[i].bActive = TRUE;
        // The sink gets the same list of ids, so this index finds the right name in OnDataChange.
        defs[i].hClient = static_cast<OPCHANDLE>(i);
        // VT_EMPTY asks for each item in the server's own type for it.
        defs[i].vtRequestedDataType = VT_EMPTY;
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    hr = group_->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors);
    // The server allocates both arrays for the caller to free, so they get their owners before the
    // first return.
    platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
    platform::TTaskMem<HRESULT> errorsOwner(errors);
    if (FAILED(hr)) {
        Print(L"opcwatch: AddItems failed: " + Hex(hr));
        return false;
    }
    size_t added = 0;
    for (size_t i = 0; i < defs.size(); ++i) {
        // AddItems can succeed as a whole and still refuse single items, so each one has its own
        // result.
        if (SUCCEEDED(errors[i]))
            ++added;
        else
            Print(L"opcwatch: " + ids[i] + L" not subscribed: " + Hex(errors[i]));
    }
    Print(L"opcwatch: " + std::to_wstring(added) + L" items at " + std::to_wstring(revised) + L" ms");
    platform::TComPtr<IConnectionPointContainer> container;
    hr = group_.As(container);
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_IOPCDataCallback, point_.Out());
    platform::TComPtr<IOPCDataCallback> sink(new TPrintingSink(ids));
    if (SUCCEEDED(hr)) hr = point_->Advise(sink.get(), &cookie_);
    if (FAILED(hr)) {
        Print(L"opcwatch: the group takes no data callback: " + Hex(hr));
        return false;
    }
    // Some refused items are tolerated, but a subscription without a single item counts as a
    // failure.
    return added > 0;
}

HRESULT TWatchClient::Write(const std::wstring& id, const std::wstring& text) {
    DWORD revised = 0;
    HRESULT hr =
        server_->AddGroup(L"opcwatch write", FALSE, 1000, 1, nullptr, nullptr, LOCALE_SYSTEM_DEFAULT, &groupHandle_,
                          &revised, IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(group_.Out()));
    if (FAILED(hr)) return hr;
    std::wstring name(id);
    OPCITEMDEF def{};
    def.szItemID = &name[0];
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    hr = group_->AddItems(1, &def, &results, &errors);
    platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
    platform::TTaskMem<HRESULT> errorsOwner(errors);
    if (FAILED(hr)) return hr;
    if (FAILED(errors[0])) return errors[0];
    platform::TComPtr<IOPCSyncIO> io;
    hr = group_.As(io);
    if (FAILED(hr)) return hr;
    VARIANT value;
    // The value goes out as text whatever the item's type is, which leaves the conversion to the
    // server.
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text.c_str());
    OPCHANDLE handle = results[0].hServer;
    HRESULT* writeErrors = nullptr;
    hr = io->Write(1, &handle, &value, &writeErrors);
    platform::TTaskMem<HRESULT> writeOwner(writeErrors);
    VariantClear(&value);
    // S_FALSE means the call worked but the item failed. It passes SUCCEEDED, so without the
    // item's own code the caller would report a failed write as done.
    if (hr == S_FALSE && writeErrors) hr = writeErrors[0];
    return hr;
}

void TWatchClient::Close() {
    // Callbacks are ended first, while the connection point is still held. The group is released
    // before the server is told to remove it, and server_ goes last because RemoveGroup needs it.
    if (point_ && cookie_) point_->Unadvise(cookie_);
    point_.Reset();
    cookie_ = 0;
    group_.Reset();
    if (server_ && groupHandle_) server_->RemoveGroup(groupHandle_, TRUE);
    server_.Reset();
}

}  // namespace opcwatch
