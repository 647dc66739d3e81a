// Arbitrary bytes as an address list: the grid, its records and the data types stay consistent with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "configurator/core/adr_import.h"
#include "configurator/core/device_file.h"

using namespace configurator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TImportedList list;
    bool read = ReadAdrText(std::string_view(reinterpret_cast<const char*>(data), size), list.Grid);
    if (list.Grid.Rows.empty()) std::abort();
    if (!read && list.Grid.Rows.size() != 1) std::abort();
    for (const TAdrRow& row : list.Grid.Rows) {
        for (const std::string& cell : row) {
            if (cell.find_first_of("\t\r\n") != std::string::npos) std::abort();
        }
        // a variable line takes a size only after "KLValue"; a line of nine TABs puts its text there alone
        bool variableLine = !row[AdrColumn::Variable].empty();
        if (variableLine && !row[AdrColumn::Size].empty() && row[AdrColumn::ValueType] != "KLValue") std::abort();
    }
    RebuildFromGrid(list);
    if (list.Records.Variables.size() != list.Grid.Rows.size()) std::abort();
    for (size_t i = 0; i < list.Records.Variables.size(); ++i) {
        TVariable& v = list.Records.Variables[i];
        if (v.Level < 1 || v.Level > 3 || (v.Level == 3) != (v.Priority == 1)) std::abort();
        if (v.Level == 3 && !v.DataType.empty() && !list.Types.existuje_typ(v.DataType)) {
            // only names the auto-fill does not know may be missing from the table
            TTypeTable probe;
            AutoFillType(probe, v.DataType);
            if (probe.Count() != 0) std::abort();
        }
        v.Selected = true;
    }
    TComposedFile file = ComposeDeviceFile("", TDeviceSettings(), list.Types, list.Records);
    if (file.Ok == file.Text.empty() || file.Ok != file.Message.empty()) std::abort();
    return 0;
}
