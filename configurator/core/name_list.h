#pragma once
// The name list: the OPC names of the exported variables with their device type codes.
#include <string>

#include "configurator/core/type_table.h"
#include "configurator/core/variables.h"

namespace configurator {

// One line ";" name ";" device type code ";" CR LF per exported record, in record order; a data type without a row
// or without a device type gives the code written for none.
std::string ComposeNameList(const TVariableRecords& records, const TTypeTable& types);

}  // namespace configurator
