// The disk image file that tavrin-drive serves: loading it, and writing it back so that no moment
// exists at which the file is partly written.
//
// Saving writes the whole image to a new temporary file in the same folder, flushes it to the
// medium, renames it over the file and flushes the folder. Until the rename the old file is complete
// and untouched; after it the new one is. A failed save removes its temporary file and leaves the old
// file as it was. The replaced file keeps its permission bits (and, where allowed, its owner).
//
// POSIX only; the messages are complete sentences for a knitter, without the program name.
#pragma once
#include <sys/types.h>

#include <string>

#include "drive/disk_image.h"

enum DiskLoadResult {
  DISK_LOAD_OK = 0,
  DISK_LOAD_MISSING,       // the file does not exist
  DISK_LOAD_UNREADABLE,    // it exists but cannot be opened or read, or is not a regular file
  DISK_LOAD_WRONG_LENGTH,  // it is not exactly kImageSize bytes long
};

struct DiskFile {
  std::string path;  // where the image is saved: the given name with its folders and links resolved
  mode_t mode = 0;   // permission bits the file has (or gets, when it is created)
};

// Reads the file `name` into *image (kImageSize bytes). On DISK_LOAD_OK fills *file. On any other
// result *image is unspecified, the file is not touched and *message says what is wrong, naming the
// file (and its length for DISK_LOAD_WRONG_LENGTH). On DISK_LOAD_MISSING *file is still filled (the
// path where a new disk would be created, mode 0666 less the umask), when the folder exists.
int LoadDiskFile(const char* name, DiskImage* image, DiskFile* file, std::string* message);

// Writes all kImageSize bytes of *image to file->path as described above. Returns 1 when the file
// holds the image; 0 when it failed, with *message naming the step and the system's reason.
// *warning (may be empty) tells of a later step that failed after the file was replaced.
int SaveDiskFile(const DiskFile& file, const DiskImage* image, std::string* message, std::string* warning);

// After a failed save: writes the image to a new file named after file->path with "-rescue-" and the
// date and time (".bpd"), beside the file if possible, else in $HOME, else in /tmp. Returns 1 and the
// rescue file's path in *rescuePath, or 0 with the reasons in *message.
int SaveRescueCopy(const DiskFile& file, const DiskImage* image, std::string* rescuePath, std::string* message);

// The umask of the process, read once (it is not thread-safe to read); call before threads start.
mode_t ProcessUmask();
