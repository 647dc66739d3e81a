#include "opcserver/OpcEngineServer_DataStream.h"

#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/win/safe_array.h"

namespace opcserver {

static_assert(sizeof(VARIANT) == kStreamVariantSize, "the stream carries the 32-bit VARIANT");

TGlobalStreamBlock::~TGlobalStreamBlock() {
    if (bytes_) GlobalUnlock(block_.get());
}

std::uint8_t* TGlobalStreamBlock::Reserve(std::uint32_t size) {
    if (block_ && size <= capacity_) {
        if (!bytes_) bytes_ = static_cast<std::uint8_t*>(GlobalLock(block_.get()));
        if (!bytes_) throw std::bad_alloc();
        return bytes_;
    }
    // grow by half again, so that appending value after value stays linear
    const std::uint64_t wanted = std::max<std::uint64_t>({size, capacity_ + capacity_ / 2ull, 256u});
    const std::uint32_t capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, 0xFFFFFFFFu));
    if (bytes_) {
        GlobalUnlock(block_.get());
        bytes_ = nullptr;
    }
    if (!block_) {
        block_.reset(GlobalAlloc(GMEM_MOVEABLE, capacity));
    } else {
        HGLOBAL old = block_.release();
        HGLOBAL grown = GlobalReAlloc(old, capacity, GMEM_MOVEABLE);
        block_.reset(grown ? grown : old);  // a failed growth leaves the old block valid and ours
        if (!grown) throw std::bad_alloc();
    }
    if (!block_) throw std::bad_alloc();
    const std::uint32_t kept = capacity_;
    capacity_ = capacity;
    bytes_ = static_cast<std::uint8_t*>(GlobalLock(block_.get()));
    if (!bytes_) throw std::bad_alloc();
    // the whole block crosses to the client, past dwSize too: no byte of it may be what the heap held before
    std::memset(bytes_ + kept, 0, capacity_ - kept);
    return bytes_;
}

HGLOBAL TGlobalStreamBlock::Handle() {
    if (bytes_) {
        GlobalUnlock(block_.get());
        bytes_ = nullptr;
    }
    return block_.get();
}

namespace {

TStreamText TextOf(BSTR text) { return TStreamText{text, text ? SysStringLen(text) : 0u}; }

// A VT_BYREF array names the pointer to its array.
SAFEARRAY* ArrayOf(const VARIANT& value) {
    if (!(V_VT(&value) & VT_BYREF)) return V_ARRAY(&value);
    return V_ARRAYREF(&value) ? *V_ARRAYREF(&value) : nullptr;
}

}  // namespace

void WriteVariantValue(TDataChangeStream& stream, const VARIANT& value) {
    TStreamValue out;
    // A shallow copy: pointers inside the bytes still belong to value.
    std::memcpy(out.Variant, &value, kStreamVariantSize);
    const VARTYPE vt = V_VT(&value);
    if (vt == VT_BSTR) out.String = TextOf(V_BSTR(&value));
    SAFEARRAY* array = (vt & VT_ARRAY) ? ArrayOf(value) : nullptr;
    if (!array) {
        stream.WriteVariant(out);
        return;
    }
    TStreamArray& a = out.Array;
    a.Present = true;
    a.Dims = array->cDims;
    a.Features = array->fFeatures;
    a.ElementSize = array->cbElements;
    a.Locks = array->cLocks;  // as the array stands, before it is locked for the copy below
    std::uint64_t total = array->cDims ? 1 : 0;
    // With bounds of 3 and 4 elements total is 12 and Count is 3. With bounds of 3 and 0 total is
    // 0, so the check below throws.
    for (USHORT d = 0; d < array->cDims; ++d) total *= array->rgsabound[d].cElements;
    if (array->cDims) {
        a.Count = array->rgsabound[0].cElements;
        a.LowBound = array->rgsabound[0].lLbound;
    }
    // the stream carries the first bound's elements; an array that holds fewer has nothing to send them from
    if (a.Count > total) throw std::invalid_argument("array holds fewer elements than its first bound");
    // The string pointers and a.Data point into the array's own memory, so data must stay alive
    // until WriteVariant has run.
    platform::TSafeArrayData data(array);
    if ((vt & VT_TYPEMASK) == VT_BSTR) {
        if (a.ElementSize != sizeof(BSTR)) throw std::invalid_argument("string array of odd element size");
        const BSTR* texts = static_cast<const BSTR*>(data.get());
        a.Strings.reserve(a.Count);
        for (std::uint32_t i = 0; i < a.Count; ++i) a.Strings.push_back(TextOf(texts[i]));
    } else {
        a.Data = data.get();
    }
    stream.WriteVariant(out);
}

}  // namespace opcserver
