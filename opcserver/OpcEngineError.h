#pragma once
// The engine's exceptions (EOpcError, EOpcServer, ErrorCodeOf) live in the pure core, so that the pure checks that
// raise them also build natively; this header is the name the Windows side includes, with the engine's texts from
// the program's string resources.
#include <windows.h>

#include <string>

#include "opcserver/core/OpcEngineError.h"

namespace opcserver {

// The engine's text for an OPC code, from the program's string resources; false (text untouched) for other codes.
bool OpcErrorText(HRESULT code, std::string& text);

// An EOpcServer whose message is the string resource given.
EOpcServer OpcServerError(UINT resourceId);

// The string resource given, with arg in place of its "%s".
std::string FormatEngineText(UINT resourceId, const std::string& arg);

}  // namespace opcserver
