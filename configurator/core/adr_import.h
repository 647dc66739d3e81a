#pragma once
// The import of an address list: grid rows, one record per row and the data types it recognises.
#include <string>

#include "configurator/core/adr_file.h"
#include "configurator/core/type_table.h"
#include "configurator/core/variables.h"

namespace configurator {

constexpr const char* kCannotReadAdr = "Cannot read ADR file";

// The grid, its records and the data types of its variable rows, kept together so that they always match.
struct TImportedList {
    TAdrGrid Grid;
    TVariableRecords Records;
    TTypeTable Types;
};

// Records and data types for the grid as it stands.
void RebuildFromGrid(TImportedList& list);

// False (show kCannotReadAdr) when the file cannot be read. A file that cannot be opened changes nothing; a
// malformed one leaves one blank row with its one record, and the data types as they were.
bool ImportAdr(const std::string& path, TImportedList& list, TLineHook hook = nullptr, void* context = nullptr);

}  // namespace configurator
