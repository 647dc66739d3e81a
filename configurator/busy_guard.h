#pragma once
// One operation of the window at a time: while one runs with the message loop turning (an import, a filter, a save),
// neither another action nor closing the window may destroy what it uses.
#include <functional>

namespace configurator {

class TBusyGuard {
public:
    bool Busy() const { return busy_; }

    // Runs the operation unless one is running; false when it was refused.
    bool Run(const std::function<void()>& operation) {
        if (busy_) return false;
        busy_ = true;
        try {
            operation();
        } catch (...) {
            busy_ = false;
            throw;
        }
        busy_ = false;
        return true;
    }

private:
    bool busy_ = false;
};

}  // namespace configurator
