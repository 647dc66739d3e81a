#pragma once
// The engineering-unit description an item server may hand out with an item id.
#include <windows.h>

#include "platform/win/variant.h"

namespace opcserver {

constexpr BYTE kEUTypeAnalog = 1;

class IEUInfo {
public:
    virtual BYTE GetEUType() = 0;
    // For an analog item an array whose elements 0 and 1 are the low and high limits of its range.
    virtual void GetEUInfo(platform::TVariant& info) = 0;

protected:
    ~IEUInfo() = default;
};

}  // namespace opcserver
