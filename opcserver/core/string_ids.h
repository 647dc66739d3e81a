#pragma once
// Identifiers of the engine's string resources (the texts live in engine_strings.rc).
#ifndef RC_INVOKED
#include "opcserver/core/OpcEngineError.h"
#endif

// The resource compiler reads the plain macros; C++ code uses the functions below.
#define IDS_DUPLICATE_ITEM_ID 64384
#define IDS_OPC_E_INVALIDITEMID 64400
#define IDS_OPC_E_INVALIDFILTER 64401
#define IDS_OPC_E_UNKNOWNPATH 64402
#define IDS_OPC_E_RANGE 64403
#define IDS_OPC_E_DUPLICATENAME 64404
#define IDS_OPC_S_UNSUPPORTEDRATE 64405
#define IDS_OPC_S_CLAMP 64406
#define IDS_OPC_S_INUSE 64407
#define IDS_OPC_E_INVALIDCONFIG 64408
#define IDS_OPC_E_NOTFOUND 64409
#define IDS_OPC_E_INVALID_PID 64410
#define IDS_NO_ITEM_SERVER 64411
#define IDS_ONLY_ONE_ITEM_SERVER 64412
#define IDS_NO_ENGINE_WINDOW 64413
#define IDS_NO_BRANCH_IN_FLAT_SPACE 64414
#define IDS_INVALID_BRANCH_NAME 64415
#define IDS_OPC_E_INVALIDHANDLE 64427
#define IDS_OPC_E_BADTYPE 64428
#define IDS_OPC_E_PUBLIC 64429
#define IDS_OPC_E_BADRIGHTS 64430
#define IDS_OPC_E_UNKNOWNITEMID 64431

#ifndef RC_INVOKED
namespace opcserver {

// The resource holding the engine's text for an OPC code, or 0 when the engine has none for it.
int OpcErrorResourceId(THResult code);

}  // namespace opcserver
#endif
