#pragma once
#include <windows.h>

// The marshalling probe: a small local server of its own class that answers the OPC interfaces' parameters of
// every shape (strings, structures with blobs and VARIANTs, arrays sized by a count or by an output, 16-bit
// enumerations, callbacks to the client) with values the tests can predict, so the proxy/stub DLL is proven
// without the engine.
// {3737267C-9E70-472D-9239-0EB11A92D755}
static const CLSID CLSID_OpcProbe = {0x3737267C, 0x9E70, 0x472D, {0x92, 0x39, 0x0E, 0xB1, 0x1A, 0x92, 0xD7, 0x55}};
#define OPC_PROBE_CLASS_NAME "TOpcProbe.1"
#define OPC_PROBE_PROGID L"opcprobe.TOpcProbe.1"
#define OPC_PROBE_EXE L"opcprobe.exe"
#define OPC_PROBE_VENDOR "Probe vendor"
#define OPC_PROBE_DESCRIPTION "OPC marshalling probe"
#define OPC_PROBE_READY_EVENT L"opcprobe class object registered"

// What the probe's methods answer, from their inputs.
#define OPC_PROBE_SHUTDOWN_REASON L"Probe ends \x010C\x0159 \x20AC"
#define OPC_PROBE_ITEM_ROOT L"root."
// A server handle is the client handle with these bits flipped; every group's server handle is this one.
#define OPC_PROBE_HANDLE_MASK 0xA5A5A5A5u
#define OPC_PROBE_SERVER_GROUP 8u
// The texts of enumerated engineering units.
#define OPC_PROBE_EU_OFF L"off"
#define OPC_PROBE_EU_ON L"on \x20AC"

// What the probe's data object delivers to an advised sink: this many bytes, each made from its index and the
// advised clipboard format (index * 7 + format, modulo 256).
#define OPC_PROBE_STREAM_SIZE 5003
