#pragma once
// An advise sink that keeps a copy of every stream it is handed: the format it came with, the bytes the stream
// names as its own (dwSize of a data stream, the header and item records of a write completion) and whatever the
// block holds after them.
#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/advise_sink.h"

namespace opctest {

struct TStreamCall {
    FORMATETC Format{};
    DWORD Tymed = 0;
    bool ReleaserSet = false;
    std::vector<std::uint8_t> Bytes;
    std::vector<std::uint8_t> Tail;  // the block past Bytes

    std::uint32_t U32(size_t offset) const {
        std::uint32_t v = 0;
        std::memcpy(&v, Bytes.data() + offset, 4);
        return v;
    }
};

class TStreamSink final : public testsupport::TAdviseSink {
public:
    STDMETHODIMP_(void) OnDataChange(FORMATETC* format, STGMEDIUM* medium) override {
        TStreamCall call;
        call.Format = *format;
        call.Tymed = medium->tymed;
        call.ReleaserSet = medium->pUnkForRelease != nullptr;
        const auto* p = static_cast<const std::uint8_t*>(GlobalLock(medium->hGlobal));
        if (p) {
            const SIZE_T held = GlobalSize(medium->hGlobal);
            std::uint32_t first = 0;
            std::memcpy(&first, p, 4);
            const bool write = format->cfFormat == RegisterClipboardFormatW(L"OPCSTMFORMATWRITECOMPLETE");
            SIZE_T size = write ? 16 + 8 * static_cast<SIZE_T>(first) : first;
            if (size > held) size = held;
            call.Bytes.assign(p, p + size);
            call.Tail.assign(p + size, p + held);
            GlobalUnlock(medium->hGlobal);
        }
        Calls.push_back(call);
        if (During) During();
    }

    std::vector<TStreamCall> Calls;
    std::function<void()> During;  // run inside the call, after the copy
};

}  // namespace opctest
