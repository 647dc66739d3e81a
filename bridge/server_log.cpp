/*
 * Appends stamped lines to two files and queues the main ones for a view. Main returns true only
 * when no wake is outstanding. TakeViewLines empties the queue and lets the next line ask for a
 * wake again.
 */
#include "bridge/server_log.h"

#include "bridge/core/log_line.h"
#include "bridge/log_stamp.h"
#include "platform/win/append_file.h"

namespace bridge {

TServerLog::TServerLog(const std::string& folder)
    : main_path_(folder + "dacto_log.txt"), paket_path_(folder + "paket_log.txt") {}

bool TServerLog::Main(const std::string& message) noexcept {
    try {
        platform::TCsGuard guard(lock_);
        std::string line = LogLine(LocalLogStamp(), message);
        // If the append throws, the line is not queued either and no wake is asked for.
        platform::AppendToFile(main_path_, LogFileLine(line));
        view_lines_.push_back(std::move(line));
        if (view_lines_.size() > kViewLines) view_lines_.pop_front();
        bool wake = !wake_pending_;
        wake_pending_ = true;
        return wake;
    } catch (...) {
        return false;
    }
}

void TServerLog::Paket(const std::string& message) noexcept {
    try {
        platform::TCsGuard guard(lock_);
        platform::AppendToFile(paket_path_, LogFileLine(LogLine(LocalLogStamp(), message)));
    } catch (...) {
    }
}

std::vector<std::string> TServerLog::TakeViewLines() {
    platform::TCsGuard guard(lock_);
    std::vector<std::string> lines(std::make_move_iterator(view_lines_.begin()),
                                   std::make_move_iterator(view_lines_.end()));
    view_lines_.clear();
    wake_pending_ = false;
    return lines;
}

void TServerLog::WakeLost() noexcept {
    platform::TCsGuard guard(lock_);
    // The queued lines stay and go out with the next wake.
    wake_pending_ = false;
}

}  // namespace bridge
