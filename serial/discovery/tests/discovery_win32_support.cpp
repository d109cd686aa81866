/*
 * Prepares what a discovery test starts from and reads back what it left behind. UseScenario has
 * to come before the code under test, since it sets the environment variables and clears the
 * previous log; CallLog and CountCalls then examine the calls. The registry key outlives the
 * process, whereas each FreshStore call opens a store under a new name.
 */
#include "serial/discovery/tests/discovery_win32_support.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "heap/heap_inspect.h"

namespace {
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";

std::string ScenarioPath() { return ProgramFolder() + "discovery-scenario.txt"; }
std::string LogPath() { return ProgramFolder() + "discovery-calls.log"; }
}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  // The + 1 keeps the backslash: "C:\t\a.exe" gives "C:\t\". With no backslash, npos + 1 wraps to
  // 0 and the result is empty.
  return s.substr(0, s.find_last_of('\\') + 1);
}

void UseScenario(const std::string& text) {
  FILE* f = fopen(ScenarioPath().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  // Without this, calls logged under an earlier scenario would be counted again; CallLog reads a
  // missing file as no lines.
  DeleteFileA(LogPath().c_str());
  SetEnvironmentVariableA("FTD2XX_SCENARIO", ScenarioPath().c_str());
  SetEnvironmentVariableA("FTD2XX_LOG", LogPath().c_str());
}

std::vector<std::string> CallLog() {
  std::vector<std::string> lines;
  FILE* f = fopen(LogPath().c_str(), "rb");
  if (!f) return lines;
  // A line longer than 599 characters comes back as several entries.
  char line[600];
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    lines.push_back(line);
  }
  fclose(f);
  return lines;
}

int CountCalls(const std::vector<std::string>& log, const std::string& prefix) {
  int n = 0;
  // A line shorter than the prefix compares unequal, so it isn't counted.
  for (const auto& s : log) n += s.compare(0, prefix.size(), prefix) == 0;
  return n;
}

void RemoveSettingsKey() { RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey); }

bool SettingsKeyExists() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void StorePort1(const char* text, int length, DWORD type) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // "COM3" with length -1 stores 5 bytes; with length 4 it is stored unterminated.
  DWORD bytes = length < 0 ? static_cast<DWORD>(strlen(text) + 1) : static_cast<DWORD>(length);
  // EXPECT rather than ASSERT, so that a failure still reaches RegCloseKey.
  EXPECT_EQ(RegSetValueExA(key, "Port1", 0, type, reinterpret_cast<const BYTE*>(text), bytes), ERROR_SUCCESS);
  RegCloseKey(key);
}

VarnStore FreshStore() {
  static int serial = 0;
  char name[64];
  snprintf(name, sizeof name, "discovery-test-%d", ++serial);
  return varnOpen(name);
}

void SetPorts(VarnStore store, const std::vector<std::string>& rows) {
  VarnTable t = varnTableCreate(1, 0);
  varnTableSetRow(t, VARN_ROW_COLUMN_NAME, "Port1", 6);
  // The size includes the terminator, as the 6 for "Port1" does.
  for (const auto& r : rows) varnTableSetRow(t, VARN_ROW_APPEND, r.c_str(), static_cast<int>(r.size() + 1));
  varnSetTable(store, "Ports", t);
  varnTableDestroy(t);
}

std::vector<std::string> Ports(VarnStore store) {
  std::vector<std::string> rows;
  int n = varnFieldRowCount(store, "Ports");
  for (int i = 0; i < n; i++) {
    // Cleared for each row, so a cell that isn't filled reads as empty, not as the previous row's
    // text.
    char cell[64] = "";
    varnTableGetCell(store, "Ports", i, 0, cell, sizeof cell);
    rows.push_back(cell);
  }
  return rows;
}

std::string Port1(VarnStore store) {
  char text[64] = "";
  varnGetString(store, "Port1", text, sizeof text);
  return text;
}

uint32_t HeapBlocksInUse() {
  HeapPoolInfo info;
  return heapInspectPool(0, &info) ? info.blocksInUse : 0;
}
