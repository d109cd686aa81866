// The line over a Win32 port handle: the number is the HANDLE (32-bit in the 32-bit build).
//
// The wait is a ReadFile of one byte under the read time-outs MAXDWORD / MAXDWORD / t, which Windows
// documents as "return at once with what waits, else wait for the first byte, at most t ms". They
// are set when a wait asks for another t than the last one and then stay (each change is a call
// into the driver, under Wine a round trip to its server): reads through the line ask only for what
// waits, so they never wait under either time-outs, and the write time-outs stay as the set-up put
// them. A byte the wait took is kept per handle at the head of the line's queue: LineQueued counts
// it and LineRead hands it over first. Wine serves these time-outs the same way. The port stays
// without overlapped input and output, as its set-up opened it.
//
// A port whose driver refuses those time-outs, or answers them at once without a byte, cannot wait:
// the wait says so and the line is polled from then on.
#include <windows.h>

#include <mutex>

#include "serial/line.h"

namespace {

HANDLE H(LineId line) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(line)); }

// Bytes that waits took, one per port at most (a wait takes one only when nothing waited before).
struct HeldByte {
  LineId line;
  uint8_t byte;
  bool used;      // the byte waits here
  bool reserved;  // a wait on the line may put its byte here
};
constexpr int kHeldSlots = 16;
std::mutex heldMutex;
HeldByte held[kHeldSlots];

HeldByte* FindHeld(LineId line) {
  for (HeldByte& h : held)
    if (h.used && h.line == line) return &h;
  return nullptr;
}

bool HasHeld(LineId line) {
  std::lock_guard<std::mutex> lock(heldMutex);
  return FindHeld(line) != nullptr;
}

bool TakeHeld(LineId line, uint8_t* byte) {
  std::lock_guard<std::mutex> lock(heldMutex);
  HeldByte* h = FindHeld(line);
  if (h == nullptr) return false;
  *byte = h->byte;
  h->used = false;
  return true;
}

// A slot for the byte that a wait may take, reserved before the wait reads, so that a byte once
// read always has its place; -1 when every slot is taken.
int Reserve(LineId line) {
  std::lock_guard<std::mutex> lock(heldMutex);
  for (int i = 0; i < kHeldSlots; ++i) {
    if (!held[i].used && !held[i].reserved) {
      held[i].line = line;
      held[i].reserved = true;
      return i;
    }
  }
  return -1;
}

void Fill(int slot, uint8_t byte) {
  std::lock_guard<std::mutex> lock(heldMutex);
  held[slot].byte = byte;
  held[slot].used = true;
  held[slot].reserved = false;
}

void Unreserve(int slot) {
  std::lock_guard<std::mutex> lock(heldMutex);
  held[slot].reserved = false;
}

// The wait time-outs in force on a port (its t), so that a wait with the same t sets nothing.
struct AppliedWait {
  LineId line;
  DWORD waitMs;
  bool used;
};
AppliedWait applied[kHeldSlots];

DWORD AppliedWaitMs(LineId line) {
  std::lock_guard<std::mutex> lock(heldMutex);
  for (const AppliedWait& a : applied)
    if (a.used && a.line == line) return a.waitMs;
  return 0;
}

// False when there is no room to remember it: the caller then puts the port's time-outs back.
bool RememberWaitMs(LineId line, DWORD waitMs) {
  std::lock_guard<std::mutex> lock(heldMutex);
  for (AppliedWait& a : applied) {
    if (a.used && a.line == line) {
      a.waitMs = waitMs;
      return true;
    }
  }
  for (AppliedWait& a : applied) {
    if (!a.used) {
      a = {line, waitMs, true};
      return true;
    }
  }
  return false;
}

void Win32Forget(LineId line) {
  std::lock_guard<std::mutex> lock(heldMutex);
  for (HeldByte& h : held)
    if (h.used && h.line == line) h.used = false;
  for (AppliedWait& a : applied)
    if (a.used && a.line == line) a.used = false;
}

bool PortQueued(LineId line, DWORD* inQueue) {
  DWORD errors = 0;
  COMSTAT stat;
  ZeroMemory(&stat, sizeof stat);
  if (!ClearCommError(H(line), &errors, &stat)) return false;
  *inQueue = stat.cbInQue;
  return true;
}

int Win32Write(LineId line, const void* data, uint32_t count, uint32_t* written) {
  DWORD n = 0;
  BOOL ok = WriteFile(H(line), data, count, &n, nullptr);
  *written = n;
  return ok ? 1 : 0;
}

int Win32Queued(LineId line, uint32_t* inQueue) {
  DWORD n = 0;
  if (!PortQueued(line, &n)) {
    *inQueue = 0;
    return 0;
  }
  *inQueue = n + (HasHeld(line) ? 1 : 0);
  return 1;
}

