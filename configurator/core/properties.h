#pragma once
// What the properties group shows of a record, and how its edits reach the record.
#include <cstdint>
#include <string>

#include "configurator/core/variables.h"

namespace configurator {

struct TPropertiesView {
    std::string Name;  // name_edit
    std::string OriginalName;
    std::string DataType;
    std::string LowLimit;
    std::string HiLimit;
    std::string Access;
    std::string Namespace;
    std::string Address;
    std::string Size;
    int32_t PriorityItem = -1;  // the combo's item, -1 for none
};

// All empty and no priority item without a record.
TPropertiesView nastav_labely(const TVariable* record);

// Every change of a non-empty text goes into the record, so it follows the typing.
void name_editChange(TVariable* record, const std::string& text);
// Leaving the edit: the text the edit shows afterwards; an empty edit gets the record's name back.
std::string name_editExit(TVariable* record, const std::string& text);
// A typed point is dropped, every other key passes.
bool name_editKeyPress(char key);
void priorita_comboChange(TVariable* record, int32_t itemIndex);

}  // namespace configurator
