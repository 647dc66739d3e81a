#include "opcserver/opc.h"

#include "OpcEngineDa.h"

namespace opcserver {

void TVirlo80::ReadItemValue(DWORD, WORD& quality, platform::TVariant&) { quality = OPC_QUALITY_OUT_OF_SERVICE; }

}  // namespace opcserver
