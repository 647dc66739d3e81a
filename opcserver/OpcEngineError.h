#pragma once
// The engine's exceptions (EOpcError, EOpcServer, ErrorCodeOf) live in the pure core, so that the pure checks that
// raise them also build natively; this header is the name the Windows side includes.
#include <windows.h>

#include "opcserver/core/OpcEngineError.h"