int Win32Read(LineId line, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t taken = 0;
  if (count > 0 && TakeHeld(line, out)) taken = 1;
  // Only what already waits is asked for: with the port's read time-outs a ReadFile for more than
  // waits would wait up to ReadTotalTimeoutConstant for the rest (Wine waits so even under the
  // wait's own time-outs).
  DWORD waiting = 0;
  if (!PortQueued(line, &waiting)) {
    // The byte a wait took is handed over all the same; the next read finds the failure.
    *got = taken;
    return taken > 0 ? 1 : 0;
  }
  DWORD want = waiting < count - taken ? waiting : count - taken;
  if (want == 0) {
    *got = taken;
    return 1;
  }
  DWORD n = 0;
  if (!ReadFile(H(line), out + taken, want, &n, nullptr)) {
    *got = taken;
    return taken > 0 ? 1 : 0;
  }
  *got = taken + n;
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

double NowMsPrecise() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

uint64_t Win32NowMs() { return static_cast<uint64_t>(NowMsPrecise()); }

void SleepRest(double start, uint32_t timeoutMs) {
  double left = start + timeoutMs - NowMsPrecise();
  if (left >= 1.0) Sleep(static_cast<DWORD>(left));
}

// A wait that came back without a byte before half its time cannot have waited (timer granularity
// makes a driver's time-outs end a few milliseconds early, never by half); short waits are not judged.
constexpr uint32_t kJudgedWaitMs = 20;

// ReadFile failures that mean "these time-outs are not for this handle", not a broken line.
bool IsRefusal(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// A ReadFile that comes back this much later than its time-out was not run on time: the process was
// held up, and the far end may have been held up with it. That time is not counted as silence; the
// wait goes on by as much, so that a block is not cut in two by a stall.
constexpr double kLateMs = 5.0;

// Puts the wait time-outs for waitMs in force unless they are already; false when the port refuses.
// *restore is set when they could not be remembered and must be taken back after the wait.
bool ApplyWaitTimeouts(LineId line, DWORD waitMs, COMMTIMEOUTS* own, bool* restore) {
  *restore = false;
  if (AppliedWaitMs(line) == waitMs) return true;
  COMMTIMEOUTS now;
  if (!GetCommTimeouts(H(line), &now)) return false;
  *own = now;
  now.ReadIntervalTimeout = MAXDWORD;
  now.ReadTotalTimeoutMultiplier = MAXDWORD;
  now.ReadTotalTimeoutConstant = waitMs;
  if (!SetCommTimeouts(H(line), &now)) return false;
  *restore = !RememberWaitMs(line, waitMs);
  return true;
}

int WaitForByte(LineId line, uint32_t timeoutMs, double start, int slot, uint32_t* inQueue) {
  // MAXDWORD itself would mean "no wait at all" to the same rule.
  uint32_t budget = timeoutMs < MAXDWORD ? timeoutMs : MAXDWORD - 1;
  bool first = true;
  for (;;) {
    COMMTIMEOUTS own;
    bool restore = false;
    if (!ApplyWaitTimeouts(line, budget, &own, &restore)) return LINE_WAIT_REFUSED;
    uint8_t byte = 0;
    DWORD n = 0;
    const double callStart = NowMsPrecise();
    BOOL ok = ReadFile(H(line), &byte, 1, &n, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    const double took = NowMsPrecise() - callStart;
    if (restore) SetCommTimeouts(H(line), &own);
    if (!ok) {
      if (IsRefusal(error)) return LINE_WAIT_REFUSED;
      SleepRest(start, timeoutMs);
      return 0;
    }
    if (n == 1) {
      Fill(slot, byte);
      DWORD more = 0;
      PortQueued(line, &more);
      *inQueue = 1 + more;
      return 1;
    }
    if (first && budget >= kJudgedWaitMs && took < budget / 2.0) return LINE_WAIT_REFUSED;
    first = false;
    const double late = took - budget;
    if (late > kLateMs) {
      budget = static_cast<uint32_t>(late < timeoutMs ? late : timeoutMs);
      continue;
    }
    if (took < budget) Sleep(static_cast<DWORD>(budget - took));
    return 1;
  }
}

int Win32Wait(LineId line, uint32_t timeoutMs, uint32_t* inQueue) {
  *inQueue = 0;
  const double start = NowMsPrecise();
  DWORD waiting = 0;
  if (!PortQueued(line, &waiting)) {
    SleepRest(start, timeoutMs);
    return 0;
  }
  if (HasHeld(line) || waiting > 0) {
    *inQueue = waiting + (HasHeld(line) ? 1 : 0);
    return 1;
  }
  if (timeoutMs == 0) return 1;
  const int slot = Reserve(line);
  if (slot < 0) return LINE_WAIT_REFUSED;
  int result = WaitForByte(line, timeoutMs, start, slot, inQueue);
  Unreserve(slot);
  return result;
}

const LineBackend kWin32Backend = {
    Win32Write,       Win32Queued, Win32Read,        Win32GetBaudRate, Win32SetBaudRate,
    Win32Escape,      Win32ModemStatus, Win32Pause,  Win32Wait,        Win32NowMs,
    Win32Forget,
};

}  // namespace

const LineBackend* LinePlatformBackend() { return &kWin32Backend; }
