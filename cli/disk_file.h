// The disk image file that tavrin-drive serves: taking it for a session, writing it back so that no
// moment exists at which the file is partly written, and cleaning up after a drive that was killed.
//
// The session lock. A drive holds an exclusive flock on the file for its whole session, so that a
// second drive on the same file (by any name: links, other paths) is refused instead of serving it
// too and overwriting the first one's sectors at the end. The lock lives on an open description
// that the DiskFile keeps (lockFd); a save hands it over to the new file it puts in place, so the
// file stays locked until the session ends (ReleaseDiskFile).
//
// Saving writes the whole image to a new temporary file in the same folder, flushes it to the
// medium, renames it over the file and flushes the folder. Until the rename the old file is complete
// and untouched; after it the new one is. A failed save removes its temporary file and leaves the old
// file as it was. The replaced file keeps its permission bits (and, where allowed, its owner). A save
// replaces the file, so another hard link to the old file keeps the old contents.
//
// Temporary names are short and fixed in length whatever the file's name: "." + "tavrin-" + 16 hex
// digits that stand for the file's name + "." + 6 random characters, so that they always fit the
// folder's 255-byte name limit. A temporary is flocked by the drive that writes it; a killed drive
// leaves it unlocked, and the next session on the same file removes it (RemoveStaleTemporaries).
//
// POSIX (Linux) only; the messages are complete sentences for a knitter, without the program name.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "drive/disk_image.h"

enum DiskLoadResult {
  DISK_LOAD_OK = 0,
  DISK_LOAD_MISSING,       // the file does not exist
  DISK_LOAD_UNREADABLE,    // it exists but cannot be opened or read, or is not a regular file
  DISK_LOAD_WRONG_LENGTH,  // it is not exactly kImageSize bytes long
  DISK_LOAD_IN_USE,        // another process holds the session lock on it
};

struct DiskFile {
  std::string path;  // where the image is saved: the given name with its folders and links resolved
  mode_t mode = 0;   // permission bits the file has (or gets, when it is created)
  int lockFd = -1;   // the open description that holds the session lock; -1 when none is held
  bool unlockable = false;  // the file system refused the lock itself: the session runs without one
};

// Reads the file `name` into *image (kImageSize bytes) and takes the session lock on it. On
// DISK_LOAD_OK fills *file (lockFd set, or -1 with `unlockable` when the file system takes no
// locks); the caller ends the session with ReleaseDiskFile. On any other result *image is
// unspecified, no lock is held, the file is not touched and *message says what is wrong, naming the
// file (its length for DISK_LOAD_WRONG_LENGTH; the holding process, when the kernel names it, for
// DISK_LOAD_IN_USE). On DISK_LOAD_MISSING *file is still filled when the folder exists: the path
// where a new disk would be created (for a name that is a symbolic link to nothing, where the chain
// of links ends, so that the link's target is created), mode 0666 less the umask.
int LoadDiskFile(const char* name, DiskImage* image, DiskFile* file, std::string* message);

enum DiskCreateResult {
  DISK_CREATE_FAILED = 0,  // *message says which step failed and why; nothing was created
  DISK_CREATE_DONE = 1,    // file->path holds the image and file->lockFd the session lock
  DISK_CREATE_EXISTS = 2,  // a file appeared at file->path meanwhile; it was left as it is
};
// Creates the file file->path (from a DISK_LOAD_MISSING load) holding *image, complete from its
// first moment and locked for the session; it never replaces a file that appeared meanwhile.
// *warning (may be empty) tells of a later step that failed after the file was created.
int CreateDiskFile(DiskFile* file, const DiskImage* image, std::string* message, std::string* warning);

// Writes all kImageSize bytes of *image to file->path as described above. Returns 1 when the file
// holds the image; 0 when it failed, with *message naming the step and the system's reason.
// *warning (may be empty) tells of a later step that failed after the file was replaced. When the
// session holds a lock, the new file carries it on (file->lockFd changes).
int SaveDiskFile(DiskFile* file, const DiskImage* image, std::string* message, std::string* warning);

// After a failed save: writes the image to a new file named after file->path with "-rescue-" and the
// date and time (".bpd"), beside the file if possible, else in $HOME, else in /tmp. The name is cut
// so that it always fits the 255-byte name limit. Returns 1 and the rescue file's path in
// *rescuePath, or 0 with the reasons in *message.
int SaveRescueCopy(const DiskFile& file, const DiskImage* image, std::string* rescuePath, std::string* message);

// Ends the session: lets go of the lock. The file is not touched.
void ReleaseDiskFile(DiskFile* file);

// Removes, from the folder of file->path, the temporaries that saves of this file left behind and
// that no running drive holds: names of this file's temporary form, and those of older drives
// (file name + ".tmp." + 6 characters), regular files no longer than an image. Call it while the
// session lock is held. Returns how many were removed and appends their names to *removed.
int RemoveStaleTemporaries(const DiskFile& file, std::vector<std::string>* removed);

// The beginning of the temporary names of saves of `path` (".tavrin-" + 16 hex digits + "."),
// without its folder.
std::string DiskTemporaryPrefix(const std::string& path);

// The name with its folders and links resolved, so that a disk reached through a symbolic link is
// saved into the file the link points to, not over the link. A name that does not exist yet is
// resolved through its chain of links and then its folder. False when that folder does not exist.
bool ResolveDiskPath(const char* name, std::string* resolved);

// The umask of the process, read once (it is not thread-safe to read); call before threads start.
mode_t ProcessUmask();
