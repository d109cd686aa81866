// The line over a POSIX tty: the number is a file descriptor.
//
// The descriptor is expected in raw mode with reads that never wait (OpenSerialDevice sets it up so:
// O_NONBLOCK, VMIN 0, VTIME 0). A pseudo-terminal has no modem lines; there the modem-line
// operations succeed and do nothing, and the modem status reads 0, so that the drive can be served
// over a pty exactly as over a cable whose far end does not drive CTS, DSR, RI or CD.
//
// The wait is poll() on the descriptor; it takes nothing from the queue.
//
// A hang-up is a failure: a device that went away (a USB adapter pulled: EIO or ENODEV) or a
// pseudo-terminal whose far end closed (EIO on the slave; POLLHUP on the master) fails the wait, the
// queued count and the read, so that the drive can tell a pulled cable from a quiet one.
#include "serial/posix/tty_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

#include "serial/line.h"

namespace {

struct BaudEntry {
  uint32_t rate;
  speed_t code;
};

// The standard rates; 0 (B0, "hang up") is deliberately missing: asking for rate 0 must never drop DTR.
const BaudEntry kBaudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int PosixWrite(LineId line, const void* data, uint32_t count, uint32_t* written) {
  *written = 0;
  int fd = line;
  if (count == 0) return isatty(fd) ? 1 : 0;
  if (!TtyEnsureNonBlocking(fd)) return 0;
  // The same bound as the port's write time-outs: 1000 ms plus 1 ms per byte.
  const int64_t deadline = NowMs() + 1000 + static_cast<int64_t>(count);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    int64_t left = deadline - NowMs();
    if (left <= 0) break;
    struct pollfd pfd = {fd, POLLOUT, 0};
    int r = poll(&pfd, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL))) break;
  }
  *written = done;
  // Unlike WriteFile, a write that ran into its time-out is reported as not done (the count says how
  // far it got); the drive ignores the result either way.
  return done == count ? 1 : 0;
}

