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
//   LineWait       - waits, without spinning, until at least one received byte waits or timeoutMs
//                    have passed; *inQueue then says how many wait (what LineQueued would say; 0
//                    when the time passed). See LineWait below for its results.
//   LineNowMs      - the line's clock: milliseconds of a monotonic clock (the virtual clock on the
//                    in-memory line), for bounds that span several waits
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
  // 1 done, 0 failed (after the whole timeoutMs, so that a caller looping on a dead line does not
  // spin), LINE_WAIT_REFUSED when the platform cannot wait on this line. Null: never waits.
  int (*wait)(LineId line, uint32_t timeoutMs, uint32_t* inQueue);
  uint64_t (*nowMs)();
  // Forgets what the backend keeps about the line (a byte a wait took); may be null.
  void (*forget)(LineId line);
};

enum { LINE_WAIT_REFUSED = -1 };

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

// Returns 1 when a byte waits (*inQueue > 0) or timeoutMs have passed (*inQueue 0; a byte that
// arrives exactly at the end counts), 0 when the line failed (the time has passed all the same), or
// LINE_WAIT_REFUSED when this line cannot wait: its platform refused the wait once, and from then on
// every wait on the line is refused at once, without asking the platform again, so that the caller
// polls the line with LineQueued and LinePause instead. A timeout of 0 only looks at the queue.
// A byte the wait had to take to learn that it came (the Win32 port) stays at the head of the
// line's own queue: LineQueued counts it and LineRead hands it over first.
int LineWait(LineId line, uint32_t timeoutMs, uint32_t* inQueue);
uint64_t LineNowMs();
// The number names a line that was just opened or closed: what the seam and the backend remember
// about that number (a refused wait, a byte kept by a wait) is forgotten. The port set-up calls it.
void LineForget(LineId line);
