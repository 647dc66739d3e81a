#pragma once
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/core/logger.h"

namespace testsupport {

// Keeps every line of both logs, so a test can look for what was reported; any thread may log.
class TRecordingLogger : public bridge::TLogger {
public:
    void loguj_main(const std::string& message) override { Add(main_, message); }
    void loguj_paket(const std::string& message) override { Add(paket_, message); }

    // Runs on the logging thread for every later line of either log, at the moment it is logged, so that a test
    // can look at what others see while the logging thread is in the middle of its work.
    void OnLine(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }

    std::vector<std::string> Main() const { return Copy(main_); }
    std::vector<std::string> Paket() const { return Copy(paket_); }
    size_t MainCount(const std::string& line) const { return Count(main_, line); }
    size_t PaketCount(const std::string& line) const { return Count(paket_, line); }

private:
    void Add(std::vector<std::string>& lines, const std::string& message) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines.push_back(message);
            hook = hook_;
        }
        if (hook) hook(message);
    }
    std::vector<std::string> Copy(const std::vector<std::string>& lines) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines;
    }
    size_t Count(const std::vector<std::string>& lines, const std::string& line) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return size_t(std::count(lines.begin(), lines.end(), line));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> main_;
    std::vector<std::string> paket_;
    std::function<void(const std::string&)> hook_;
};

}  // namespace testsupport
