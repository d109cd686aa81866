// Opening and configuring a COM port for the drive (see serial/serial_port.h).
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "serial/serial_port.h"
#include "serial/serial_port_trace.h"

namespace {

// "DuzEvi.txt" beside the executable; a module path without '\' gives the bare name, relative to
// the current directory.
void TracePathBesideExecutable(char* out, size_t size) {
  char module[261];
  DWORD n = GetModuleFileNameA(nullptr, module, 260);
  if (n > 260) n = 260;
  module[n] = '\0';
  char* slash = std::strrchr(module, '\\');
  if (slash)
    slash[1] = '\0';
  else
    module[0] = '\0';
  std::snprintf(out, size, "%sDuzEvi.txt", module);
}

// "DuzEvi.txt" in the user's own folder %LOCALAPPDATA%\Tavrin (the folder made if need be), for a
// program folder that may not be written (the program unpacked under Program Files). False when
// the user's folder cannot be named.
bool TracePathOfTheUser(char* out, size_t size) {
  char base[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK)
    return false;
  char folder[MAX_PATH + 16];
  std::snprintf(folder, sizeof folder, "%s\\Tavrin", base);
  CreateDirectoryA(folder, nullptr);  // there already, or made; a failure shows when the file is opened
  int n = std::snprintf(out, size, "%s\\DuzEvi.txt", folder);
  return n > 0 && static_cast<size_t>(n) < size;
}

// Opens the process's trace for a traced opening: beside the executable, else in the user's own
// folder. False when neither can be created: the opening then goes on without a trace.
bool OpenTrace() {
  if (SerialTraceIsOpen()) return true;
  char path[MAX_PATH + 32];
  TracePathBesideExecutable(path, sizeof path);
  if (SerialTraceOpen(path)) return true;
  return TracePathOfTheUser(path, sizeof path) && SerialTraceOpen(path);
}

// Closes the port after a failed configuration step, traces the step with the error of the failed
// call and gives back the step's code.
int32_t Fail(HANDLE port, bool trace, const char* what, DWORD error, int32_t code) {
  CloseHandle(port);
  if (trace) {
    SerialTracePrintf("%s failed, error: %08X\n", what, static_cast<unsigned>(error));
    SerialTraceFlush();
  }
  return code;
}

}  // namespace

int32_t OpenSerialPort(int32_t portNumber, uint32_t baudRate, uint32_t flags, LineId* handleOut) {
  // The trace is a diagnostic: a trace that cannot be created anywhere never keeps the port shut.
  const bool trace = (flags & SERIAL_FLAG_TRACE) != 0 && OpenTrace();
  if (trace) {
    SerialTracePrintf("port:      %d\n", portNumber);
    SerialTracePrintf("baudrate:  %d\n", static_cast<int>(baudRate));
    SerialTracePrintf("flags:     %d\n", static_cast<int>(flags));
  }

  char device[32];
  std::snprintf(device, sizeof device, "\\\\.\\COM%d", portNumber);
  HANDLE port = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (trace) {
      SerialTracePrintf("Could not open port com%d, error: %08X\n", portNumber,
                        static_cast<unsigned>(error));
      SerialTraceFlush();
    }
    return -102;
  }

  // Every event is enabled, but nothing waits on them.
  if (!SetCommMask(port, 0x5FF)) return Fail(port, trace, "SetCommMask", GetLastError(), -103);
  if (!SetupComm(port, 4096, 4096)) return Fail(port, trace, "SetupComm", GetLastError(), -104);
  if (!PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
    return Fail(port, trace, "PurgeComm", GetLastError(), -105);

  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 1000;
  timeouts.WriteTotalTimeoutMultiplier = 1;
  timeouts.WriteTotalTimeoutConstant = 1000;
  if (!SetCommTimeouts(port, &timeouts))
    return Fail(port, trace, "SetCommTimeouts", GetLastError(), -106);

  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return Fail(port, trace, "GetCommState", GetLastError(), -107);

  // Only these fields change; the others keep what the driver reported.
  dcb.BaudRate = baudRate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.XonLim = 512;
  dcb.XoffLim = 3584;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!SetCommState(port, &dcb)) return Fail(port, trace, "SetCommState", GetLastError(), -108);

  DWORD modem = 0;
  if (!GetCommModemStatus(port, &modem))
    return Fail(port, trace, "GetCommModemStatus #1", GetLastError(), -109);

  if (trace) {
    SerialTracePrintf("port %d OK\n", portNumber);
    SerialTraceFlush();
  }
  // Handle values are reused after a close: nothing remembered about an earlier line of the same
  // number (a byte a wait took, a refused wait) applies to this port.
  const LineId line = static_cast<LineId>(reinterpret_cast<intptr_t>(port));
  LineForget(line);
  *handleOut = line;
  return 0;
}

void CloseSerialPort(LineId line) {
  LineForget(line);
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(line)));
}
