// Cable discovery on Linux: sysfs names the USB product of each tty, the tty's modem lines prove it.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "heap/heap.h"
#include "serial/discovery/cable_discovery.h"

namespace {

const uint32_t kLoopbackLimitMs = 100;
const uint32_t kPollMs = 2;

// ---- The real modem lines ----

int PlatformOpen(void*, const char* devicePath, intptr_t* port) {
  int fd;
  do {
    fd = open(devicePath, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  *port = fd;
  return 1;
}

void PlatformClose(void*, intptr_t port) { close(static_cast<int>(port)); }

int ToTiocm(uint32_t outputs) {
  int bits = 0;
  if (outputs & CABLE_LINE_DTR) bits |= TIOCM_DTR;
  if (outputs & CABLE_LINE_RTS) bits |= TIOCM_RTS;
  return bits;
}

int PlatformSet(void*, intptr_t port, uint32_t outputs) {
  int bits = ToTiocm(outputs);
  return ioctl(static_cast<int>(port), TIOCMBIS, &bits) == 0;
}

int PlatformClear(void*, intptr_t port, uint32_t outputs) {
  int bits = ToTiocm(outputs);
  return ioctl(static_cast<int>(port), TIOCMBIC, &bits) == 0;
}

int PlatformStatus(void*, intptr_t port, uint32_t* inputs) {
  int bits = 0;
  if (ioctl(static_cast<int>(port), TIOCMGET, &bits) != 0) return 0;
  *inputs = ((bits & TIOCM_CTS) ? CABLE_LINE_CTS : 0) | ((bits & TIOCM_DSR) ? CABLE_LINE_DSR : 0);
  return 1;
}

uint64_t PlatformNow(void*) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void PlatformSleep(void*, uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

const CableModemOps kPlatformOps = {nullptr,        PlatformOpen,   PlatformClose, PlatformSet,
                                    PlatformClear,  PlatformStatus, PlatformNow,   PlatformSleep};

// Polls the inputs until (inputs & mask) == want or the limit passed; the last reading lands in
// *inputs. Returns 1 when the wanted state came in time, 0 otherwise (a failed read included).
int WaitForInputs(const CableModemOps* ops, intptr_t port, uint32_t mask, uint32_t want, uint32_t* inputs) {
  uint64_t start = ops->nowMs(ops->context);
  for (;;) {
    if (!ops->getStatus(ops->context, port, inputs)) return 0;
    if ((*inputs & mask) == want) return 1;
    uint64_t spent = ops->nowMs(ops->context) - start;
    if (spent >= kLoopbackLimitMs) return 0;
    uint64_t left = kLoopbackLimitMs - spent;
    ops->sleepMs(ops->context, static_cast<uint32_t>(left < kPollMs ? left : kPollMs));
  }
}

// ---- Names ----

// Orders tty names with digit runs compared as numbers, so ttyUSB2 comes before ttyUSB10.
bool NameBefore(const char* a, const char* b) {
  const char *x = a, *y = b;
  while (*x && *y) {
    bool dx = *x >= '0' && *x <= '9', dy = *y >= '0' && *y <= '9';
    if (dx && dy) {
      while (*x == '0') x++;
      while (*y == '0') y++;
      size_t nx = 0, ny = 0;
      while (x[nx] >= '0' && x[nx] <= '9') nx++;
      while (y[ny] >= '0' && y[ny] <= '9') ny++;
      if (nx != ny) return nx < ny;
      int c = memcmp(x, y, nx);
      if (c != 0) return c < 0;
      x += nx;
      y += ny;
      continue;
    }
    if (*x != *y) return static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y);
    x++;
    y++;
  }
  if (*x || *y) return *x == 0;
  return strcmp(a, b) < 0;  // equal as numbers ("tty01", "tty1"): keep a total order
}

int IsFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the USB product string of the tty `name` into product (trailing newline removed).
// Returns 1 when the tty sits on a USB device that has a product string.
int UsbProductOf(const char* sysRootResolved, const char* sysRoot, const char* name, char* product, size_t size) {
  char link[PATH_MAX], dir[PATH_MAX], file[PATH_MAX];
  if (snprintf(link, sizeof link, "%s/class/tty/%s/device", sysRoot, name) >= static_cast<int>(sizeof link)) return 0;
  if (!realpath(link, dir)) return 0;
  size_t rootLen = strlen(sysRootResolved);
  // Walk up from the tty's device to the nearest USB device (the directory with idVendor; the
  // product string, when the device has one, lies beside it), never above the sysfs root.
  for (;;) {
    size_t len = strlen(dir);
    if (len <= rootLen || strncmp(dir, sysRootResolved, rootLen) != 0 || (rootLen > 1 && dir[rootLen] != '/'))
      return 0;
    if (snprintf(file, sizeof file, "%s/product", dir) >= static_cast<int>(sizeof file)) return 0;
    if (IsFile(file)) break;
    if (snprintf(file, sizeof file, "%s/idVendor", dir) >= static_cast<int>(sizeof file)) return 0;
    if (IsFile(file)) return 0;  // a USB device without a product string
    char* slash = strrchr(dir, '/');
    if (!slash || slash == dir) return 0;
    *slash = 0;
  }
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n;
  do {
    n = read(fd, product, size - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n < 0) return 0;
  product[n] = 0;
  if (n > 0 && product[n - 1] == '\n') product[n - 1] = 0;
  return 1;
}

// A growing array of names from the tracked heap.
struct NameList {
  char** names;
  size_t count, capacity;
};

int Append(NameList* list, const char* name) {
  if (list->count == list->capacity) {
    size_t capacity = list->capacity ? list->capacity * 2 : 16;
    char** grown = static_cast<char**>(poolAlloc(0, static_cast<uint32_t>(capacity * sizeof(char*)), __FILE__, __LINE__));
    if (!grown) return 0;
    if (list->count) memcpy(grown, list->names, list->count * sizeof(char*));
    poolFree(0, list->names);
    list->names = grown;
    list->capacity = capacity;
  }
  size_t len = strlen(name);
  char* copy = static_cast<char*>(poolAlloc(0, static_cast<uint32_t>(len + 1), __FILE__, __LINE__));
  if (!copy) return 0;
  memcpy(copy, name, len + 1);
  list->names[list->count++] = copy;
  return 1;
}

void Release(NameList* list) {
  for (size_t i = 0; i < list->count; i++) poolFree(0, list->names[i]);
  poolFree(0, list->names);
  *list = NameList();
}

}  // namespace

const CableModemOps* CablePlatformModemOps() { return &kPlatformOps; }

int CableLoopbackTest(const CableModemOps* ops, intptr_t port) {
  void* c = ops->context;
  uint32_t inputs = 0;
  if (!ops->clearLines(c, port, CABLE_LINE_DTR)) return 0;
  if (!ops->clearLines(c, port, CABLE_LINE_RTS)) return 0;
  // A tty raises DTR when it is opened, so DSR may still be on from then. Without a change event to
  // wait for, the test first waits for DSR to fall, so that DSR coming on below is caused by DTR.
  if (!WaitForInputs(ops, port, CABLE_LINE_DSR, 0, &inputs)) return 0;
  if (!ops->setLines(c, port, CABLE_LINE_DTR)) return 0;
  // DSR must follow DTR, and CTS must be off when it has.
  int passed = WaitForInputs(ops, port, CABLE_LINE_DSR, CABLE_LINE_DSR, &inputs) && !(inputs & CABLE_LINE_CTS);
  if (!ops->clearLines(c, port, CABLE_LINE_DTR)) return 0;
  if (!passed) return 0;
  return WaitForInputs(ops, port, CABLE_LINE_DSR | CABLE_LINE_CTS, 0, &inputs);
}

int ListQuorstelCables(const char* sysRoot, const char* devRoot, const CableModemOps* ops, CableFoundFn found,
                       void* context) {
  if (!sysRoot) sysRoot = "/sys";
  if (!devRoot) devRoot = "/dev";
  if (!ops) ops = &kPlatformOps;
  char ttyClass[PATH_MAX], sysRootResolved[PATH_MAX];
  if (snprintf(ttyClass, sizeof ttyClass, "%s/class/tty", sysRoot) >= static_cast<int>(sizeof ttyClass)) return -1;
  if (!realpath(sysRoot, sysRootResolved)) return -1;
  DIR* dir = opendir(ttyClass);
  if (!dir) return -1;

  NameList cables = NameList();
  int ok = 1;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char product[256];
    if (!UsbProductOf(sysRootResolved, sysRoot, entry->d_name, product, sizeof product)) continue;
    if (!CableNameMatches(product)) continue;
    if (!Append(&cables, entry->d_name)) {
      ok = 0;
      break;
    }
  }
  closedir(dir);
  if (!ok) {
    Release(&cables);
    return -1;
  }
  if (cables.count) std::sort(cables.names, cables.names + cables.count, NameBefore);

  int passed = 0;
  for (size_t i = 0; i < cables.count; i++) {
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/%s", devRoot, cables.names[i]) >= static_cast<int>(sizeof path)) continue;
    intptr_t port = 0;
    if (!ops->open(ops->context, path, &port)) continue;
    int good = CableLoopbackTest(ops, port);
    ops->close(ops->context, port);
    if (good) {
      passed++;
      if (found) found(path, context);
    }
  }
  Release(&cables);
  return passed;
}
