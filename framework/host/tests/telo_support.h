// Helpers of the host library's tests: the log file and the positions key.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

inline const char* kTeloDialogsKey = "Software\\Velmarsh\\Telo\\Dialogs";

// A fresh, empty log file that TELO_LOG names from now on.
inline std::string UseFreshLog(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string path = std::string(folder) + name;
  DeleteFileA(path.c_str());
  SetEnvironmentVariableA("TELO_LOG", path.c_str());
  return path;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return lines;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
  }
  fclose(f);
  return lines;
}

inline void RemoveDialogsKey() { RegDeleteKeyA(HKEY_CURRENT_USER, kTeloDialogsKey); }

inline bool DialogsKeyExists() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kTeloDialogsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
