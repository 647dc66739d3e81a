/*
 * Moves one variable record's fields out to the properties group and takes edits of its name and
 * priority back, treating a null record as nothing chosen.
 */
#include "configurator/core/properties.h"

namespace configurator {

TPropertiesView nastav_labely(const TVariable* record) {
    TPropertiesView view;
    if (record == nullptr) return view;
    view.Name = record->Name;
    view.OriginalName = record->OriginalName;
    view.DataType = record->DataType;
    view.LowLimit = record->LowLimit;
    view.HiLimit = record->HiLimit;
    view.Access = record->Access;
    view.Namespace = record->Namespace;
    view.Address = record->Address;
    view.Size = record->Size;
    // The record counts priorities from 1 and the combo its items from 0, so priority 3 shows item
    // 2; the 0 that BuildRecords leaves on partition and block rows is out of range and shows no
    // item.
    view.PriorityItem = record->Priority >= 1 && record->Priority <= 3 ? record->Priority - 1 : -1;
    return view;
}

void name_editChange(TVariable* record, const std::string& text) {
    if (record != nullptr && !text.empty()) record->Name = text;
}

std::string name_editExit(TVariable* record, const std::string& text) {
    if (record == nullptr) return text;
    if (text.empty()) return record->Name;
    record->Name = text;
    return text;
}

bool name_editKeyPress(char key) { return key != '.'; }

void priorita_comboChange(TVariable* record, int32_t itemIndex) {
    if (record != nullptr && itemIndex >= 0 && itemIndex <= 2) record->Priority = itemIndex + 1;
}

}  // namespace configurator
