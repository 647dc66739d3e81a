// A value and its limit texts as a device file gives them, through the limit test of each type. Input: one byte
// choosing the type, the decimal separator and a not-a-number value, then the value text, the low and the high
// limit, split at line ends.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/core/convert_error.h"
#include "bridge/core/limit_rules.h"
#include "bridge/core/logger.h"
#include "bridge/core/number_text.h"
#include "bridge/core/type_codes.h"

using namespace bridge;

namespace {

// lines only: what they say is the limit tests' business
class TLineCounter : public TLogger {
public:
    void loguj_main(const std::string&) override { ++Main; }
    void loguj_paket(const std::string&) override { ++Paket; }
    size_t Main = 0;
    size_t Paket = 0;
};

std::string_view NextLine(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    TLimitInput in;
    in.Name = "fuzz";
    in.DeviceType = choice & 0x07;
    in.OpcType = (choice >> 3) & 0x07;
    const char separator = (choice & 0x40) ? ',' : '.';
    in.ValueText = NextLine(rest);
    in.LowLimit = NextLine(rest);
    in.HiLimit = NextLine(rest);
    // the number the variable would hold for its text
    if (choice & 0x80)
        in.Number = std::nan("");
    else if (in.DeviceType == DeviceTypeCode::Real)
        in.Number = ParseReal(in.ValueText, separator).value_or(0.0);
    else
        in.Number = ParseWholeNumber(in.ValueText).value_or(0);

    TLineCounter log;
    try {
        const bool within = CheckLimitValue(in, separator, log);
        // a failed test leaves exactly one line, a passed one none
        if (log.Paket != (within ? 0u : 1u) || log.Main != 0) std::abort();
    } catch (const EConvertError&) {
        if (log.Paket != 0) std::abort();
    }
    return 0;
}
