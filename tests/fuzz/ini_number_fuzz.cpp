// Integer texts of the profile files: decimal and the three hex forms, each value written again and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/core/number_text.h"
#include "platform/ini/core/ini_number.h"

using platform::ParseIniInteger;

namespace {

void ReadsBack(const std::string& text, int32_t n) {
    if (ParseIniInteger(text) != n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto n = ParseIniInteger(text);
    // a plain decimal text is a profile integer too, of the same value
    if (const auto whole = bridge::ParseWholeNumber(text); whole && whole != n) std::abort();
    if (!n) return 0;

    ReadsBack(std::to_string(*n), *n);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint32_t>(*n)));
    ReadsBack(std::string("0x") + hex, *n);
    ReadsBack(std::string("$") + hex, *n);
    ReadsBack(std::string(" x") + hex, *n);
    return 0;
}
