#pragma once
// The old data-access streams on the Win32 side: their block in global memory, so that its handle can go into an
// HGLOBAL storage medium, and values taken from VARIANTs.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>

#include "opcserver/core/stream_layout.h"
#include "platform/win/global_mem.h"

namespace opcserver {

// One growable global-memory block, zero wherever nothing was written; it is locked while the stream writes and stays
// this owner's until it dies.
class TGlobalStreamBlock final : public IStreamBlock {
public:
    TGlobalStreamBlock() = default;
    TGlobalStreamBlock(const TGlobalStreamBlock&) = delete;
    TGlobalStreamBlock& operator=(const TGlobalStreamBlock&) = delete;
    ~TGlobalStreamBlock() override;

    std::uint8_t* Reserve(std::uint32_t size) override;
    // Unlocked for the medium; null before the first Reserve.
    HGLOBAL Handle();

private:
    platform::TGlobalMem block_;
    std::uint8_t* bytes_ = nullptr;
    std::uint32_t capacity_ = 0;
};

// Appends one value: its VARIANT bytes as held in memory, then its string record or its array. A value the stream
// cannot carry raises std::invalid_argument and leaves the stream as it was.
void WriteVariantValue(TDataChangeStream& stream, const VARIANT& value);

}  // namespace opcserver
