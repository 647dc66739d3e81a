#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// A port that cannot be opened or written to; Code is the system error, if any.
class EPortError : public std::runtime_error {
public:
    explicit EPortError(const std::string& what, uint32_t code = 0)
        : std::runtime_error(code ? what + " (error " + std::to_string(code) + ")" : what), Code(code) {}
    uint32_t Code;
};

}  // namespace platform
