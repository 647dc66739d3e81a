#pragma once
// The OPC DA error and success codes (facility ITF), as full 32-bit values.
#include "opcserver/core/OpcEngineError.h"

namespace opcserver {

constexpr THResult kOPC_E_INVALIDHANDLE = HResult(0xC0040001u);
constexpr THResult kOPC_E_BADTYPE = HResult(0xC0040004u);
constexpr THResult kOPC_E_PUBLIC = HResult(0xC0040005u);
constexpr THResult kOPC_E_BADRIGHTS = HResult(0xC0040006u);
constexpr THResult kOPC_E_UNKNOWNITEMID = HResult(0xC0040007u);
constexpr THResult kOPC_E_INVALIDITEMID = HResult(0xC0040008u);
constexpr THResult kOPC_E_INVALIDFILTER = HResult(0xC0040009u);
constexpr THResult kOPC_E_UNKNOWNPATH = HResult(0xC004000Au);
constexpr THResult kOPC_E_RANGE = HResult(0xC004000Bu);
constexpr THResult kOPC_E_DUPLICATENAME = HResult(0xC004000Cu);
constexpr THResult kOPC_S_UNSUPPORTEDRATE = HResult(0x0004000Du);
constexpr THResult kOPC_S_CLAMP = HResult(0x0004000Eu);
constexpr THResult kOPC_S_INUSE = HResult(0x0004000Fu);
constexpr THResult kOPC_E_INVALIDCONFIG = HResult(0xC0040010u);
constexpr THResult kOPC_E_NOTFOUND = HResult(0xC0040011u);
constexpr THResult kOPC_E_INVALID_PID = HResult(0xC0040203u);

}  // namespace opcserver
