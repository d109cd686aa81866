// The line over a Win32 port handle: the number is the HANDLE (32-bit in the 32-bit build).
#include <windows.h>

#include "serial/line.h"

namespace {

HANDLE H(LineId line) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(line)); }

int Win32Write(LineId line, const void* data, uint32_t count, uint32_t* written) {
  DWORD n = 0;
  BOOL ok = WriteFile(H(line), data, count, &n, nullptr);
  *written = n;
  return ok ? 1 : 0;
}

int Win32Queued(LineId line, uint32_t* inQueue) {
  DWORD errors = 0;
  COMSTAT stat;
  ZeroMemory(&stat, sizeof stat);
  if (!ClearCommError(H(line), &errors, &stat)) {
    *inQueue = 0;
    return 0;
  }
  *inQueue = stat.cbInQue;
  return 1;
}

int Win32Read(LineId line, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  // Only what already waits is asked for: with the port's read time-outs a ReadFile for more than
  // waits would wait up to ReadTotalTimeoutConstant for the rest.
  DWORD errors = 0;
  COMSTAT stat;
  ZeroMemory(&stat, sizeof stat);
  if (!ClearCommError(H(line), &errors, &stat)) return 0;
  DWORD want = stat.cbInQue < count ? stat.cbInQue : count;
  if (want == 0) return 1;
  DWORD n = 0;
  if (!ReadFile(H(line), buffer, want, &n, nullptr)) return 0;
  *got = n;
  return 1;
}

int Win32GetBaudRate(LineId line, uint32_t* baud) {
  DCB dcb;
  ZeroMemory(&dcb, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(H(line), &dcb)) {
    *baud = 0;
    return 0;
  }
  *baud = dcb.BaudRate;
  return 1;
}

int Win32SetBaudRate(LineId line, uint32_t baud) {
  DCB old;
  ZeroMemory(&old, sizeof old);
  old.DCBlength = sizeof old;
  if (!GetCommState(H(line), &old)) return 0;
  // Rate 0 is no rate; refusing it here keeps a driver from taking it as "hang up".
  if (baud == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DCB dcb = old;
  dcb.BaudRate = baud;
  if (SetCommState(H(line), &dcb)) {
    // Some drivers (Wine's among them) take a rate they cannot set and put another in force; the
    // rate counts only when it reads back.
    DCB now;
    ZeroMemory(&now, sizeof now);
    now.DCBlength = sizeof now;
    if (GetCommState(H(line), &now) && now.BaudRate == baud) return 1;
    SetCommState(H(line), &old);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A driver that refused the rate may have taken part of the state; the old one is put back.
  DWORD err = GetLastError();
  SetCommState(H(line), &old);
  SetLastError(err);
  return 0;
}

int Win32Escape(LineId line, int code) {
  return EscapeCommFunction(H(line), static_cast<DWORD>(code)) ? 1 : 0;
}

int Win32ModemStatus(LineId line, uint32_t* status) {
  DWORD s = 0;
  if (!GetCommModemStatus(H(line), &s)) {
    *status = 0;
    return 0;
  }
  *status = s;
  return 1;
}

void Win32Pause(uint32_t milliseconds) { Sleep(milliseconds); }

const LineBackend kWin32Backend = {
    Win32Write,       Win32Queued, Win32Read,        Win32GetBaudRate,
    Win32SetBaudRate, Win32Escape, Win32ModemStatus, Win32Pause,
};

}  // namespace

const LineBackend* LinePlatformBackend() { return &kWin32Backend; }
