#pragma once
// The group item's cache reads and the group's data-change delivery, as the reads, writes and tasks call them.
#include <windows.h>

#include <vector>

#include "opcserver/OpcEngineServer_GroupItem.h"
#include "platform/win/variant.h"

namespace opcserver {

class TGroupImpl;

// The cached value in the item's requested type; the conversion's HRESULT when it does not convert (quality and
// time are filled by then).
void IoReadFromCache(const TGroupItemImpl& item, platform::TVariant& value, WORD& quality, FILETIME& time);
// The item server's value now, which also becomes the cache; OPC_E_BADRIGHTS without the read right.
void IoReadFromDevice(TGroupItemImpl& item, platform::TVariant& value, WORD& quality, FILETIME& time);
// One OnDataChange of the items; nothing when the group has no data callback or is inactive.
void IoSendDataChange(TGroupImpl& group, DWORD source, DWORD transactionId,
                      const std::vector<TGroupItemImpl*>& items);

// A failed outgoing call means the client is gone only for the transport's codes, never for its own answer.
bool IsCallbackTransportFailure(HRESULT hr);

}  // namespace opcserver
