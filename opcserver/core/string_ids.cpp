/*
 * Finds the string resource for an OPC result code by walking a fixed table from top to bottom.
 */
#include "opcserver/core/string_ids.h"

#include "opcserver/core/opc_error_codes.h"

namespace opcserver {

int OpcErrorResourceId(THResult code) {
    struct TEntry {
        THResult Code;
        int Resource;
    };
    // The identifiers fall in two separate runs, 64400 to 64410 and 64427 to 64431, so each code
    // is paired explicitly instead of being computed from an offset. For example, kOPC_E_RANGE
    // gives 64403.
    static constexpr TEntry kTable[] = {
        {kOPC_E_INVALIDHANDLE, IDS_OPC_E_INVALIDHANDLE},
        {kOPC_E_BADTYPE, IDS_OPC_E_BADTYPE},
        {kOPC_E_PUBLIC, IDS_OPC_E_PUBLIC},
        {kOPC_E_BADRIGHTS, IDS_OPC_E_BADRIGHTS},
        {kOPC_E_UNKNOWNITEMID, IDS_OPC_E_UNKNOWNITEMID},
        {kOPC_E_INVALIDITEMID, IDS_OPC_E_INVALIDITEMID},
        {kOPC_E_INVALIDFILTER, IDS_OPC_E_INVALIDFILTER},
        {kOPC_E_UNKNOWNPATH, IDS_OPC_E_UNKNOWNPATH},
        {kOPC_E_RANGE, IDS_OPC_E_RANGE},
        {kOPC_E_DUPLICATENAME, IDS_OPC_E_DUPLICATENAME},
        {kOPC_S_UNSUPPORTEDRATE, IDS_OPC_S_UNSUPPORTEDRATE},
        {kOPC_S_CLAMP, IDS_OPC_S_CLAMP},
        {kOPC_S_INUSE, IDS_OPC_S_INUSE},
        {kOPC_E_INVALIDCONFIG, IDS_OPC_E_INVALIDCONFIG},
        {kOPC_E_NOTFOUND, IDS_OPC_E_NOTFOUND},
        {kOPC_E_INVALID_PID, IDS_OPC_E_INVALID_PID},
    };
    for (const TEntry& e : kTable)
        if (e.Code == code) return e.Resource;
    // No entry uses 0 as its resource, so it cannot be mistaken for a match.
    return 0;
}

}  // namespace opcserver
