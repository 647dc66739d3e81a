#pragma once
#include <stdexcept>

namespace bridge {

// A text or a value that does not convert to the number a rule needs; callers drop it without a log line.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace bridge
