#pragma once
// The two log files of the server and the lines waiting for the log view. Callable from any thread; one lock
// serialises forming and appending a line, so files get whole lines in call order and the view the same order.
#include <deque>
#include <string>
#include <vector>

#include "platform/win/critical_section.h"

namespace bridge {

class TServerLog {
public:
    // The view never shows more than this many lines, so no more need to wait for it.
    static constexpr size_t kViewLines = 200;

    explicit TServerLog(const std::string& folder);  // folder with its trailing separator

    // Appends a line to "dacto_log.txt" and queues it for the view. True when the view's owner must be woken
    // (the first line queued since the view last took its lines).
    bool Main(const std::string& message) noexcept;
    // Appends a line to "paket_log.txt".
    void Paket(const std::string& message) noexcept;
    // The queued lines in log order; the next Main wakes the view again.
    std::vector<std::string> TakeViewLines();
    // The wake from Main could not be delivered: the next Main asks again.
    void WakeLost() noexcept;

    const std::string& MainPath() const { return main_path_; }
    const std::string& PaketPath() const { return paket_path_; }

private:
    platform::TCriticalSection lock_;
    std::string main_path_;
    std::string paket_path_;
    std::deque<std::string> view_lines_;
    bool wake_pending_ = false;
};

}  // namespace bridge
