#include "cli/disk_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "cli/lock_holder.h"

namespace {

constexpr size_t kNameLimit = 255;  // bytes in one name of a folder (NAME_MAX)
constexpr size_t kRandomChars = 6;  // mkostemp's XXXXXX

std::string Reason(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + (folder == "/" ? "" : "/") + name;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Locks that a file system may refuse outright (NFS without a lock service, some FUSE mounts): the
// lock is then left out rather than the disk refused.
bool LockNotSupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == EBADF;
}

// Puts the finished temporary at path without ever replacing a file that is there: the atomic
// no-replace rename, else a hard link (both fail with EEXIST), else, on a file system with neither
// (some FAT drivers), a rename after checking that the name is still free.
int PlaceWithoutReplacing(const char* temp, const char* path) {
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(temp, path) == 0) {
    unlink(temp);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EMLINK) return errno;
  struct stat st;
  if (lstat(path, &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return rename(temp, path) == 0 ? 0 : errno;
}

enum Placement { PLACE_REPLACING, PLACE_EXCLUSIVE };

// Writes data to `path` through a locked temporary file in the same folder that is renamed into
// place. Returns 1 done, 0 failed (*message), or 2 for PLACE_EXCLUSIVE when a file is at path. With
// lockOut, *lockOut receives a descriptor that holds the temporary's lock on the new file.
int WriteReplacing(const std::string& path, const void* data, size_t size, mode_t mode, const struct stat* owner,
                   Placement placement, int* lockOut, std::string* message, std::string* warning) {
  const std::string folder = FolderOf(path);
  std::string name = Join(folder, DiskTemporaryPrefix(path) + std::string(kRandomChars, 'X'));
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back(0);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *message = "cannot create a new file in the folder " + folder + ": " + Reason(errno);
    return 0;
  }
  // Held until the file is in place (and, with lockOut, for the rest of the session): a temporary
  // that is locked belongs to a running drive, and no clean-up removes it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) { /* a file system without locks: the save goes on */
  }
  const char* step = nullptr;
  int error = 0;
  if (!WriteAll(fd, data, size)) {
    step = "cannot write the new file";
  } else if (fchmod(fd, mode) != 0) {
    step = "cannot set the permissions of the new file";
  } else if (fsync(fd) != 0) {
    step = "cannot flush the new file to the disk";
  }
  if (step) error = errno;
  if (owner && !step) {
    // Keep the owner of the file that is replaced; only root may give a file away, so a refusal is
    // expected for everyone else and harmless.
    if (fchown(fd, owner->st_uid, owner->st_gid) != 0) { /* kept as created */
    }
  }
  int lock = -1;
  if (!step && lockOut) {
    lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (lock < 0) {
      step = "cannot keep the new file locked";
      error = errno;
    }
  }
  // close reports what a delayed write-back on some file systems only finds out now.
  if (close(fd) != 0 && !step) {
    step = "cannot finish the new file";
    error = errno;
  }
  int result = 1;
  if (!step) {
    if (placement == PLACE_REPLACING) {
      if (rename(temp.data(), path.c_str()) != 0) {
        step = "cannot put the new file in place";
        error = errno;
      }
    } else {
      error = PlaceWithoutReplacing(temp.data(), path.c_str());
      if (error == EEXIST) {
        result = 2;
      } else if (error != 0) {
        step = "cannot put the new file in place";
      }
    }
  }
  if (step || result == 2) {
    unlink(temp.data());
    if (lock >= 0) close(lock);
    if (step) *message = std::string(step) + " (" + temp.data() + "): " + Reason(error);
    return step ? 0 : result;
  }
  if (lockOut) *lockOut = lock;
  // The rename is only lasting once the folder itself is on the medium.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || (fsync(dir) != 0 && errno != EINVAL)) {
    if (warning) *warning = "the folder " + folder + " could not be flushed to the disk: " + Reason(errno);
  }
  if (dir >= 0) close(dir);
  return 1;
}

// Cuts text to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool IsTemporaryTail(const char* tail) {
  size_t n = 0;
  for (; tail[n]; ++n) {
    const char c = tail[n];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return n == kRandomChars;
}

}  // namespace

mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

