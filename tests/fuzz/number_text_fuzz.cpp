// Number texts as users and device files write them: whole numbers, and real numbers with either decimal
// separator written back in the general form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/core/number_text.h"

using namespace bridge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto n = ParseWholeNumber(text)) {
        if (ParseWholeNumber(std::to_string(*n)) != *n) std::abort();
    }

    for (const char separator : {'.', ','}) {
        const auto x = ParseReal(text, separator);
        if (!x) continue;
        if (!std::isfinite(*x)) std::abort();
        // 15 significant digits: the text reads back close to the value and, read back, writes the same text
        const std::string written = FormatReal(*x, separator);
        const auto back = ParseReal(written, separator);
        if (!back) std::abort();
        if (std::fabs(*back - *x) > std::fabs(*x) * 1e-14) std::abort();
        if (FormatReal(*back, separator) != written) std::abort();
    }
    return 0;
}
