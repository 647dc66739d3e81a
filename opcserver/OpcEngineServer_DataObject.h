#pragma once
// The group's data object of the old data access: one advise sink per registered clipboard format. It lives
// inside its group and shares the group's identity and reference count.
#include <windows.h>
#include <objidl.h>

#include <array>
#include <functional>
#include <utility>

#include "platform/win/com_ptr.h"

namespace opcserver {

constexpr DWORD kDataObjectConnections = 3;

class TGroupDataObject final : public IDataObject {
public:
    // Starts the first stream of a connection that a client has just advised.
    using TAdvised = std::function<void(DWORD connection)>;

    // formats: the clipboard format id of each connection, looked up when a client advises
    TGroupDataObject(IUnknown* group, const std::array<CLIPFORMAT, kDataObjectConnections>& formats, TAdvised advised)
        : group_(group), formats_(formats), advised_(std::move(advised)) {}
    TGroupDataObject(const TGroupDataObject&) = delete;
    TGroupDataObject& operator=(const TGroupDataObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return group_->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return group_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return group_->Release(); }

    STDMETHODIMP GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    STDMETHODIMP GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
    STDMETHODIMP QueryGetData(FORMATETC* pformatetc) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
    STDMETHODIMP SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
    STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
    STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    STDMETHODIMP DUnadvise(DWORD dwConnection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

    // The sink advised on a connection (0 to 2), or none.
    const platform::TComPtr<IAdviseSink>& AdviseSinks(DWORD connection) const { return sinks_.at(connection); }

private:
    IUnknown* group_;
    const std::array<CLIPFORMAT, kDataObjectConnections>& formats_;
    TAdvised advised_;
    std::array<platform::TComPtr<IAdviseSink>, kDataObjectConnections> sinks_;
};

}  // namespace opcserver
