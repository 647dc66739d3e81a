#pragma once
// The OPC side's part of the server's start, run by the program before its main window exists.

namespace opcserver {

// Creates the item server and registers it with the engine (whose hidden window exists from then on).
void opc_initialise();

// The COM server start-up: command-line switches, registration, class objects. False when the program is to end
// here, as after registering or unregistering.
bool com_server_startup(int argc, char* argv[]);

}  // namespace opcserver
