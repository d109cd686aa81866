// The file calls of the recovery store: the platform's own (recovery_files_win32.cpp for Windows,
// recovery_files_posix.cpp for Linux), or a table a test installs to make them fail.
//
// Paths are full paths in the platform's own form; `separator` joins a folder and a name. Texts in
// *why are sentences for the knitter: what failed and the system's reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RecoveryTime {
  int year, month, day, hour, minute, second;  // local time
};

struct RecoveryFiles {
  char separator;
  // Replaces the file `path` by one that holds `size` bytes, so that the file is at every moment
  // either the old one or the new one: a temporary file in the same folder, flushed to the disk,
  // then moved over `path`, and the folder flushed where the platform can. 1 done; 0 failed, with
  // `path` as it was and no temporary left behind.
  int (*replace)(const char* path, const void* data, uint32_t size, std::string* why);
  // Reads the file's first `capacity` bytes into buffer and its length into *length. 1 when the file
  // could be read (however long it is: *length says), 0 when it could not be opened or read.
  int (*read)(const char* path, void* buffer, uint32_t capacity, uint64_t* length, std::string* why);
  // Removes a file. 1 when it is gone (also when there was none), 0 when it stays.
  int (*remove)(const char* path);
  // Moves a file to a name in the same volume that no file has; never replaces one. 1 done.
  int (*move)(const char* from, const char* to, std::string* why);
  // Makes the folder and those above it that are missing. 1 when it exists afterwards.
  int (*makeFolders)(const char* path, std::string* why);
  // The names (without folder) of the plain files in a folder; an unreadable folder gives none.
  void (*list)(const char* folder, std::vector<std::string>* names);
  // Takes the lock file `path`, made if it is missing, for this process alone: no other process can
  // take it until it is let go, and a process that ends, however it ends, lets go of its locks.
  // Returns a nonzero handle, or 0 when another process holds it or it cannot be made.
  intptr_t (*lock)(const char* path);
  // Lets go of a lock and removes its file.
  void (*unlock)(intptr_t handle, const char* path);
  RecoveryTime (*now)();
  uint32_t (*processId)();
};

// The platform's own table.
const RecoveryFiles* RecoveryPlatformFiles();
