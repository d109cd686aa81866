// The knitting machine's end of the serial line, for the simulated machine, the benchmark and the
// end-to-end tests of tavrin-drive.
//
// The link is either the master side of a pseudo-terminal pair that it creates (the drive opens the
// slave side, whose path it reports) or any tty device path (a real cable). Both are put in raw mode.
//
// Pacing: with a baud rate set, the link behaves like a real line at that rate, 10 bits per byte.
// Sending writes small bursts and sleeps so that byte i leaves no earlier than i byte times after the
// first, and returns once the last byte would have left. Receiving n bytes returns no earlier than n
// byte times after the first of them arrived, as a real line would deliver them. Rate 0: no pacing.
//
// Results are 1 done and 0 failed, with a message for the user in *error.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

struct MachineLink {
  int fd = -1;         // master side of the pty, or the device
  int slaveHold = -1;  // the pty's slave side, held open so the master never sees a hang-up
  std::string slavePath;
  uint32_t baud = 9600;
  // Totals, for the benchmark's schedule.
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
  uint64_t blocksSent = 0;  // calls of MachineSend: each is one block the drive receives
  uint64_t transfers = 0;   // commands whose transfer the drive opened (each with its 10 ms pause)
};

typedef std::chrono::steady_clock MachineClock;

// Creates a pseudo-terminal pair; link->slavePath names the side the drive opens.
int MachineOpenPty(MachineLink* link, std::string* error);
// Opens a tty device (e.g. /dev/ttyUSB0) at link->baud (or 9600 when the rate is 0).
int MachineOpenDevice(MachineLink* link, const char* path, std::string* error);
void MachineClose(MachineLink* link);

// Time on the wire of n bytes at the link's rate (0 without pacing).
MachineClock::duration MachineWireTime(const MachineLink* link, uint64_t bytes);

// Sends the bytes as one block, without gaps.
int MachineSend(MachineLink* link, const void* data, size_t count, std::string* error);
// Receives exactly count bytes; fails when the first does not come within firstByteMs or a further
// one not within gapMs of the one before. *got (may be null) tells how many came.
int MachineReceive(MachineLink* link, void* buffer, size_t count, int firstByteMs, int gapMs, size_t* got,
                   std::string* error);
// Reads and drops whatever arrives until quietMs pass without a byte; returns how many were dropped.
size_t MachineDrain(MachineLink* link, int quietMs);
