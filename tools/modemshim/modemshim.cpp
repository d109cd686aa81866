// Modem lines for pseudo-terminals (see tools/modemshim/modemshim.h).
//
// Only the C library is used: the library is preloaded into processes of either architecture and
// must need nothing else there. For the same reason no C++ library header is included (the C++
// wrapper of <stdlib.h> is one), so the 32-bit build needs only the C library's 32-bit files.
// Large-file calls, so that fstat never fails with EOVERFLOW in the 32-bit build.
#define _FILE_OFFSET_BITS 64

#include "tools/modemshim/modemshim.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

typedef int (*IoctlEntry)(int, unsigned long, ...);

// Unix98 pseudo-terminal slaves: majors 136 to 143.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
constexpr int kOutputLines = TIOCM_DTR | TIOCM_RTS;
constexpr int kMaxPtys = 64;

struct PtyLines {
  dev_t device;
  int lines;  // TIOCM_DTR and TIOCM_RTS as last set
  bool used;
};

PtyLines ptys[kMaxPtys];
char tableLock;  // taken with __atomic_test_and_set

void Lock() {
  while (__atomic_test_and_set(&tableLock, __ATOMIC_ACQUIRE)) {
  }
}
void Unlock() { __atomic_clear(&tableLock, __ATOMIC_RELEASE); }

// The C library's entries, looked up once; a race looks them up twice, to the same result.
IoctlEntry LibraryEntry(const char* name, IoctlEntry* cache) {
  IoctlEntry e = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
  if (!e) {
    e = reinterpret_cast<IoctlEntry>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(cache, e, __ATOMIC_RELEASE);
  }
  return e;
}

IoctlEntry libraryIoctl;
IoctlEntry libraryIoctlTime64;

int Forward(bool time64, int fd, unsigned long request, void* argument) {
  IoctlEntry e = nullptr;
  if (time64) e = LibraryEntry("__ioctl_time64", &libraryIoctlTime64);
  if (!e) e = LibraryEntry("ioctl", &libraryIoctl);
  if (!e) {
    errno = ENOSYS;
    return -1;
  }
  return e(fd, request, argument);
}

bool IsModemRequest(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

bool PtySlave(int fd, dev_t* device) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  if (m < kPtySlaveMajorFirst || m > kPtySlaveMajorLast) return false;
  *device = st.st_rdev;
  return true;
}

const char* RequestName(unsigned long request) {
  switch (request) {
    case TIOCMGET: return "TIOCMGET";
    case TIOCMSET: return "TIOCMSET";
    case TIOCMBIS: return "TIOCMBIS";
    default: return "TIOCMBIC";
  }
}

// The value of an environment variable, or null.
const char* EnvValue(const char* name) {
  const size_t length = strlen(name);
  for (char** e = environ; e && *e; ++e) {
    if (strncmp(*e, name, length) == 0 && (*e)[length] == '=') return *e + length + 1;
  }
  return nullptr;
}

void LogAnswer(const char* entry, int fd, unsigned long request, int lines) {
  const char* path = EnvValue("TAVRIN_MODEMSHIM_LOG");
  if (!path || !*path) return;
  char link[32], pty[128];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, pty, sizeof pty - 1);
  if (n < 0) n = 0;
  pty[n] = '\0';
  char line[256];
  int length = snprintf(line, sizeof line, "modemshim %d %s %s %s dtr=%d rts=%d\n", static_cast<int>(getpid()),
                        entry, RequestName(request), n ? pty : "?", (lines & TIOCM_DTR) ? 1 : 0,
                        (lines & TIOCM_RTS) ? 1 : 0);
  if (length <= 0) return;
  if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
  // One write of the whole line to a descriptor opened for appending: lines of several processes
  // and threads never interleave.
  int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return;
  ssize_t written = write(log, line, static_cast<size_t>(length));
  (void)written;
  close(log);
}

// Answers a modem-line request on a pseudo-terminal slave. Returns false when the table of
// pseudo-terminals is full; the request then goes to the C library.
bool Answer(dev_t device, unsigned long request, int* argument, int* result, int* linesAfter) {
  if (!argument) {
    errno = EFAULT;
    *result = -1;
    return true;
  }
  Lock();
  PtyLines* entry = nullptr;
  PtyLines* free = nullptr;
  for (PtyLines& p : ptys) {
    if (p.used && p.device == device) {
      entry = &p;
      break;
    }
    if (!p.used && !free) free = &p;
  }
  if (!entry && free) {
    free->used = true;
    free->device = device;
    free->lines = 0;
    entry = free;
  }
  if (!entry) {
    Unlock();
    return false;
  }
  switch (request) {
    case TIOCMGET:
      *argument = entry->lines | ((entry->lines & TIOCM_DTR) ? TIOCM_DSR : 0);
      break;
    case TIOCMSET: entry->lines = *argument & kOutputLines; break;
    case TIOCMBIS: entry->lines |= *argument & kOutputLines; break;
    case TIOCMBIC: entry->lines &= ~(*argument & kOutputLines); break;
  }
  *linesAfter = entry->lines;
  Unlock();
  *result = 0;
  return true;
}

int Dispatch(bool time64, int fd, unsigned long request, void* argument) {
  if (IsModemRequest(request)) {
    const int saved = errno;
    dev_t device;
    if (PtySlave(fd, &device)) {
      int result = 0, lines = 0;
      if (Answer(device, request, static_cast<int*>(argument), &result, &lines)) {
        if (result == 0) {
          LogAnswer(time64 ? "__ioctl_time64" : "ioctl", fd, request, lines);
          errno = saved;
        }
        return result;
      }
    }
    errno = saved;
  }
  return Forward(time64, fd, request, argument);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* argument = va_arg(ap, void*);
  va_end(ap);
  return Dispatch(false, fd, request, argument);
}

extern "C" int __ioctl_time64(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* argument = va_arg(ap, void*);
  va_end(ap);
  return Dispatch(true, fd, request, argument);
}
