#include "opcserver/OpcEngineServer_DataObject.h"

#include <olectl.h>

#include <utility>

#include "opcserver/com_boundary.h"

namespace opcserver {

STDMETHODIMP TGroupDataObject::GetData(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
STDMETHODIMP TGroupDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
STDMETHODIMP TGroupDataObject::QueryGetData(FORMATETC*) { return E_NOTIMPL; }
STDMETHODIMP TGroupDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
STDMETHODIMP TGroupDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

STDMETHODIMP TGroupDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc) {
    if (ppenumFormatEtc) *ppenumFormatEtc = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TGroupDataObject::EnumDAdvise(IEnumSTATDATA** ppenumAdvise) {
    if (ppenumAdvise) *ppenumAdvise = nullptr;
    return E_NOTIMPL;
}

// The advise flags are not looked at: every sink hears every delivery of its format.
STDMETHODIMP TGroupDataObject::DAdvise(FORMATETC* pformatetc, DWORD, IAdviseSink* pAdvSink, DWORD* pdwConnection) {
    try {
        if (!pdwConnection || !pformatetc) return E_POINTER;
        *pdwConnection = 0xFFFFFFFFu;
        if (pformatetc->lindex != -1) return DV_E_LINDEX;
        if (pformatetc->dwAspect != DVASPECT_CONTENT || pformatetc->ptd || pformatetc->tymed != TYMED_HGLOBAL)
            return DV_E_FORMATETC;
        // a format id of 0 is no format, even while the formats are not registered
        DWORD connection = 0;
        while (connection < kDataObjectConnections &&
               (pformatetc->cfFormat == 0 || formats_[connection] != pformatetc->cfFormat))
            ++connection;
        if (connection == kDataObjectConnections) return DV_E_FORMATETC;
        if (!pAdvSink) return E_POINTER;
        if (sinks_[connection]) return CONNECT_E_ADVISELIMIT;
        sinks_[connection] = platform::TComPtr<IAdviseSink>(pAdvSink);
        *pdwConnection = connection;
        // the new connection's first stream, when the group is active with active items; the advice holds anyway
        advised_(connection);
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IDataObject::DAdvise");
    }
}

STDMETHODIMP TGroupDataObject::DUnadvise(DWORD dwConnection) {
    try {
        if (dwConnection >= kDataObjectConnections || !sinks_[dwConnection]) return OLE_E_NOCONNECTION;
        // the slot is empty before the sink goes: its release may call back into this object
        platform::TComPtr<IAdviseSink> leaving = std::move(sinks_[dwConnection]);
        leaving.Reset();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IDataObject::DUnadvise");
    }
}

}  // namespace opcserver
