#pragma once
// The data-type table: each data type's name with the names of its device type and its OPC type.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace configurator {

// Written for a data type without a device type or without an OPC type.
constexpr int32_t kNoDeviceType = 6;
constexpr int32_t kNoOpcType = 5;

// Code of a device or OPC type name; the empty name (and any other) gives the code for none.
int32_t DeviceTypeCodeOf(std::string_view name);
int32_t OpcTypeCodeOf(std::string_view name);
// Name of a code; empty for a code without a name.
std::string_view DeviceTypeName(int32_t code);
std::string_view OpcTypeName(int32_t code);
// The OPC type that goes with a device type when the engineer chooses it.
std::string_view DefaultOpcType(std::string_view deviceType);

struct TTypeRow {
    std::string Name;
    std::string DeviceType;
    std::string OpcType;
};

// Grid row r is data type r - 1; the grid's blank last row is index Count() and has no data type.
class TTypeTable {
public:
    size_t Count() const { return rows_.size(); }  // PocetTypu
    const TTypeRow& Row(size_t index) const { return rows_[index]; }

    void Clear();
    // The blank last row counts: an empty name is always present.
    bool existuje_typ(std::string_view name) const;
    void pridej_typ(std::string_view name, std::string_view deviceType, std::string_view opcType);

    // The engineer's choices in the two boxes; nothing happens on the blank last row.
    void ChooseDeviceType(size_t index, std::string_view deviceType);
    void ChooseOpcType(size_t index, std::string_view opcType);

    // Box items to show for a row: the code of its type name, -1 for none (also on the blank last row).
    int32_t ShownDeviceType(size_t index) const;
    int32_t ShownOpcType(size_t index) const;

    // Device type code of the first data type of that name; kNoDeviceType for none.
    int32_t type_id(std::string_view name) const;

private:
    std::vector<TTypeRow> rows_;
    std::unordered_set<std::string> names_;
};

// The data type table's row for a type name of the address list, when the name is one it recognises.
void AutoFillType(TTypeTable& table, std::string_view dataType);

}  // namespace configurator
