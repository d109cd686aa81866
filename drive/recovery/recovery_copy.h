// The recovery copy: keeps a changed disk safe on the PC's own disk while it is in the slot, so that
// a killed program, a crash, a power cut or sleep loses at most about the last second of what the
// knitting machine saved.
//
// What is copied. The image of a drive state (all 84160 bytes), as the commands left it: the copier
// is the state's change listener (disk_image.h), so it takes a snapshot on the serving thread right
// after every command that changed the image, between commands, never in the middle of one. Taking
// it is one copy of the image into memory under the copier's lock; no file is touched on the
// serving thread, so no answer to the machine waits for a disk.
//
// When. The copier's own thread writes the newest snapshot through the target as soon as one waits,
// but no sooner than `intervalMs` after the previous write began, so that a machine that writes
// without a pause gets one write per interval and a quiet line gets the last change at once. A
// snapshot is therefore in the copy at most intervalMs plus one write's time after the command that
// made it. A write that fails keeps the snapshot waiting (or a newer one, if one came) and is tried
// again after `retryMs`; the image itself is never touched by the copier.
//
// Where. The target says: the panel writes into its recovery folder (recovery_store.h),
// tavrin-drive writes the disk's own file. The target's write is called on the copier's thread (or
// on the caller's, by RecoveryCopierPoll and RecoveryCopierFlush), one call at a time.
//
// The disk leaving the slot: RecoveryCopierDiskOut drops what waits, waits for a write under way,
// and has the target discard its copy (the panel's copy goes away; tavrin-drive keeps its file).
//
// Results are integers as elsewhere in the drive: 1 done, 0 not done.
#pragma once
#include <cstdint>
#include <string>

#include "drive/disk_image.h"

struct RecoveryTarget {
  void* context;
  // Makes the copy hold `image`. 1 when it does; 0 when it failed, with the reason in *why (a
  // sentence for the knitter, without the program's name). Called on one thread at a time.
  int (*write)(void* context, const DiskImage* image, std::string* why);
  // The disk left the slot saved, unchanged or with its changes thrown away: the copy is no longer
  // needed. May be null (nothing to do).
  void (*discard)(void* context);
  // Told on the writing thread when writing starts to fail (ok 0, with the reason) and when it works
  // again after failures (ok 1). May be null.
  void (*report)(void* context, int ok, const std::string& why);
};

struct RecoveryCopier;

enum {
  RECOVERY_INTERVAL_MS = 400,  // the least time between the starts of two writes
  RECOVERY_RETRY_MS = 1000,    // after a failed write
};

enum RecoveryCopierMode {
  RECOVERY_THREADED = 0,  // a thread of its own writes (the programs)
  RECOVERY_POLLED = 1,    // nothing writes until RecoveryCopierPoll is called (tests in virtual time)
};

// Starts a copier on `state` and attaches it as the state's change listener. The target must stay
// valid until RecoveryCopierStop. Returns null when no memory or thread could be had.
RecoveryCopier* RecoveryCopierStart(DriveState* state, const RecoveryTarget& target, RecoveryCopierMode mode,
                                    uint32_t intervalMs = RECOVERY_INTERVAL_MS, uint32_t retryMs = RECOVERY_RETRY_MS);

// Writes what waits, if it is due at `nowMs` (milliseconds of any monotonic clock, the same in
// every call); the polled mode's step. Returns 1 when a write was made and succeeded.
int RecoveryCopierPoll(RecoveryCopier* copier, uint64_t nowMs);

// Writes what waits now, whatever the interval (the session ends, the PC goes to sleep), and
// returns once the copy holds every change told so far, or once a write failed. 1 when the copy is
// up to date (also when nothing waited), 0 when it failed.
int RecoveryCopierFlush(RecoveryCopier* copier);

// The disk is out of the slot (or is about to go in): drops what waits and discards the copy. Call
// after the drive can no longer change the image (diskPresent 0 and DriveWaitUnused).
void RecoveryCopierDiskOut(RecoveryCopier* copier);

// Detaches from the state, writes what still waits (one try), ends the thread and frees the
// copier. The copy itself stays as it is. Null is ignored.
void RecoveryCopierStop(RecoveryCopier* copier);

struct RecoveryCopierCounts {
  uint64_t snapshots;    // snapshots taken after commands
  uint64_t writes;       // writes that succeeded
  uint64_t failures;     // writes that failed
  uint64_t lastWritten;  // change count of the image that the copy holds (0: none written)
  bool waiting;          // a snapshot waits to be written
};
RecoveryCopierCounts RecoveryCopierCountsOf(RecoveryCopier* copier);
