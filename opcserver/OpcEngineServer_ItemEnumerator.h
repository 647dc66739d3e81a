#pragma once
// IEnumOPCItemAttributes over a group's live item list: items added or removed after its creation are seen.
#include <windows.h>

#include "OpcEngineDa.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"

namespace opcserver {

class TGroupImpl;

class TItemEnumerator : public platform::TInterfacedObject<IEnumOPCItemAttributes> {
public:
    // Holds a counted reference on the group: a group with an enumerator is still held by its client.
    TItemEnumerator(TGroupImpl& group, ULONG position);

    STDMETHODIMP Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) override;
    STDMETHODIMP Skip(ULONG celt) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) override;

private:
    TGroupImpl& group_;
    platform::TComPtr<IUnknown> groupRef_;
    ULONG Position;
    platform::comserver::TClientHeldObject held_{this};
};

}  // namespace opcserver
