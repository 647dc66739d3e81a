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

// Results of an outgoing call that mean the client cannot be reached any more, not that its callback refused.
bool IsClientGone(HRESULT result);
// Tells the item server of a callback of the group that failed with such a result (kind as CallbackFailed's), then
// cuts the group's client off the server object and all its groups, or off this group alone once it is detached.
void ClientGone(HRESULT result, TGroupImpl& group, DWORD kind);

}  // namespace opcserver
