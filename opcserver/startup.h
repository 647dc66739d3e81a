#pragma once
// The OPC side's part of the server's start, run by the program before its main window exists.

namespace opcserver {

// Creates the item server and registers it with the engine (whose hidden window exists from then on).
void opc_initialise();

// The COM server start-up: command-line switches, registration, class objects. False when the program is to end
// here, with exit_code: after registering or unregistering (1 when the registry refused), or when COM started the
// program and its class object cannot be registered.
bool com_server_startup(int argc, char* argv[], int& exit_code);

}  // namespace opcserver
