// The recovery store's file calls on Linux (contract in recovery_files.h).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "drive/recovery/recovery_files.h"

namespace {

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The folder part of a path: "/a/b" gives "/a", a bare name gives ".", and "/b" gives "/", since
// cutting before its slash would leave an empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Loops because write may take fewer bytes than asked: p and size advance by what was taken. An
// interrupted call is repeated; a return of 0 counts as failure, so the loop cannot spin. Size 0
// succeeds without a write.
bool WriteAll(int fd, const void* data, uint32_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<uint32_t>(n);
  }
  return true;
}

int Replace(const char* path, const void* data, uint32_t size, std::string* why) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  // Process id and counter keep the temporary names of concurrent calls and processes apart;
  // O_EXCL below refuses a name that already exists. Appending to the full path keeps both names
  // in one folder, as rename needs a single file system.
  std::snprintf(suffix, sizeof suffix, ".saving-%u-%u.tmp", static_cast<unsigned>(getpid()), counter.fetch_add(1));
  const std::string temporary = std::string(path) + suffix;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = Reason("no file could be made in " + FolderOf(path), errno);
    return 0;
  }
  bool done = WriteAll(fd, data, size);
  // Kept at once, because the close and unlink below may change errno. After a successful WriteAll
  // the value means nothing, and a later failing step overwrites it.
  int error = errno;
  // On the disk before it takes the old file's place.
  if (done && fsync(fd) != 0) {
    done = false;
    error = errno;
  }
  // Closes even after a failure, but then keeps the earlier error as the one reported.
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && rename(temporary.c_str(), path) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    *why = Reason(std::string(path) + " could not be written", error ? error : EIO);
    return 0;
  }
  // The rename itself is on the disk once the folder is.
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new file already stands under its name, so a failure here does not change the
  // result.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 1;
}

int Read(const char* path, void* buffer, uint32_t capacity, uint64_t* length, std::string* why) {
  *length = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = Reason(std::string(path) + " could not be opened", errno);
    return 0;
  }
  struct stat st;
  // Opening a folder read-only succeeds on Linux, so the type has to be checked here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = std::string(path) + " is not a file";
    return 0;
  }
  *length = static_cast<uint64_t>(st.st_size);
  uint32_t got = 0;
  // Stops at capacity or at the end of the file. With capacity 100 and a file of 250 bytes, 100
  // are read while *length says 250.
  while (got < capacity) {
    const ssize_t n = read(fd, static_cast<char*>(buffer) + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = Reason(std::string(path) + " could not be read", errno);
      close(fd);
      return 0;
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  close(fd);
  return 1;
}

int Remove(const char* path) { return unlink(path) == 0 || errno == ENOENT ? 1 : 0; }

int Move(const char* from, const char* to, std::string* why) {
  // A hard link never replaces a file; the old name goes once the new one stands.
  if (link(from, to) != 0) {
    *why = Reason(std::string(from) + " could not be moved to " + to, errno);
    return 0;
  }
  unlink(from);
  return 1;
}

int MakeFolders(const char* path, std::string* why) {
  // Each folder on the way, from the top; only the whole path's existence counts.
  const std::string p = path;
  int error = 0;
  // Makes each prefix that ends before a slash or at the end: "/a/b" gives "/a" at i = 2 and
  // "/a/b" at i = 4. Starting at 1 skips the empty prefix before a leading slash.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    if (mkdir(p.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) error = errno;
  }
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = Reason(std::string("the folder ") + path + " could not be made", error ? error : ENOTDIR);
    return 0;
  }
  return 1;
}

void List(const char* folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st;
    // The type check also drops "." and "..", and stat follows symbolic links, so a link to a
    // plain file is listed.
    if (stat((std::string(folder) + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(name);
  }
  closedir(dir);
}

intptr_t Lock(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  // LOCK_NB makes a held lock fail at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 0;
  }
  // Shifted by one so that descriptor 0 is not mistaken for failure; Unlock subtracts it again.
  return static_cast<intptr_t>(fd) + 1;
}

void Unlock(intptr_t handle, const char* path) {
  if (handle == 0) return;
  unlink(path);
  // Closing the descriptor is what releases the flock.
  close(static_cast<int>(handle - 1));
}

RecoveryTime Now() {
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // struct tm counts years from 1900 and months from 0.
  return RecoveryTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

// Filled by position, so the order must match the fields of RecoveryFiles.
const RecoveryFiles kPosixFiles = {'/', Replace, Read, Remove, Move, MakeFolders, List, Lock, Unlock, Now, ProcessId};

}  // namespace

const RecoveryFiles* RecoveryPlatformFiles() { return &kPosixFiles; }
