#pragma once
// An OPC DA 2.0 client of one local server: every item id it names, subscribed in one group, each change printed.
#include <windows.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"

namespace opcwatch {

class TWatchClient {
public:
    // Creates the server by its ProgID; false, with the reason printed, when that fails.
    bool Connect(const std::wstring& progId);
    // Every leaf of the server's address space, as full item ids.
    std::vector<std::wstring> BrowseItemIds();
    // One active group at the rate with the ids as items and our sink advised; false when nothing could be added.
    bool Subscribe(const std::vector<std::wstring>& ids, DWORD rate);
    // Writes text to the item, converted by the server to the item's type; the write's result.
    HRESULT Write(const std::wstring& id, const std::wstring& text);
    // Unadvises and lets go of the group and the server.
    void Close();

private:
    platform::TComPtr<IOPCServer> server_;
    platform::TComPtr<IOPCItemMgt> group_;
    OPCHANDLE groupHandle_ = 0;
    platform::TComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

}  // namespace opcwatch