// True when poll() reports that the far end hung up (or the descriptor went bad) and no byte waits.
bool HungUp(int fd) {
  struct pollfd pfd = {fd, POLLIN, 0};
  int r;
  do {
    r = poll(&pfd, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int PosixQueued(LineId line, uint32_t* inQueue) {
  *inQueue = 0;
  int n = 0;
  if (ioctl(line, FIONREAD, &n) != 0 || n < 0) return 0;
  // A tty whose far end is gone answers FIONREAD on some sides (a pseudo-terminal's master whose
  // slave closed): the hang-up is a failure all the same, not a quiet line.
  if (n == 0 && HungUp(line)) return 0;
  *inQueue = static_cast<uint32_t>(n);
  return 1;
}

int PosixRead(LineId line, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  int fd = line;
  if (count == 0) return isatty(fd) ? 1 : 0;
  // Only what already waits is taken, so that a descriptor left blocking by its opener cannot make
  // the read wait either.
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  if (waiting == 0) return HungUp(fd) ? 0 : 1;
  size_t want = static_cast<uint32_t>(waiting) < count ? static_cast<size_t>(waiting) : count;
  for (;;) {
    ssize_t n = read(fd, buffer, want);
    if (n >= 0) {
      *got = static_cast<uint32_t>(n);
      return 1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 1;
    return 0;
  }
}

int PosixGetBaudRate(LineId line, uint32_t* baud) {
  *baud = 0;
  struct termios t;
  if (tcgetattr(line, &t) != 0) return 0;
  uint32_t rate = 0;
  if (!TtySpeedToRate(cfgetospeed(&t), &rate)) return 0;
  *baud = rate;
  return 1;
}

int PosixSetBaudRate(LineId line, uint32_t baud) { return TtySetBaudRate(line, baud) ? 1 : 0; }

int PosixEscape(LineId line, int code) {
  int bits = 0;
  bool raise = false;
  switch (code) {
    case LINE_SETRTS: bits = TIOCM_RTS; raise = true; break;
    case LINE_CLRRTS: bits = TIOCM_RTS; raise = false; break;
    case LINE_SETDTR: bits = TIOCM_DTR; raise = true; break;
    case LINE_CLRDTR: bits = TIOCM_DTR; raise = false; break;
    default: return 0;
  }
  int kind = TtyModemLines(line);
  if (kind == TTY_NO_MODEM_LINES) return 1;
  if (kind != TTY_HAS_MODEM_LINES) return 0;
  return ioctl(line, raise ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? 1 : 0;
}

int PosixModemStatus(LineId line, uint32_t* status) {
  *status = 0;
  int bits = 0;
  int kind = TtyModemLines(line, &bits);
  if (kind == TTY_NO_MODEM_LINES) return 1;
  if (kind != TTY_HAS_MODEM_LINES) return 0;
  uint32_t s = 0;
  if (bits & TIOCM_CTS) s |= LINE_MS_CTS_ON;
  if (bits & TIOCM_DSR) s |= LINE_MS_DSR_ON;
  if (bits & TIOCM_RNG) s |= LINE_MS_RING_ON;
  if (bits & TIOCM_CAR) s |= LINE_MS_RLSD_ON;
  *status = s;
  return 1;
}

void PosixPause(uint32_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SleepUntil(int64_t deadline) {
  int64_t left = deadline - NowMs();
  if (left > 0) PosixPause(static_cast<uint32_t>(left));
}

// Readiness that comes without a byte, this many times in a row, means that poll() cannot tell this
// descriptor's bytes apart: the line is then polled instead.
constexpr int kEmptyReadinessLimit = 3;

// A poll() that comes back this much later than its time-out was not run on time: the process (or
// the whole machine) was held up, and the far end may have been held up with it. That time is not
// counted as silence; the wait goes on by as much, so that a block is not cut in two by a stall.
constexpr int64_t kLateMs = 5;

int PosixWait(LineId line, uint32_t timeoutMs, uint32_t* inQueue) {
  *inQueue = 0;
  const int fd = line;
  int64_t deadline = NowMs() + timeoutMs;
  int emptyReadiness = 0;
  for (;;) {
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0 || n < 0) {
      SleepUntil(deadline);
      return 0;
    }
    if (n > 0) {
      *inQueue = static_cast<uint32_t>(n);
      return 1;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) return 1;
    struct pollfd pfd = {fd, POLLIN, 0};
    const int64_t due = NowMs() + left;
    int r = poll(&pfd, 1, static_cast<int>(left));
    if (r < 0) {
      if (errno == EINTR) continue;
      return LINE_WAIT_REFUSED;
    }
    if (r == 0) {
      // The time passed: poll() would have reported a byte that came before its end.
      const int64_t late = NowMs() - due;
      if (late <= kLateMs) return 1;
      deadline += late;
      continue;
    }
    if (pfd.revents & POLLNVAL) {
      SleepUntil(deadline);
      return 0;
    }
    if (ioctl(fd, FIONREAD, &n) == 0 && n > 0) continue;
    if (pfd.revents & (POLLHUP | POLLERR)) {
      // The far end hung up: a failure, as its queued count says. poll() would report the hang-up
      // at once again and again, so the rest of the time is slept, as for every failed wait.
      SleepUntil(deadline);
      return 0;
    }
    if (++emptyReadiness >= kEmptyReadinessLimit) return LINE_WAIT_REFUSED;
  }
}

uint64_t PosixNowMs() { return static_cast<uint64_t>(NowMs()); }

const LineBackend kPosixBackend = {
    PosixWrite,       PosixQueued, PosixRead,        PosixGetBaudRate, PosixSetBaudRate,
    PosixEscape,      PosixModemStatus, PosixPause,  PosixWait,        PosixNowMs,
    nullptr,
};

}  // namespace

bool TtyRateToSpeed(uint32_t rate, speed_t* speed) {
  for (const BaudEntry& e : kBaudTable) {
    if (e.rate == rate) {
      *speed = e.code;
      return true;
    }
  }
  return false;
}

bool TtySpeedToRate(speed_t speed, uint32_t* rate) {
  for (const BaudEntry& e : kBaudTable) {
    if (e.code == speed) {
      *rate = e.rate;
      return true;
    }
  }
  return false;
}

bool TtyEnsureNonBlocking(int fd) {
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return false;
  if (fl & O_NONBLOCK) return true;
  return fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

int TtyModemLines(int fd, int* bits) {
  if (!isatty(fd)) return TTY_NOT_A_TTY;
  int b = 0;
  if (ioctl(fd, TIOCMGET, &b) == 0) {
    if (bits) *bits = b;
    return TTY_HAS_MODEM_LINES;
  }
  // A pseudo-terminal (and any tty driver without modem control) answers TIOCMGET with ENOTTY or
  // EINVAL; a real port that fails otherwise (EIO of an unplugged USB adapter) is a failure.
  if (errno == ENOTTY || errno == EINVAL) return TTY_NO_MODEM_LINES;
  return TTY_MODEM_ERROR;
}

bool TtySetBaudRate(int fd, uint32_t baud) {
  speed_t speed;
  if (!TtyRateToSpeed(baud, &speed)) {
    errno = EINVAL;
    return false;
  }
  struct termios old;
  if (tcgetattr(fd, &old) != 0) return false;
  struct termios t = old;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // tcsetattr succeeds when any part of the change took; the rate counts only when it reads back.
  struct termios now;
  if (tcgetattr(fd, &now) != 0) return false;
  if (cfgetospeed(&now) != speed || cfgetispeed(&now) != speed) {
    tcsetattr(fd, TCSANOW, &old);
    errno = EINVAL;
    return false;
  }
  return true;
}

const LineBackend* LinePlatformBackend() { return &kPosixBackend; }
