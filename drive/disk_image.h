// The emulated diskette and the drive state that the panel and the worker share.
//
// DiskImage is 80 SectorRecords of 1052 bytes, 84160 bytes, the same in memory and in a ".bpd" file.
// A blank image (all zero) is not formatted; an image is formatted exactly when the first 8 bytes of
// record 0 read "00FF0400".
//
// DriveState: the image in the slot (null when empty), diskPresent and modified. The panel's thread
// and the worker share it without a lock: every field is an atomic of the stated width. A command
// marks the state in use for its whole run (DriveCommandBegin/End, done by DispatchCommand); the
// panel's thread, once it has cleared diskPresent, calls DriveWaitUnused before it saves or releases
// the image, so that no command is still reading or writing it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr uint32_t kSectorCount = 80;
constexpr uint32_t kSectorDataSize = 1024;
constexpr uint32_t kSectorIdSize = 12;
constexpr uint32_t kImageSize = 84160;

struct SectorRecord {
  char formatMark[8];
  uint8_t sectorId[kSectorIdSize];
  char sectorResult[8];
  uint8_t data[kSectorDataSize];
};
static_assert(sizeof(SectorRecord) == 1052, "a sector record is 1052 bytes without padding");

struct DiskImage {
  SectorRecord sectors[kSectorCount];
};
static_assert(sizeof(DiskImage) == kImageSize, "a disk image is 84160 bytes");

struct DriveState {
  std::atomic<DiskImage*> image{nullptr};
  std::atomic<uint8_t> diskPresent{0};
  std::atomic<uint32_t> modified{0};

  // Commands that are using the image now; see DriveWaitUnused.
  std::atomic<uint32_t> commandsInUse{0};
  std::mutex useMutex;
  std::condition_variable useDone;
};

bool IsFormatted(const DiskImage* image);
void FormatImage(DiskImage* image);

// Called around every command by DispatchCommand. Begin comes before the command reads diskPresent.
void DriveCommandBegin(DriveState* state);
void DriveCommandEnd(DriveState* state);
// For the panel's thread after it cleared diskPresent: returns once no command is using the image.
// Commands that start later see diskPresent 0 and leave the image alone.
void DriveWaitUnused(DriveState* state);
