/*
 * Four callback methods pass their arguments to one private Record, which builds a TSinkCall,
 * appends it to Calls, runs During and returns Answer. A test sets Answer and During beforehand
 * and reads Calls afterwards. Arguments that a callback lacks go in as null or S_OK, so the
 * matching vectors stay empty.
 */
#pragma once
// A client's IOPCDataCallback that records every call, in process and across processes; a test may make it answer
// with an error or call back into the server while a call is out.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/variant.h"

namespace opctest {

enum class TCallKind { DataChange, ReadComplete, WriteComplete, CancelComplete };

// The vectors run in parallel: index i in each filled one belongs to the same item. A vector is
// empty when the call had no items or brought no such array, so check its size before indexing.
struct TSinkCall {
    TCallKind Kind = TCallKind::DataChange;
    DWORD TransactionId = 0;
    OPCHANDLE Group = 0;
    HRESULT MasterQuality = S_OK;
    HRESULT MasterError = S_OK;
    std::vector<OPCHANDLE> Clients;
    std::vector<platform::TVariant> Values;
    std::vector<WORD> Qualities;
    std::vector<FILETIME> Times;
    std::vector<HRESULT> Errors;
};

class TDataSink : public platform::TInterfacedObject<IOPCDataCallback> {
public:
    STDMETHODIMP OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                              DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                              FILETIME* pftTimeStamps, HRESULT* pErrors) override {
        return Record(TCallKind::DataChange, dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount, phClientItems,
                      pvValues, pwQualities, pftTimeStamps, pErrors);
    }
    STDMETHODIMP OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                                DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                                FILETIME* pftTimeStamps, HRESULT* pErrors) override {
        return Record(TCallKind::ReadComplete, dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount,
                      phClientItems, pvValues, pwQualities, pftTimeStamps, pErrors);
    }
    STDMETHODIMP OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr, DWORD dwCount,
                                 OPCHANDLE* pClienthandles, HRESULT* pErrors) override {
        // This callback has no master quality, values, qualities or times; the S_OK recorded as
        // MasterQuality is a filler and did not come from the server.
        return Record(TCallKind::WriteComplete, dwTransid, hGroup, S_OK, hrMastererr, dwCount, pClienthandles, nullptr,
                      nullptr, nullptr, pErrors);
    }
    STDMETHODIMP OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) override {
        // A count of 0 leaves all five vectors empty.
        return Record(TCallKind::CancelComplete, dwTransid, hGroup, S_OK, S_OK, 0, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    }

    std::vector<TSinkCall> Calls;
    HRESULT Answer = S_OK;                         // what every call returns
    std::function<void(const TSinkCall&)> During;  // runs inside each call, before it returns

private:
    HRESULT Record(TCallKind kind, DWORD transid, OPCHANDLE group, HRESULT quality, HRESULT error, DWORD count,
                   const OPCHANDLE* clients, const VARIANT* values, const WORD* qualities, const FILETIME* times,
                   const HRESULT* errors) {
        TSinkCall call;
        call.Kind = kind;
        call.TransactionId = transid;
        call.Group = group;
        call.MasterQuality = quality;
        call.MasterError = error;
        for (DWORD i = 0; i < count; ++i) {
            // Each array is tested by itself, so a null one is skipped without losing the others.
            if (clients) call.Clients.push_back(clients[i]);
            if (values) call.Values.emplace_back(values[i]);
            if (qualities) call.Qualities.push_back(qualities[i]);
            if (times) call.Times.push_back(times[i]);
            if (errors) call.Errors.push_back(errors[i]);
        }
        // The call is stored before During runs, so it is already in Calls there and nested calls
        // follow it in order. During gets the local copy, because a nested push_back may move the
        // vector's elements and leave a reference into it dangling.
        Calls.push_back(call);
        // a nested call may add to Calls meanwhile
        if (During) During(call);
        // Read after During, which may therefore still change the answer to the very call it runs
        // in.
        return Answer;
    }
};

}  // namespace opctest
