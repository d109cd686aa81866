// What the simulated knitting machine does with the drive: its commands in FDC mode, one function
// each, and the full session (format, write every sector's ID and data, read them all back and
// check them).
//
// Each command sends the command block (letter, sector number, CR), waits for the drive's answer,
// and only then sends the data phase, so that the drive's 50 ms end-of-block silence separates the
// two. Sector numbers go as the drive parses them: one or two decimal digits, sector 25 as "25".
// Results: 1 done, 0 failed with a message for the user in *error.
#pragma once
#include <cstdint>
#include <string>

#include "tools/machine/machine_link.h"

constexpr uint32_t kMachineSectors = 80;
constexpr uint32_t kMachineIdSize = 12;
constexpr uint32_t kMachineDataSize = 1024;
constexpr uint32_t kMachineRecordSize = 1052;
constexpr uint32_t kMachineImageSize = kMachineSectors * kMachineRecordSize;

// Time-outs for the drive's answers: it notices a block within 100 ms plus its 50 ms silence; the
// margin covers slow (sanitizer) builds.
constexpr int kAnswerFirstByteMs = 3000;
constexpr int kAnswerGapMs = 1000;

// The block for a sector command, e.g. "W25\r".
std::string SectorCommand(char letter, uint32_t sector);
// The drive's answer about a sector of a disk it formatted: "%04X0400".
std::string SectorResult(uint32_t sector);
// The ID and data the session writes into a sector, made from the seed and the sector number.
void SessionSectorId(uint32_t seed, uint32_t sector, uint8_t id[kMachineIdSize]);
void SessionSectorData(uint32_t seed, uint32_t sector, uint8_t data[kMachineDataSize]);

// Sends a block and checks the 8-character answer.
int MachineExchange(MachineLink* link, const std::string& block, const std::string& expected, std::string* error);
// Asks the drive for its status (D) until it answers "00000000" (a disk is in), for at most timeoutMs:
// the drive may still be starting. Drops anything late before it returns.
int MachineWaitForDrive(MachineLink* link, int timeoutMs, std::string* error);
int MachineFormat(MachineLink* link, std::string* error);
int MachineWriteId(MachineLink* link, uint32_t sector, const uint8_t id[kMachineIdSize], std::string* error);
int MachineWriteSector(MachineLink* link, uint32_t sector, const uint8_t data[kMachineDataSize], std::string* error);
int MachineReadId(MachineLink* link, uint32_t sector, uint8_t id[kMachineIdSize], std::string* error);
int MachineReadSector(MachineLink* link, uint32_t sector, uint8_t data[kMachineDataSize], std::string* error);

typedef void (*SessionProgress)(void* context, const char* phase, uint32_t done, uint32_t total);
// Told right after the drive acknowledged a command that changed the disk: 'F' (format), 'B' (the
// ID of `sector`) or 'W' (its data).
typedef void (*SessionAcknowledged)(void* context, char command, uint32_t sector);

struct SessionPlan {
  uint32_t sectors = kMachineSectors;  // sectors 0..sectors-1 are written and read back
  uint32_t seed = 1;
  SessionProgress progress = nullptr;
  void* context = nullptr;  // of progress
  SessionAcknowledged acknowledged = nullptr;  // may be null
  void* acknowledgedContext = nullptr;
};

// Format, then for each sector its ID (B) and data (W), then for each sector read the ID (A) and
// the data (R) back and compare. Counts every command whose transfer the drive opened in *transfers.
int MachineRunSession(MachineLink* link, const SessionPlan& plan, uint64_t* transfers, std::string* error);

// Checks that an image (kMachineImageSize bytes) holds what a session with that plan wrote: a
// formatted disk, the IDs and data of the written sectors, and untouched sectors zero.
int VerifySessionImage(const uint8_t* image, const SessionPlan& plan, std::string* error);
