/*
 * Translates type names to bridge codes and back, and keeps a list of data types, each with the
 * names of its device and OPC type. Rows hold names, and codes are looked up from them on demand.
 * pridej_typ adds a row only for a new name, which a set of names kept beside the rows can tell
 * without a scan. AutoFillType feeds the table through pridej_typ, so a row already there keeps
 * the engineer's choices.
 */
#include "configurator/core/type_table.h"

#include "bridge/core/type_codes.h"

namespace configurator {

int32_t DeviceTypeCodeOf(std::string_view name) {
    for (int32_t code = 0; code < bridge::kDeviceTypeCount; ++code) {
        if (name == bridge::kDeviceTypeNames[code]) return code;
    }
    return kNoDeviceType;
}

int32_t OpcTypeCodeOf(std::string_view name) {
    for (int32_t code = 0; code < bridge::kOpcTypeCount; ++code) {
        if (name == bridge::kOpcTypeNames[code]) return code;
    }
    return kNoOpcType;
}

std::string_view DeviceTypeName(int32_t code) {
    return code >= 0 && code < bridge::kDeviceTypeCount ? bridge::kDeviceTypeNames[code] : "";
}

std::string_view OpcTypeName(int32_t code) {
    return code >= 0 && code < bridge::kOpcTypeCount ? bridge::kOpcTypeNames[code] : "";
}

std::string_view DefaultOpcType(std::string_view deviceType) {
    using namespace bridge;
    switch (DeviceTypeCodeOf(deviceType)) {
    case DeviceTypeCode::Step:
    case DeviceTypeCode::Time:
    case DeviceTypeCode::DeltaTime: return kOpcTypeNames[OpcTypeCode::Word];
    case DeviceTypeCode::Real: return kOpcTypeNames[OpcTypeCode::Float];
    case DeviceTypeCode::DeltaTimeLong: return kOpcTypeNames[OpcTypeCode::LongWord];
    case DeviceTypeCode::Date: return kOpcTypeNames[OpcTypeCode::String];
    default: return "";
    }
}

void TTypeTable::Clear() {
    rows_.clear();
    names_.clear();
}

bool TTypeTable::existuje_typ(std::string_view name) const {
    return name.empty() || names_.count(std::string(name)) != 0;
}

void TTypeTable::pridej_typ(std::string_view name, std::string_view deviceType, std::string_view opcType) {
    // Covers the empty name too, so neither a blank nor a duplicate gets a row, and the first row
    // of a name stands.
    if (existuje_typ(name)) return;
    rows_.push_back(TTypeRow{std::string(name), std::string(deviceType), std::string(opcType)});
    names_.insert(rows_.back().Name);
}

void TTypeTable::ChooseDeviceType(size_t index, std::string_view deviceType) {
    if (index >= rows_.size()) return;
    rows_[index].DeviceType = deviceType;
    // A new device type replaces the OPC type even if that was chosen by hand, so the device type
    // has to be chosen first; one without a default empties it.
    rows_[index].OpcType = DefaultOpcType(deviceType);
}

void TTypeTable::ChooseOpcType(size_t index, std::string_view opcType) {
    if (index >= rows_.size()) return;
    rows_[index].OpcType = opcType;
}

int32_t TTypeTable::ShownDeviceType(size_t index) const {
    if (index >= rows_.size()) return -1;
    int32_t code = DeviceTypeCodeOf(rows_[index].DeviceType);
    return code == kNoDeviceType ? -1 : code;
}

int32_t TTypeTable::ShownOpcType(size_t index) const {
    if (index >= rows_.size()) return -1;
    int32_t code = OpcTypeCodeOf(rows_[index].OpcType);
    return code == kNoOpcType ? -1 : code;
}

int32_t TTypeTable::type_id(std::string_view name) const {
    for (const TTypeRow& row : rows_) {
        if (row.Name == name) return DeviceTypeCodeOf(row.DeviceType);
    }
    return kNoDeviceType;
}

namespace {

struct TAutoFillRule {
    const char* name;
    const char* deviceType;
    const char* opcType;
};

// Names match exactly, case included. The OPC type is spelled out per rule because it does not
// follow from the device type alone: STEP goes with WORD in one rule and with Binary in another.
constexpr TAutoFillRule kAutoFill[] = {
    {"STEP", "STEP", "WORD"},
    {"REAL", "REAL", "FLOAT"},
    {"Binary", "STEP", "Binary"},
    {"DATE", "DATE", "String"},
    {"TIME", "TIME", "WORD"},
    {"DELTATIME", "DELTATIME", "WORD"},
    {"DELTATIMELONG", "DELTATIMELONG", "LONGWORD"},
    {"K", "REAL", "FLOAT"},
    {"deg_C", "REAL", "FLOAT"},
    {"Bar", "REAL", "FLOAT"},
    {"%", "REAL", "FLOAT"},
};

constexpr std::string_view kEnumSuffix = "Enm";

}  // namespace

void AutoFillType(TTypeTable& table, std::string_view dataType) {
    for (const TAutoFillRule& rule : kAutoFill) {
        if (dataType == rule.name) {
            table.pridej_typ(dataType, rule.deviceType, rule.opcType);
            return;
        }
    }
    // The length test must come first: for a name shorter than three characters the subtraction
    // would wrap around and substr would throw. ModeEnm has 7 characters, so the 3 from position 4
    // are compared, and it gets STEP and WORD.
    if (dataType.size() >= kEnumSuffix.size() && dataType.substr(dataType.size() - kEnumSuffix.size()) == kEnumSuffix) {
        table.pridej_typ(dataType, "STEP", "WORD");
    }
}

}  // namespace configurator
