/*
 * Keeps group callbacks as plain records, so a test can examine them after the call is over.
 * OnDataChange turns its parallel arrays into one TDelivery, appends that to Deliveries, and only
 * then lets OnChange or Answer settle the result, so a delivery answered with an error is on
 * record too. Read, write and cancel completions are accepted with S_OK and leave no trace.
 */
#pragma once
// A client's IOPCDataCallback that keeps every OnDataChange it receives, in process and across processes.
#include <windows.h>

#include <functional>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/variant.h"

namespace opctest {

struct TChangeEntry {
    OPCHANDLE Client = 0;
    platform::TVariant Value;
    WORD Quality = 0;
    FILETIME Time{};
    HRESULT Error = S_OK;
};

struct TDelivery {
    DWORD TransactionId = 0;
    OPCHANDLE Group = 0;
    HRESULT MasterQuality = S_OK;
    HRESULT MasterError = S_OK;
    std::vector<TChangeEntry> Entries;
};

class TDataCallbackSink : public platform::TInterfacedObject<IOPCDataCallback> {
public:
    STDMETHODIMP OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                              DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                              FILETIME* pftTimeStamps, HRESULT* pErrors) override {
        TDelivery d;
        d.TransactionId = dwTransid;
        d.Group = hGroup;
        d.MasterQuality = hrMasterquality;
        d.MasterError = hrMastererror;
        // Entry i takes index i of all five arrays, so each must hold dwCount elements. A count of
        // 0 still keeps a delivery, with no entries.
        for (DWORD i = 0; i < dwCount; ++i)
            d.Entries.push_back(
                {phClientItems[i], platform::TVariant(pvValues[i]), pwQualities[i], pftTimeStamps[i], pErrors[i]});
        Deliveries.push_back(std::move(d));
        // Answer counts only while OnChange is empty.
        return OnChange ? OnChange(Deliveries.back()) : Answer;
    }
    STDMETHODIMP OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*, FILETIME*,
                                HRESULT*) override {
        return S_OK;
    }
    STDMETHODIMP OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override { return S_OK; }
    STDMETHODIMP OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }

    std::vector<TDelivery> Deliveries;
    HRESULT Answer = S_OK;
    // Runs inside the call, after the delivery was kept; its result is the call's.
    std::function<HRESULT(const TDelivery&)> OnChange;
};

}  // namespace opctest
