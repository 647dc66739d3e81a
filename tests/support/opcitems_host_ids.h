#pragma once
#include <windows.h>

// The items host: the engine with an item server of the tests' own, whose variables have every kind of access,
// and bare classes whose IOPCItemMgt and IOPCSyncIO only move the arrays, for the benchmarks' baselines.
// {6B1C8E52-3D0F-4F47-9A38-2C15D7E04A61}
static const CLSID CLSID_TTestItems = {0x6B1C8E52, 0x3D0F, 0x4F47, {0x9A, 0x38, 0x2C, 0x15, 0xD7, 0xE0, 0x4A, 0x61}};
// {0F4D2B7A-5E61-4C0B-8E2D-93A7C6B1F508}
static const CLSID CLSID_TBareItems = {0x0F4D2B7A, 0x5E61, 0x4C0B, {0x8E, 0x2D, 0x93, 0xA7, 0xC6, 0xB1, 0xF5, 0x08}};
// {A4E07C39-81D2-4B5E-9F16-5C3B27D8E940}
static const CLSID CLSID_TBareSyncIO = {0xA4E07C39, 0x81D2, 0x4B5E, {0x9F, 0x16, 0x5C, 0x3B, 0x27, 0xD8, 0xE9, 0x40}};
#define OPC_ITEMS_HOST_EXE L"opcitems_host.exe"
#define OPC_ITEMS_PROGID L"opcitems_host.TTestItems.1"
#define OPC_BARE_ITEMS_PROGID L"opcitems_host.TBareItems.1"
#define OPC_BARE_SYNCIO_PROGID L"opcitems_host.TBareSyncIO.1"

// Its variables: read and write, read only, write only; and "Bench.<n>" for any n, read and write.
#define OPC_ITEMS_READ_WRITE L"Dev.Cerpadlo"
#define OPC_ITEMS_READ_ONLY L"Dev.Teplota"
#define OPC_ITEMS_WRITE_ONLY L"Dev.Povel"
// Read and write, VT_BSTR, empty at the start.
#define OPC_ITEMS_TEXT L"Dev.Text"
// Read only: a two-dimensional VT_I4 array whose second dimension is empty, so it holds none of its first
// dimension's three elements.
#define OPC_ITEMS_EMPTY_DIMENSION L"Dev.Matice"
// Read only, VT_I4: how many server objects the engine has in its list of clients when it is read.
#define OPC_ITEMS_CLIENT_COUNT L"Host.Clients"
// Read only, VT_I4: how many times it has been read, this read included; so each tick of a group reports it.
#define OPC_ITEMS_READ_COUNT L"Host.Reads"
#define OPC_ITEMS_BENCH_PREFIX "Bench."
