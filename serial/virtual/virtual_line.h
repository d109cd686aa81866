// The in-memory line: a LineBackend whose far end is a scripted knitting machine and whose pause
// advances a virtual clock, so that the drive's 1000 ms waits and 50 ms silences are exact and cost
// no real time. For tests.
//
// Clock: one per process, in milliseconds from 0. Only LinePause and LineWait move it: a pause by
// exactly its length, a wait to the time the first byte reaches the queue, or to the wait's end
// (stepping through the scripted events of every line on the way, so that a call falls due at its
// time); every other line operation takes no virtual time. A test may hold the clock at a limit: a
// pause or a wait that would pass it waits (really, on the calling thread) until the limit is raised
// or released, so that another thread can change something at a known virtual time.
//
// Script: each line has a list of steps that run in order; a step begins when the one before it has
// put its last byte in the drive's input queue (or run its call). A step either puts bytes in the
// queue, all at one time or paced one byte per paceMs, or calls a function; its start is either a
// virtual time or "delayMs after the drive's first write since the step began". Calls run on the
// thread that reaches their time in a line operation (the drive's), outside the line's lock.
//
// Records: every write with its virtual time and the baud rate in force, every escape code, every
// accepted baud rate change, the number of queue polls and of waits.
//
// Thread safety: every function may be called from any thread; one lock guards all lines. Each
// pause also yields the real thread, so a thread that waits for the drive gets to run.
//
// Lines are numbered from 0x5600 upwards; numbers not created here fail every operation (result 0).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/line.h"

// Installs the in-memory lines as the process's line backend (LineUseBackend) and resets them.
void VirtualLineInstall();
// Forgets every line and script (and what the line seam remembers of their numbers), the clock goes
// back to 0, any hold is released.
void VirtualLineReset();
// A new line: 9600 baud, empty queue, empty script.
LineId VirtualLineCreate();

uint64_t VirtualNow();
// Pauses that would take the clock past limitMs wait until the limit changes.
void VirtualClockHold(uint64_t limitMs);
void VirtualClockRelease();
// Waits (real time, at most realTimeoutMs) until a pause is waiting at the hold. True when one is.
bool VirtualClockWaitHeld(uint32_t realTimeoutMs);

// ---- The far end's script ----
void VirtualLineSendAt(LineId line, uint64_t timeMs, const std::string& bytes, uint32_t paceMs = 0);
void VirtualLineSendAfterWrite(LineId line, uint32_t delayMs, const std::string& bytes, uint32_t paceMs = 0);
void VirtualLineCallAt(LineId line, uint64_t timeMs, std::function<void()> call);
void VirtualLineCallAfterWrite(LineId line, uint32_t delayMs, std::function<void()> call);

// ---- Faults ----
// The nth read from now (1 = the next) fails: it returns 0, hands over nothing and leaves the queue.
void VirtualLineFailRead(LineId line, uint32_t nth);
// Escape calls fail (as on a port without modem lines); they are still recorded.
void VirtualLineFailEscapes(LineId line, bool fail);
// Waits on the line are refused (LINE_WAIT_REFUSED), as on a platform that cannot wait; each refusal
// is still counted by VirtualLineWaits.
void VirtualLineRefuseWaits(LineId line, bool refuse);
// The line refuses this baud rate (0 is always refused).
void VirtualLineRefuseBaud(LineId line, uint32_t rate);
// The far end hangs up (the cable is pulled): from now on every read, queued count, wait, write and
// escape on the line fails, a wait only after its time has passed, as a tty does; what waited in the
// queue is lost, and the script's bytes that fall due meanwhile are lost too (nothing can arrive on
// a pulled cable). With `hungUp` false the line works again (the cable is back), empty.
void VirtualLineHangUp(LineId line, bool hungUp = true);

// ---- Records ----
struct VirtualWrite {
  uint64_t timeMs;
  uint32_t baud;
  std::string bytes;
};
struct VirtualEscape {
  uint64_t timeMs;
  int code;
};
struct VirtualBaudChange {
  uint64_t timeMs;
  uint32_t baud;
};
std::vector<VirtualWrite> VirtualLineWrites(LineId line);
std::string VirtualLineWritten(LineId line);  // every written byte, in order
std::vector<VirtualEscape> VirtualLineEscapes(LineId line);
std::vector<VirtualBaudChange> VirtualLineBaudChanges(LineId line);
uint32_t VirtualLineBaud(LineId line);
uint32_t VirtualLineQueuePolls(LineId line);  // LineQueued calls so far
uint32_t VirtualLineWaits(LineId line);       // waits the backend was asked for so far
// Bytes in the drive's input queue now, and bytes of the script not yet put there.
uint32_t VirtualLineQueued(LineId line);
uint32_t VirtualLineUnsent(LineId line);
// Waits (real time, at most realTimeoutMs) until the drive has written at least `bytes` bytes.
bool VirtualLineWaitWritten(LineId line, size_t bytes, uint32_t realTimeoutMs);
