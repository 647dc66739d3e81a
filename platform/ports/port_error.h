#pragma once
#include <cstdint>
#include <string>

#include "platform/win/win_error.h"

namespace platform {

// A port that cannot be opened or written to; Code is the system error, if any.
class EPortError : public EWinError {
public:
    explicit EPortError(const std::string& what, uint32_t code = 0) : EWinError(what, code) {}
};

}  // namespace platform
