#include "cli/disk_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

// The name with its folders and links resolved, so that a disk reached through a symbolic link is
// saved into the file the link points to, not over the link. A name that does not exist yet is
// resolved through its folder.
bool ResolvePath(const char* name, std::string* resolved) {
  char buffer[PATH_MAX];
  if (realpath(name, buffer)) {
    *resolved = buffer;
    return true;
  }
  std::string folder = FolderOf(name);
  if (!realpath(folder.c_str(), buffer)) return false;
  std::string base = BaseOf(name);
  *resolved = std::string(buffer) + (std::strcmp(buffer, "/") == 0 ? "" : "/") + base;
  return true;
}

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

// Writes data to `path` through a temporary file in the same folder that is renamed over it.
int WriteReplacing(const std::string& path, const void* data, size_t size, mode_t mode, const struct stat* owner,
                   std::string* message, std::string* warning) {
  const std::string folder = FolderOf(path);
  std::vector<char> temp(path.begin(), path.end());
  const char suffix[] = ".tmp.XXXXXX";
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with the terminating zero
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *message = "cannot create a new file in the folder " + folder + ": " + Reason(errno);
    return 0;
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
  if (close(fd) != 0 && !step) {
    step = "cannot finish the new file";
    error = errno;
  }
  if (!step && rename(temp.data(), path.c_str()) != 0) {
    step = "cannot put the new file in place";
    error = errno;
  }
  if (step) {
    unlink(temp.data());
    *message = std::string(step) + " (" + temp.data() + "): " + Reason(error);
    return 0;
  }
  // The rename is only lasting once the folder itself is on the medium.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || (fsync(dir) != 0 && errno != EINVAL)) {
    if (warning) *warning = "the folder " + folder + " could not be flushed to the disk: " + Reason(errno);
  }
  if (dir >= 0) close(dir);
  return 1;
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

int LoadDiskFile(const char* name, DiskImage* image, DiskFile* file, std::string* message) {
  const std::string shown = name;
  // Non-blocking, so that a named pipe given by mistake does not hang the open.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) {
      std::string resolved;
      if (ResolvePath(name, &resolved)) {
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
  close(fd);
  std::string resolved;
  if (!ResolvePath(name, &resolved)) resolved = name;
  file->path = resolved;
  file->mode = st.st_mode & 07777;
  return DISK_LOAD_OK;
}

int SaveDiskFile(const DiskFile& file, const DiskImage* image, std::string* message, std::string* warning) {
  if (warning) warning->clear();
  // The permission bits the file has now, which the user may have changed while it was served.
  struct stat st;
  const struct stat* owner = nullptr;
  mode_t mode = file.mode;
  if (stat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    owner = &st;
  }
  return WriteReplacing(file.path, image, kImageSize, mode, owner, message, warning);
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
    std::string base = folders[i] + (folders[i] == "/" ? "" : "/") + stem + "-rescue-" + stamp;
    std::string candidate = base + ".bpd";
    struct stat st;
    for (int n = 2; lstat(candidate.c_str(), &st) == 0 && n < 100; ++n)
      candidate = base + "-" + std::to_string(n) + ".bpd";
    std::string why;
    if (WriteReplacing(candidate, image, kImageSize, 0666 & ~ProcessUmask(), nullptr, &why, nullptr)) {
      *rescuePath = candidate;
      return 1;
    }
    if (!message->empty()) *message += "; ";
    *message += why;
  }
  return 0;
}
