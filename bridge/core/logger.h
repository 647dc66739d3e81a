#pragma once
#include <string>

namespace bridge {

// The two logs of the server. Implementations never throw and may be called from any thread.
class TLogger {
public:
    virtual ~TLogger() = default;
    virtual void loguj_main(const std::string& message) = 0;   // window and "dacto_log.txt"
    virtual void loguj_paket(const std::string& message) = 0;  // "paket_log.txt" only
};

}  // namespace bridge
