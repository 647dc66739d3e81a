#pragma once
#include <string>
#include <vector>

#include "bridge/core/logger.h"

// Keeps the lines the code under test logs, so that a test can compare them.
class TRecordingLogger : public bridge::TLogger {
public:
    void loguj_main(const std::string& message) override { Main.push_back(message); }
    void loguj_paket(const std::string& message) override { Paket.push_back(message); }

    std::vector<std::string> Main;
    std::vector<std::string> Paket;
};
