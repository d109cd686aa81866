// Small helpers of the Windows tests of the serial port.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

// The folder of the test program, with its trailing '\'.
inline std::string ExeDir() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  path[n] = '\0';
  std::string s(path);
  return s.substr(0, s.rfind('\\') + 1);
}

inline std::string TracePath() { return ExeDir() + "DuzEvi.txt"; }

inline std::string ReadWhole(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

inline void WriteWhole(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string TraceHeader(int port, int baud = 9600, int flags = 1) {
  return "port:      " + std::to_string(port) + "\nbaudrate:  " + std::to_string(baud) +
         "\nflags:     " + std::to_string(flags) + "\n";
}

// How many handles of the process name character devices (serial ports, consoles): a port handle
// that an opening leaked raises the count.
inline int OpenCharDeviceHandles() {
  int count = 0;
  for (uintptr_t v = 4; v < 0x10000; v += 4) {
    HANDLE h = reinterpret_cast<HANDLE>(v);
    DWORD flags = 0;
    if (GetHandleInformation(h, &flags) && GetFileType(h) == FILE_TYPE_CHAR) ++count;
  }
  return count;
}
