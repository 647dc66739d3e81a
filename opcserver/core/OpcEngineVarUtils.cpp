#include "opcserver/core/OpcEngineVarUtils.h"

#include "opcserver/core/opc_error_codes.h"

namespace opcserver {

bool IsValidRequestedType(std::uint32_t varType) {
    constexpr std::uint32_t kArrayBit = 0x2000;
    switch (varType & ~kArrayBit) {
    case 0:   // VT_EMPTY
    case 2:   // VT_I2
    case 3:   // VT_I4
    case 4:   // VT_R4
    case 5:   // VT_R8
    case 7:   // VT_DATE
    case 8:   // VT_BSTR
    case 11:  // VT_BOOL
    case 16:  // VT_I1
    case 17:  // VT_UI1
    case 18:  // VT_UI2
    case 19:  // VT_UI4
    case 22:  // VT_INT
    case 23:  // VT_UINT
        return true;
    default: return false;
    }
}

void CheckRequestedType(std::uint32_t varType) {
    if (!IsValidRequestedType(varType)) throw EOpcError(kOPC_E_BADTYPE);
}

}  // namespace opcserver
