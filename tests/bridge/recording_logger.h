/*
 * A logger that keeps main and packet lines in two separate lists in memory. One mutex guards
 * both, so threads may log while a test reads, and the readers hand out copies.
 */
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "bridge/core/logger.h"

namespace bridge {

// Keeps every line, so a test can look for what was reported.
class TRecordingLogger : public TLogger {
public:
    void loguj_main(const std::string& message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        main_.push_back(message);
    }
    void loguj_paket(const std::string& message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        paket_.push_back(message);
    }
    std::vector<std::string> Main() {
        std::lock_guard<std::mutex> lock(mutex_);
        return main_;
    }
    // Matches any substring. Main locks and releases the mutex itself; holding it here as well
    // would lock a non-recursive mutex twice.
    bool MainHas(const std::string& part) {
        for (const std::string& line : Main()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> Paket() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paket_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> main_;
    std::vector<std::string> paket_;
};

}  // namespace bridge
