#pragma once
// Change detection and the data-change delivery of a group's update tick.
#include <windows.h>

#include <vector>

#include "opcserver/OpcEngineServer_GroupItem.h"

namespace opcserver {

constexpr DWORD kSourceCache = 1;
constexpr DWORD kSourceDevice = 2;

// Same VARTYPE and same value; one-dimensional arrays by their elements, whatever their lower bounds.
bool VariantsEqual(const VARIANT& a, const VARIANT& b);

// Whether a new value counts as a change of the item's cached one: the group's percent deadband for an analog item
// with a range, exact equality otherwise. A value held back by the band refreshes the cached time stamp.
bool ValueChanged(TGroupItemImpl& item, const VARIANT& value);

// Stores a changed value or quality in the cache and tells the item server; true when it did. A value that cannot
// be copied raises the copy's HRESULT and changes nothing.
bool UpdateIfChanged(TGroupItemImpl& item, const VARIANT& value, WORD quality);

// Whether the tick reports the item: a pending report, or a poll that found a change.
bool NeedsUpdate(TGroupItemImpl& item);

// One OnDataChange of the items, read from the cache or the device. The group and the sink are held across the
// call; nothing of the items is touched after it, since the client may remove them while the call is out.
void SendDataChange(TGroupImpl& group, DWORD source, DWORD transactionId, const std::vector<TGroupItemImpl*>& items);

// Results of an outgoing call that mean the client's process cannot be reached any more.
bool IsClientGone(HRESULT result);
// Results that mean only the called object is gone: the client freed that sink without letting go of it here.
bool IsSinkGone(HRESULT result);
// For a callback of the group into sink that failed with one of those results: tells the item server (kind as
// CallbackFailed's), then drops the group's data callback when the sink alone is gone, or cuts the client off the
// server object and all its groups (this group alone once detached) when the client is gone; true then. False, and
// nothing done, for any other result: that is the client's own answer. The data streams' sinks never come here:
// their calls return nothing, so such a sink stays until the client unadvises it or its group goes.
bool CallbackLost(HRESULT result, TGroupImpl& group, DWORD kind, IOPCDataCallback* sink);

}  // namespace opcserver
