// Helpers of the main procedure's tests: the profiles in the Windows folder, the cable scenario of the
// D2XX stand-in, and a clean state of the framework and the language package between tests.
#pragma once
#include <windows.h>

#include <string>

#include "app/language_package.h"
#include "app/tests/child_process.h"
#include "framework/dialog/quen.h"

inline std::string WindowsFile(const char* name) {
  char folder[MAX_PATH];
  GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\" + name;
}

inline void RemoveProfiles() {
  for (const char* name : {"quen.ini", "Tavrin.ini"}) {
    std::string path = WindowsFile(name);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(path.c_str());
  }
}

// A profile value as a new reader finds it; "<none>" when the key is missing.
inline std::string ProfileValue(const char* file, const char* section, const char* key) {
  char value[1024];
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, file);
  return value;
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The D2XX stand-in beside the program finds one cable (on COM3), or none.
inline void UseCable(bool present) {
  std::string path = ProgramFolder() + "main-ftd2xx-scenario.txt";
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    if (present) fputs("device\ndescription=Quorstel\nport=3\n", f);
    fclose(f);
  }
  SetEnvironmentVariableA("FTD2XX_SCENARIO", path.c_str());
}

// Nothing left from an earlier test: no package in use, the framework's profile and map as new.
inline void ResetApplicationState() {
  UseLanguagePackage(nullptr);
  quenSetPackageInUse("TavrinRes", nullptr);
  quenSetProfileName(nullptr);
  quenIniChanged();
}
