/*
 * Loads an address list and derives its records and data types. The records are built first, since
 * the types come from them; after a malformed file the grid already holds a blank row, so the
 * records are rebuilt to match.
 */
#include "configurator/core/adr_import.h"

namespace configurator {

void RebuildFromGrid(TImportedList& list) {
    list.Records = BuildRecords(list.Grid);
    list.Types.Clear();
    for (const TVariable& v : list.Records.Variables) {
        if (v.Level == 3 && !v.DataType.empty()) AutoFillType(list.Types, v.DataType);
    }
}

bool ImportAdr(const std::string& path, TImportedList& list, TLineHook hook, void* context) {
    switch (nacti_adr(path, list.Grid, hook, context)) {
    case TAdrRead::Read: RebuildFromGrid(list); return true;
    case TAdrRead::CannotOpen: return false;
    case TAdrRead::Malformed: break;
    }
    list.Records = BuildRecords(list.Grid);
    return false;
}

}  // namespace configurator
