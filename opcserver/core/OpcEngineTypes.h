#pragma once
// Plain types shared by the engine and its item server.
#include <cstdint>

namespace opcserver {

// Bit numbers of the engine options that an item server asks for through GetOptions.
enum TServerOptionBit : unsigned {
    AsyncErrorArray = 0,       // a successful asynchronous read or write hands back an error array of zeros
    StreamStringWithNull = 1,  // DA 1.0 streams count a string's terminating null in its byte count
    StrictHandleCheck = 2,     // item handles are validated by lookup (the engine always does so)
    NoBrowse = 3,              // the server object refuses IOPCBrowseServerAddressSpace
    HierarchicalSpace = 4,     // item ids are split into browse branches at the branch separator
};

// The 8-bit option set; bits 5 to 7 have no meaning.
using TServerOption = std::uint8_t;

constexpr TServerOption OptionBit(TServerOptionBit bit) { return static_cast<TServerOption>(1u << bit); }

// Whether the set holds Option; options beyond the eight bits are never held.
constexpr bool OptionSetHas(TServerOption set, unsigned option) { return option <= 7 && ((set >> option) & 1u) != 0; }

// Access rights travel as a byte; 32-bit forms are widened with zeros and narrowed to the low byte.
using TAccessRights = std::uint8_t;
constexpr TAccessRights kAccessReadable = 1;
constexpr TAccessRights kAccessWriteable = 2;
constexpr std::uint32_t WidenAccessRights(TAccessRights rights) { return rights; }
constexpr TAccessRights NarrowAccessRights(std::uint32_t rights) { return static_cast<TAccessRights>(rights & 0xFFu); }

// Interfaces an item server may hand back from ResolveItemIdEx; the engine stores them and never calls them here.
class IEUInfo;
class IItemProperties;

}  // namespace opcserver
