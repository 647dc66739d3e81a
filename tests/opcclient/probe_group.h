#pragma once
// The probe's group and the enumerators the probe hands out. Every answer is made from the call's own inputs or
// from what the client wrote before, so a test sees each field that crossed the process boundary.
#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

// A new group of that name, its interface riid handed out.
HRESULT CreateProbeGroup(const std::wstring& name, REFIID riid, void** ppv);

// A snapshot IEnumString over the texts.
HRESULT CreateProbeStrings(std::vector<std::wstring> texts, IEnumString** ppEnum);
