// The line: the only way drive code talks to the knitting machine.
//
// A line is named by the 32-bit number that the store field hCom1 holds: a Win32 port handle in the
// Windows build, a file descriptor of a tty in the native build, or the number of an in-memory line
// in tests. The operations are those of the Win32 serial API that the drive relies on:
//   LineWrite      - WriteFile, synchronous; the drive ignores the result
//   LineQueued     - ClearCommError: how many received bytes wait (cbInQue); clears error flags
//   LineRead       - ReadFile of bytes that already wait; never waits for more
//   LineGetBaudRate/LineSetBaudRate - GetCommState/SetCommState for the baud rate alone; a refused
//                    rate leaves the old one in force
//   LineEscape     - EscapeCommFunction with LINE_SETDTR/SETRTS/CLRDTR/CLRRTS
//   LineModemStatus- GetCommModemStatus (MS_CTS_ON 0x10, MS_DSR_ON 0x20, MS_RING_ON 0x40, MS_RLSD_ON 0x80)
//   LinePause      - Sleep; the in-memory line advances a virtual clock instead
// Each returns 1 when done and 0 when it failed (out-parameters are then 0).
//
// Which implementation serves the numbers is process-wide: the platform's own (Win32 handle or
// POSIX tty) unless a test installs another with LineUseBackend before any line is used.
#pragma once
#include <cstdint>

typedef int32_t LineId;

enum {
  LINE_SETRTS = 3,
  LINE_CLRRTS = 4,
  LINE_SETDTR = 5,
  LINE_CLRDTR = 6,
};

enum {
  LINE_MS_CTS_ON = 0x10,
  LINE_MS_DSR_ON = 0x20,
  LINE_MS_RING_ON = 0x40,
  LINE_MS_RLSD_ON = 0x80,
};

struct LineBackend {
  int (*write)(LineId line, const void* data, uint32_t count, uint32_t* written);
  int (*queued)(LineId line, uint32_t* inQueue);
  int (*read)(LineId line, void* buffer, uint32_t count, uint32_t* got);
  int (*getBaudRate)(LineId line, uint32_t* baud);
  int (*setBaudRate)(LineId line, uint32_t baud);
  int (*escape)(LineId line, int code);
  int (*modemStatus)(LineId line, uint32_t* status);
  void (*pause)(uint32_t milliseconds);
};

// The platform's own backend: Win32 port handles, or POSIX tty descriptors.
const LineBackend* LinePlatformBackend();
// Installs a backend for the whole process; null goes back to the platform's own.
void LineUseBackend(const LineBackend* backend);
const LineBackend* LineCurrentBackend();

int LineWrite(LineId line, const void* data, uint32_t count, uint32_t* written);
int LineQueued(LineId line, uint32_t* inQueue);
int LineRead(LineId line, void* buffer, uint32_t count, uint32_t* got);
int LineGetBaudRate(LineId line, uint32_t* baud);
int LineSetBaudRate(LineId line, uint32_t baud);
int LineEscape(LineId line, int code);
int LineModemStatus(LineId line, uint32_t* status);
void LinePause(uint32_t milliseconds);
