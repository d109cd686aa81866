#include "cli/lock_holder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a small /proc file whole (they report a size of 0, so it is read until its end).
std::string ReadProcFile(const char* path) {
  std::string text;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > (16u << 20)) break;  // far beyond any real lock list
  }
  close(fd);
  return text;
}

// One line of /proc/locks: "12: FLOCK  ADVISORY  WRITE 4242 00:2e:1234567 0 EOF"; a waiter's line
// has "->" after the number. The process is the word before the device:inode word.
bool ParseLockLine(const std::string& line, pid_t* pid, unsigned* major, unsigned* minor, unsigned long long* inode) {
  if (line.find("->") != std::string::npos) return false;
  char words[8][64];
  int n = 0;
  size_t i = 0;
  while (n < 8 && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i == start) break;
    size_t length = i - start < 63 ? i - start : 63;
    std::memcpy(words[n], line.data() + start, length);
    words[n][length] = 0;
    ++n;
  }
  for (int w = 1; w < n; ++w) {
    unsigned ma = 0, mi = 0;
    unsigned long long ino = 0;
    char tail = 0;
    if (std::sscanf(words[w], "%x:%x:%llu%c", &ma, &mi, &ino, &tail) != 3) continue;
    char* end = nullptr;
    long value = std::strtol(words[w - 1], &end, 10);
    if (!end || *end != 0 || value <= 0) return false;
    *pid = static_cast<pid_t>(value);
    *major = ma;
    *minor = mi;
    *inode = ino;
    return true;
  }
  return false;
}

}  // namespace

pid_t LockHolder(dev_t device, ino_t inode, pid_t except) {
  const std::string list = ReadProcFile("/proc/locks");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    pid_t pid = 0;
    unsigned ma = 0, mi = 0;
    unsigned long long ino = 0;
    if (ParseLockLine(list.substr(start, end - start), &pid, &ma, &mi, &ino) && pid != except &&
        ma == major(device) && mi == minor(device) && ino == static_cast<unsigned long long>(inode))
      return pid;
    start = end + 1;
  }
  return 0;
}

std::string DescribeProcess(pid_t pid) {
  if (pid <= 0) return "";
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
  std::string name = ReadProcFile(path);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  std::string shown = "process " + std::to_string(static_cast<long long>(pid));
  if (name.empty()) return shown;
  // The name is the program's own choice; keep only plain characters of it.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return name + ", " + shown;
}