std::string DiskTemporaryPrefix(const std::string& path) {
  // FNV-1a over the file's name: the same name always gives the same prefix, and the length is
  // fixed whatever the name's.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : BaseOf(path)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[40];
  std::snprintf(text, sizeof text, ".tavrin-%016llx.", static_cast<unsigned long long>(hash));
  return text;
}

bool ResolveDiskPath(const char* name, std::string* resolved) {
  char buffer[PATH_MAX];
  if (realpath(name, buffer)) {
    *resolved = buffer;
    return true;
  }
  // Follow a chain of symbolic links to its end, as the kernel would when the file is created
  // through it; 40 links is the kernel's own limit.
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == 40) return false;
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    buffer[n] = 0;
    path = buffer[0] == '/' ? std::string(buffer) : Join(FolderOf(path), buffer);
  }
  std::string folder = FolderOf(path);
  if (!realpath(folder.c_str(), buffer)) return false;
  *resolved = Join(buffer, BaseOf(path));
  return true;
}

int LoadDiskFile(const char* name, DiskImage* image, DiskFile* file, std::string* message) {
  const std::string shown = name;
  *file = DiskFile();
  // A file replaced between the opening and the locking (by a drive that just saved it) is opened
  // again, so that the lock is on the file that the name now names.
  for (int attempt = 0;; ++attempt) {
    // Non-blocking, so that a named pipe given by mistake does not hang the open.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == ENOENT) {
        std::string resolved;
        if (ResolveDiskPath(name, &resolved)) {
          file->path = resolved;
          file->mode = 0666 & ~ProcessUmask();
        }
        *message = shown + ": there is no such disk image file (--create starts a new blank disk)";
        return DISK_LOAD_MISSING;
      }
      *message = shown + ": cannot open the disk image: " + Reason(error);
      return DISK_LOAD_UNREADABLE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      int error = errno;
      close(fd);
      *message = shown + ": cannot read the disk image: " + Reason(error);
      return DISK_LOAD_UNREADABLE;
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      *message = shown + ": is not a regular file" + (S_ISDIR(st.st_mode) ? " but a folder" : "") +
                 "; a disk image is a file of exactly " + std::to_string(kImageSize) + " bytes";
      return DISK_LOAD_UNREADABLE;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      if (error == EWOULDBLOCK || error == EINTR) {
        pid_t holder = LockHolder(st.st_dev, st.st_ino, getpid());
        close(fd);
        *message = shown + ": is in use: " +
                   (holder ? "it is being served by " + DescribeProcess(holder)
                           : std::string("another tavrin-drive is serving it")) +
                   ". Stop that drive first; the file was left as it is.";
        return DISK_LOAD_IN_USE;
      }
      if (!LockNotSupported(error)) {
        close(fd);
        *message = shown + ": cannot lock the disk image: " + Reason(error);
        return DISK_LOAD_UNREADABLE;
      }
      file->unlockable = true;
    }
    struct stat now;
    if (!file->unlockable && attempt < 10 && (stat(name, &now) != 0 || !SameFile(now, st))) {
      close(fd);
      continue;
    }
    if (st.st_size != static_cast<off_t>(kImageSize)) {
      close(fd);
      *message = shown + ": is " + std::to_string(static_cast<long long>(st.st_size)) +
                 " bytes long; a disk image is exactly " + std::to_string(kImageSize) +
                 " bytes. The file was left as it is.";
      return DISK_LOAD_WRONG_LENGTH;
    }
    char* p = reinterpret_cast<char*>(image);
    size_t got = 0;
    while (got < kImageSize) {
      ssize_t n = read(fd, p + got, kImageSize - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int error = n < 0 ? errno : 0;
        close(fd);
        *message = shown + ": cannot read the disk image: " +
                   (n < 0 ? Reason(error) : "it ended after " + std::to_string(got) + " bytes");
        return DISK_LOAD_UNREADABLE;
      }
      got += static_cast<size_t>(n);
    }
    std::string resolved;
    if (!ResolveDiskPath(name, &resolved)) resolved = name;
    file->path = resolved;
    file->mode = st.st_mode & 07777;
    if (file->unlockable) {
      close(fd);
    } else {
      file->lockFd = fd;
    }
    return DISK_LOAD_OK;
  }
}

