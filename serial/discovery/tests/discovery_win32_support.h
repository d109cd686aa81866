// Helpers of the D2XX discovery tests: the scenario of the ftd2xx.dll stand-in, its call log, the
// registry value "Port1" and the panel store's port fields.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "framework/store/varn.h"

// The folder of the running test program, with a trailing backslash.
std::string ProgramFolder();

// Writes the scenario text for the stand-in library and points it there (FTD2XX_SCENARIO), with its
// call log beside it (FTD2XX_LOG, emptied).
void UseScenario(const std::string& text);
// The lines of the call log.
std::vector<std::string> CallLog();
// How many log lines begin with prefix.
int CountCalls(const std::vector<std::string>& log, const std::string& prefix);

// The registry value "Port1" of HKCU\Software\Velmarsh\Tavrin\Settings.
void RemoveSettingsKey();
bool SettingsKeyExists();
// Stores `length` bytes of text as a value of that type (length -1: the text with its terminator).
// Wine terminates a REG_SZ text stored without terminator when it is read; REG_BINARY comes back as
// stored.
void StorePort1(const char* text, int length = -1, DWORD type = REG_SZ);

// A panel store of its own for each test.
VarnStore FreshStore();
// Sets the store's Ports table to these rows.
void SetPorts(VarnStore store, const std::vector<std::string>& rows);
std::vector<std::string> Ports(VarnStore store);
std::string Port1(VarnStore store);

// Blocks in use in the tracked heap's pool 0.
uint32_t HeapBlocksInUse();
