// The panel's recovery folder: where the recovery copy of a changed disk lives while it is in the
// slot, and where copies that a killed or crashed Tavrin left are found again at the next start.
//
// One copy per running Tavrin, made at its first write (recovery_copy.h decides when) and named
// "Disk-YYYYMMDD-HHMMSS-<process>" after the moment it was made:
//   <name>.bpd   the image, 84160 bytes, a disk image file like any other (it can be loaded by hand)
//   <name>.txt   its description: the file the disk came from (empty: a new disk), when it was
//                loaded and when it was last copied, one "key=value" a line
//   <name>.lock  held by the Tavrin that writes the copy, for as long as the copy is its own, so a
//                second Tavrin never offers, moves or removes it
// Every file is written by replacing it whole (RecoveryFiles.replace): the image first, then the
// description, so that a copy on disk is never torn.
//
// Copies put aside (the knitter said No, or a copy could not be read back) go into the folder
// "Kept" under the folder, named after the disk and the time of the copy; nothing here ever removes
// a file from "Kept".
//
// Threads: every function may be called from any thread; one lock per store serialises them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drive/disk_image.h"
#include "drive/recovery/recovery_copy.h"
#include "drive/recovery/recovery_files.h"

struct RecoveryStore;

// A store on `folder` (made when the first copy is written). `files` null: the platform's own.
// The table must stay valid while the store is open. Null when there is no memory.
RecoveryStore* RecoveryStoreOpen(const char* folder, const RecoveryFiles* files = nullptr);
// Lets go of every lock the store holds; the copies stay on disk as they are (a copy still in use
// is found at the next start). Null is ignored.
void RecoveryStoreClose(RecoveryStore* store);

// A disk went into the slot: the description its copy will carry. `source` is the file it came
// from (empty or null for a new disk); the time of loading is now.
void RecoveryStoreDiskIn(RecoveryStore* store, const char* source);

// The target for the copier: write makes or updates this store's copy (1 done, 0 failed with the
// reason); discard removes it (image, description, then its lock).
RecoveryTarget RecoveryStoreTarget(RecoveryStore* store);

// The full path of this store's current copy's image (empty when there is none yet).
std::string RecoveryStoreCopyPath(RecoveryStore* store);

// A copy that no running Tavrin holds.
struct RecoveryFound {
  std::string name;      // "Disk-..." without extension
  std::string source;    // the file the disk came from; empty for a new disk or when not known
  std::string loadedAt;  // "YYYY-MM-DD HH:MM:SS" local time, or empty when not known
  std::string copiedAt;  // the same for the last copy
};

// Looks for copies no running Tavrin holds, newest first, and takes the lock of each found, so that
// no other Tavrin offers it meanwhile; each found copy must be given to Adopt, Keep or Leave. The
// temporaries of an unfinished write beside a found copy are removed (the copy is whole).
std::vector<RecoveryFound> RecoveryStoreFindLeft(RecoveryStore* store);

enum RecoveryReadResult {
  RECOVERY_READ = 1,       // *image holds the copy
  RECOVERY_UNREADABLE = 0  // the copy could not be read or is not 84160 bytes; *why says which
};
// Reads a found copy back into *image; nothing else changes.
int RecoveryStoreReadBack(RecoveryStore* store, const RecoveryFound& found, DiskImage* image, std::string* why);
// The found copy becomes this store's own (its description kept, its lock held): its disk is in the
// slot again, changed, and later writes go to it. Returns 0 (nothing changed) when `found` is not a
// copy this store holds from RecoveryStoreFindLeft, or the store has a copy of its own already.
int RecoveryStoreAdopt(RecoveryStore* store, const RecoveryFound& found);
// Puts a found copy aside into "Kept" (image and description, under a name with the disk's name and
// the copy's date) and lets go of its lock. 1 done with the kept image's full path in *keptPath; 0
// when it could not be moved (it then stays where it was, unlocked, and is found again next time).
int RecoveryStoreKeep(RecoveryStore* store, const RecoveryFound& found, std::string* keptPath, std::string* why);
// Lets go of a found copy's lock without touching it: it is found again at the next start.
void RecoveryStoreLeave(RecoveryStore* store, const RecoveryFound& found);
