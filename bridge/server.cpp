// The device list: "dactoserver.ini" and one device per listed file.
#include "bridge/server.h"

#include <new>
#include <utility>

#include "bridge/core/device_config.h"
#include "bridge/core/logger.h"
#include "bridge/device_parts.h"
#include "platform/ini/profile_reader.h"
#include "platform/win/program_path.h"

namespace bridge {

TServer::TServer(TLogger& log) : TServer(log, platform::ProgramFolder() + "dactoserver.ini") {}

TServer::TServer(TLogger& log, std::string listPath) : log_(log), listPath_(std::move(listPath)) { LoadDevices(); }

TServer::~TServer() {
    StopAll();
    for (auto& device : Devices) device.reset();
    Devices.clear();
}

void TServer::LoadDevices() {
    std::vector<std::string> problems;
    std::vector<std::string> paths = ParseDeviceList(
        listPath_,
        platform::ReadProfileSection(listPath_, "MAIN", [this](const std::string& line) { log_.loguj_main(line); }),
        problems);
    for (const std::string& problem : problems) log_.loguj_main(problem);
    Devices.clear();
    Devices.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        // such a device still loads, with every default and serial port 1: without a line nothing tells why
        uint32_t error = 0;
        if (paths[i].empty()) {
            log_.loguj_main("ININame#" + std::to_string(i) + " of " + listPath_ +
                            " names no device file, the device runs with every default");
        } else if (!platform::ProfileFileReadable(paths[i], error)) {
            log_.loguj_main("Device file " + paths[i] + " (ININame#" + std::to_string(i) + ") cannot be read (error " +
                            std::to_string(error) + "), the device runs with every default");
        }
        try {
            Devices.push_back(std::make_unique<TDacto>(paths[i], log_));
        } catch (const std::bad_alloc&) {
            // the devices so far keep their indexes; the rest of the list cannot be held
            log_.loguj_main("Not enough memory for device " + std::to_string(i) + " (" + paths[i] + ") of " +
                            listPath_ + ", it and the devices after it are not loaded");
            return;
        }
    }
}

void TServer::OpenAll() {
    for (auto& device : Devices)
        if (device) device->OpenPort();
}

void TServer::StopAll() {
    // every reader is asked first, so that their last exchanges end together rather than one after another
    for (auto& device : Devices)
        if (device && device->Reader) device->Reader->Terminate();
    for (auto& device : Devices)
        if (device) device->StopReader();
}

}  // namespace bridge
