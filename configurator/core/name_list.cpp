/*
 * Makes one pass over the records, skips those IsExported refuses and takes each code from type_id
 * of the record's data type.
 */
#include "configurator/core/name_list.h"

namespace configurator {

std::string ComposeNameList(const TVariableRecords& records, const TTypeTable& types) {
    std::string text;
    for (const TVariable& v : records.Variables) {
        if (!IsExported(v)) continue;
        text.append(";").append(v.Name).append(";").append(std::to_string(types.type_id(v.DataType))).append(";\r\n");
    }
    return text;
}

}  // namespace configurator
