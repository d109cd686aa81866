// Small helpers of the Windows tests of the serial port.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

#include "serial/line.h"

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

// Opens COM<com> and puts it in the state the drive's set-up leaves a port in (time-outs, 9600 8N1
// without handshake, queues purged), without the set-up's last step, the modem status, which Wine
// refuses on a pseudo-terminal. The line forgets what it kept of an earlier handle of the same
// number. Returns INVALID_HANDLE_VALUE with *why set when a step fails (the handle is then closed).
inline HANDLE OpenPortAsTheDriveSetsItUp(const std::string& com, std::string* why) {
  const std::string name = "\\\\.\\COM" + com;
  HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    *why = name + " error " + std::to_string(GetLastError());
    return port;
  }
  COMMTIMEOUTS t = {MAXDWORD, 0, 1000, 1, 1000};
  DCB dcb;
  ZeroMemory(&dcb, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  bool ok = SetCommTimeouts(port, &t) && GetCommState(port, &dcb);
  if (ok) {
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = dcb.fInX = 0;
    ok = SetCommState(port, &dcb) && PurgeComm(port, 0x0F);
  }
  if (!ok) {
    *why = name + " could not be set up, error " + std::to_string(GetLastError());
    CloseHandle(port);
    return INVALID_HANDLE_VALUE;
  }
  LineForget(static_cast<LineId>(reinterpret_cast<intptr_t>(port)));
  return port;
}
