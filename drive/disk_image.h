// The emulated diskette and the drive state that the panel and the worker share.
//
// DiskImage is 80 SectorRecords of 1052 bytes, 84160 bytes, the same in memory and in a ".bpd" file,
// with no header, trailer or checksum. A blank image (all zero) is not formatted; an image is
// formatted exactly when the first 8 bytes of record 0 read "00FF0400".
//
// DriveState: the image in the slot (null when empty), diskPresent and modified. The state only
// refers to the image; whoever loads it owns the buffer. The panel's thread and the worker share the
// state without a lock: every field is an atomic of the stated width, so each write is seen by the
// other thread without further action.
//
// Waiting for a running command: a command marks the state in use for its whole run
// (DriveCommandBegin/End, done by DispatchCommand around every block) and reads diskPresent only
// after it did so. The panel's thread, to save or release the image, first clears diskPresent and
// then calls DriveWaitUnused: once it returns no command is reading or writing the image, every
// change of a finished command (image bytes, modified) is visible to the caller, and any command
// that starts later sees diskPresent 0 and leaves the image alone.
//
// Telling of changes: every command that changes the image counts the change (MarkImageChanged,
// which also sets modified) once the change is made. When a command that changed the image ends, and
// before the image is given up (DriveCommandEnd), the state's change listener, if one is attached, is
// called on the serving thread with the image as that command left it: between commands, so that no
// record is half written. The recovery copy (drive/recovery) takes its snapshot there.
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
  char formatMark[8];              // "00FF0400" on a formatted disk, no terminator
  uint8_t sectorId[kSectorIdSize]; // as the machine wrote it; zero after formatting
  char sectorResult[8];            // "%04X0400" of the sector number after formatting, no terminator
  uint8_t data[kSectorDataSize];   // zero after formatting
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

  // Bytes the machine sent beyond a full receive buffer, read and thrown away (ReadBlock's rule) by
  // the loop serving this state and by its commands' data phases and Z's appending. Only grows; the
  // owner of the state sets it to 0 when it likes.
  std::atomic<uint64_t> droppedBytes{0};

  // Sectors whose data the machine received (R) and sectors whose data it stored (W, X) on this
  // state, counted when the command completed. Only grow; the owner sets them to 0 when it likes.
  std::atomic<uint64_t> sectorsRead{0};
  std::atomic<uint64_t> sectorsWritten{0};

  // Commands that are using the image now; see DriveWaitUnused.
  std::atomic<uint32_t> commandsInUse{0};
  std::mutex useMutex;
  std::condition_variable useDone;

  // Changes made to the image since the state was created: raised by MarkImageChanged. Only grows.
  std::atomic<uint64_t> changeCount{0};
  // The change count that the listener was last told of; the serving thread's own.
  std::atomic<uint64_t> toldCount{0};
  // Told after a command that changed the image; see DriveAttachListener.
  std::atomic<const struct DriveChangeListener*> listener{nullptr};

  // The refusal that the last command served on this state was answered with: its 8 characters and
  // a terminator, empty when the command was not refused (see DispatchCommand). The serving thread's
  // own: written by the commands and read by the loop after DispatchCommand returned.
  char refusal[9] = {};
};

// Called on the serving thread when a command that changed the image has ended, while the image is
// still held for it: `image` holds every change of the commands so far and no command is changing
// it. `changeCount` is the state's count at that moment. Must return quickly (it delays the next
// command): copy what is needed and leave.
struct DriveChangeListener {
  void (*changed)(void* context, const DiskImage* image, uint64_t changeCount);
  void* context;
};

// True when image is not null and its first 8 bytes are "00FF0400".
bool IsFormatted(const DiskImage* image);
// Rewrites every byte: mark "00FF0400", zero ID, result "%04X0400" of the sector, zero data.
void FormatImage(DiskImage* image);

// Around every command, on the thread that serves it. Begin must come before the command reads
// diskPresent; every Begin is matched by one End.
void DriveCommandBegin(DriveState* state);
void DriveCommandEnd(DriveState* state);
// For the panel's thread after it cleared diskPresent: returns once no command is using the image.
// A command lasts at most its data phase (about one second of waiting plus the transfer).
void DriveWaitUnused(DriveState* state);
// The same, for at most `milliseconds`: true once no command uses the image (at once when none
// does), false when one still did when the time was up.
bool DriveWaitUnusedFor(DriveState* state, uint32_t milliseconds);
// True while a command uses the image.
bool DriveInUse(DriveState* state);

// A command changed the image: modified := 1 and the change is counted. Call after the change.
void MarkImageChanged(DriveState* state);
// Attaches a listener (null detaches). Once Detach returns, no call of the old listener runs or
// will run: it waits for a command under way (DriveWaitUnused), so call it from a thread that
// serves no command, and not while the serving thread waits for the caller.
void DriveAttachListener(DriveState* state, const DriveChangeListener* listener);
