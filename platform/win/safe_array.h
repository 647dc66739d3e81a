/*
 * Gives access to a SAFEARRAY's elements for one scope and releases that access at its end.
 */
#pragma once
#include <windows.h>
#include <oleauto.h>

#include "platform/win/win_error.h"

namespace platform {

// The array's data, locked from construction to destruction.
class TSafeArrayData {
public:
    explicit TSafeArrayData(SAFEARRAY* array) : array_(array) {
        // If this throws, the destructor does not run, so access that was never gained is not
        // released.
        CheckHr(SafeArrayAccessData(array_, &data_), "SafeArrayAccessData");
    }
    TSafeArrayData(const TSafeArrayData&) = delete;
    TSafeArrayData& operator=(const TSafeArrayData&) = delete;
    ~TSafeArrayData() { SafeArrayUnaccessData(array_); }

    void* get() const { return data_; }

private:
    // Not owned: the array must outlive this object.
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

}  // namespace platform