int CreateDiskFile(DiskFile* file, const DiskImage* image, std::string* message, std::string* warning) {
  if (warning) warning->clear();
  int lock = -1;
  int result = WriteReplacing(file->path, image, kImageSize, file->mode, nullptr, PLACE_EXCLUSIVE, &lock, message,
                              warning);
  if (result == 2) {
    *message = file->path + " appeared while the drive was starting; it was left as it is";
    return DISK_CREATE_EXISTS;
  }
  if (result != 1) return DISK_CREATE_FAILED;
  if (file->lockFd >= 0) close(file->lockFd);
  file->lockFd = lock;
  return DISK_CREATE_DONE;
}

int SaveDiskFile(DiskFile* file, const DiskImage* image, std::string* message, std::string* warning) {
  if (warning) warning->clear();
  // The permission bits the file has now, which the user may have changed while it was served.
  struct stat st;
  const struct stat* owner = nullptr;
  mode_t mode = file->mode;
  if (stat(file->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    owner = &st;
  }
  int lock = -1;
  int* lockOut = file->lockFd >= 0 ? &lock : nullptr;
  if (WriteReplacing(file->path, image, kImageSize, mode, owner, PLACE_REPLACING, lockOut, message, warning) != 1)
    return 0;
  if (lockOut) {
    close(file->lockFd);
    file->lockFd = lock;
  }
  return 1;
}

void ReleaseDiskFile(DiskFile* file) {
  if (file->lockFd >= 0) close(file->lockFd);
  file->lockFd = -1;
}

int SaveRescueCopy(const DiskFile& file, const DiskImage* image, std::string* rescuePath, std::string* message) {
  std::string stem = BaseOf(file.path);
  if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".bpd") == 0) stem.resize(stem.size() - 4);
  if (stem.empty()) stem = "disk";
  char stamp[32];
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // Room for "-rescue-", the stamp, a "-99" for a second copy in the same second, and ".bpd".
  const std::string tail = std::string("-rescue-") + stamp;
  stem = CutUtf8(stem, kNameLimit - tail.size() - 3 - 4);

  std::vector<std::string> folders = {FolderOf(file.path)};
  const char* home = getenv("HOME");
  if (home && *home) folders.push_back(home);
  folders.push_back("/tmp");

  message->clear();
  for (size_t i = 0; i < folders.size(); ++i) {
    bool repeated = false;
    for (size_t j = 0; j < i; ++j) repeated = repeated || folders[j] == folders[i];
    if (repeated) continue;
    // A name that no file has yet: a rescue copy never replaces anything.
    std::string base = Join(folders[i], stem + tail);
    std::string candidate = base + ".bpd";
    struct stat st;
    for (int n = 2; lstat(candidate.c_str(), &st) == 0 && n < 100; ++n)
      candidate = base + "-" + std::to_string(n) + ".bpd";
    std::string why;
    int done = WriteReplacing(candidate, image, kImageSize, 0666 & ~ProcessUmask(), nullptr, PLACE_EXCLUSIVE,
                              nullptr, &why, nullptr);
    if (done == 1) {
      *rescuePath = candidate;
      return 1;
    }
    if (done == 2) why = candidate + " appeared meanwhile";
    if (!message->empty()) *message += "; ";
    *message += why;
  }
  return 0;
}

int RemoveStaleTemporaries(const DiskFile& file, std::vector<std::string>* removed) {
  const std::string folder = FolderOf(file.path);
  const std::string prefix = DiskTemporaryPrefix(file.path);
  const std::string olderPrefix = BaseOf(file.path) + ".tmp.";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  const int dfd = dirfd(dir);
  int count = 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    const char* tail = nullptr;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0) {
      tail = name + prefix.size();
    } else if (std::strncmp(name, olderPrefix.c_str(), olderPrefix.size()) == 0) {
      tail = name + olderPrefix.size();
    }
    if (!tail || !IsTemporaryTail(tail)) continue;
    int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, again;
    // A temporary that a running drive holds is locked; only an unlocked one is left over.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kImageSize) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(st, again) && unlinkat(dfd, name, 0) == 0) {
      removed->push_back(name);
      ++count;
    }
    close(fd);
  }
  closedir(dir);
  return count;
}
