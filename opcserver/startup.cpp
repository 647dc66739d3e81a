#include "opcserver/startup.h"

// Stand-ins until the OPC server is built in: the program then starts as a plain device bridge.
namespace opcserver {

void opc_initialise() {}

bool com_server_startup(int, char*[]) { return true; }

}  // namespace opcserver
