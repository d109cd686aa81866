/*
 * Opens a pseudo-terminal or a serial device into a MachineLink and moves bytes over it at the
 * pace of a real line. Both open functions put the tty in raw mode and leave a non-blocking
 * descriptor in link->fd, so the waiting is done by poll, with time limits. Sending, receiving and
 * draining need an opened link. Pacing sleeps until times computed from the start of a block, so
 * small delays do not add up.
 */
#include "tools/machine/machine_link.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

bool MakeRaw(int fd, uint32_t baud, std::string* error) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) {
    *error = Reason("cannot read the line settings", errno);
    return false;
  }
  cfmakeraw(&t);
  // CLOCAL ignores the modem control lines and CREAD enables the receiver. With CRTSCTS off, a
  // cable without handshake wires does not hold up the output.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  // With both at 0 a read on this tty does not wait for bytes; callers poll first.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // Rate 0 and rates not listed below stay at 9600.
  speed_t speed = B9600;
  switch (baud) {
    case 1200: speed = B1200; break;
    case 2400: speed = B2400; break;
    case 4800: speed = B4800; break;
    case 19200: speed = B19200; break;
    case 38400: speed = B38400; break;
    default: break;
  }
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    *error = Reason("cannot set the line to raw mode", errno);
    return false;
  }
  return true;
}

// Never negative, since poll takes a negative timeout as waiting without end.
int RemainingMs(MachineClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MachineClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Writes all n bytes, continuing after short writes. The 5 seconds cover the whole call and matter
// when the line takes nothing more and poll has to wait for room.
bool WriteAll(MachineLink* link, const uint8_t* p, size_t n, std::string* error) {
  const auto deadline = MachineClock::now() + std::chrono::seconds(5);
  while (n > 0) {
    ssize_t w = write(link->fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = Reason("cannot write to the line", errno);
      return false;
    }
    struct pollfd pfd = {link->fd, POLLOUT, 0};
    if (poll(&pfd, 1, RemainingMs(deadline)) <= 0) {
      *error = "the line takes no more bytes (is the drive reading?)";
      return false;
    }
  }
  return true;
}

}  // namespace

int MachineOpenPty(MachineLink* link, std::string* error) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_CLOEXEC keeps
  // the descriptor out of programs started later.
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason("cannot create a pseudo-terminal", errno);
    return 0;
  }
  char name[256];
  // The far side cannot be opened before unlockpt has released it.
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    *error = Reason("cannot prepare the pseudo-terminal", errno);
    close(fd);
    return 0;
  }
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *error = Reason("cannot open the pseudo-terminal's far side", errno);
    close(fd);
    return 0;
  }
  // The settings of a pair are those of its slave side; raw from the start, so that nothing the
  // machine sends is changed on the way even before the drive has set the line up.
  if (!MakeRaw(slave, link->baud, error) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    close(slave);
    close(fd);
    return 0;
  }
  // The link is filled in after the last step that can fail, so a failed open leaves it unchanged
  // with both descriptors closed.
  link->fd = fd;
  link->slaveHold = slave;
  link->slavePath = name;
  return 1;
}

int MachineOpenDevice(MachineLink* link, const char* path, std::string* error) {
  // O_NONBLOCK also keeps open itself from waiting for a carrier signal.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason((std::string("cannot open ") + path).c_str(), errno);
    return 0;
  }
  if (!isatty(fd)) {
    *error = std::string(path) + " is not a terminal device";
    close(fd);
    return 0;
  }
  if (!MakeRaw(fd, link->baud, error)) {
    close(fd);
    return 0;
  }
  // Drops bytes queued before the line was set up, so that they are not taken for an answer.
  tcflush(fd, TCIOFLUSH);
  link->fd = fd;
  link->slavePath = path;
  return 1;
}

// Setting the descriptors to -1 makes a second call do nothing. The path and the totals are kept.
void MachineClose(MachineLink* link) {
  if (link->fd >= 0) close(link->fd);
  if (link->slaveHold >= 0) close(link->slaveHold);
  link->fd = -1;
  link->slaveHold = -1;
}

// At 9600 baud one byte takes 1,041,666 ns and 1024 bytes about 1.07 s. Multiplying first keeps
// the precision; the product fits 64 bits up to about 1.8 billion bytes.
MachineClock::duration MachineWireTime(const MachineLink* link, uint64_t bytes) {
  if (link->baud == 0) return MachineClock::duration::zero();
  // 10 bits per byte: start bit, 8 data bits, stop bit.
  return std::chrono::duration_cast<MachineClock::duration>(
      std::chrono::nanoseconds(bytes * 10ull * 1000000000ull / link->baud));
}

// The block is counted before anything is written, so a failed send counts too, while bytesSent
// grows by completed writes.
int MachineSend(MachineLink* link, const void* data, size_t count, std::string* error) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ++link->blocksSent;
  if (link->baud == 0) {
    if (!WriteAll(link, p, count, error)) return 0;
    link->bytesSent += count;
    return 1;
  }
  // Bursts of about 4 ms: far below the drive's 50 ms end-of-block silence, and close enough to the
  // pace of the wire that the drive sees the bytes come in as it would from a cable.
  const size_t burst = link->baud >= 2400 ? link->baud / 2400 : 1;
  const auto start = MachineClock::now();
  // At 9600 baud a burst is 4 bytes: the first leaves at once, the second 4.17 ms after start, the
  // third at 8.33 ms. A late burst does not shift the ones after it.
  for (size_t i = 0; i < count; i += burst) {
    std::this_thread::sleep_until(start + MachineWireTime(link, i));
    size_t n = count - i < burst ? count - i : burst;
    if (!WriteAll(link, p + i, n, error)) return 0;
    link->bytesSent += n;
  }
  std::this_thread::sleep_until(start + MachineWireTime(link, count));
  return 1;
}

// Collects bytes in as many reads as they take. On failure the bytes that did come are in the
// buffer and *got has their number.
int MachineReceive(MachineLink* link, void* buffer, size_t count, int firstByteMs, int gapMs, size_t* got,
                   std::string* error) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t have = 0;
  MachineClock::time_point first;
  while (have < count) {
    struct pollfd pfd = {link->fd, POLLIN, 0};
    int r = poll(&pfd, 1, have == 0 ? firstByteMs : gapMs);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      if (got) *got = have;
      *error = have == 0 ? "no answer within " + std::to_string(firstByteMs) + " ms"
                         : "the answer stopped after " + std::to_string(have) + " of " + std::to_string(count) +
                               " bytes";
      return 0;
    }
    // A failed poll is turned into -1 so that it shares the error handling of read; errno is still
    // the one poll set.
    ssize_t n = r > 0 ? read(link->fd, p + have, count - have) : -1;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      if (got) *got = have;
      *error = n == 0 ? "the line was closed" : Reason("cannot read from the line", errno);
      return 0;
    }
    // The wire time is counted from here: 8 bytes at 9600 baud are returned no earlier than 8.33
    // ms after this moment.
    if (have == 0) first = MachineClock::now();
    have += static_cast<size_t>(n);
    link->bytesReceived += static_cast<uint64_t>(n);
  }
  if (got) *got = have;
  if (link->baud != 0) std::this_thread::sleep_until(first + MachineWireTime(link, count));
  return 1;
}

// Each arrival restarts the quiet period, so a sender that never pauses keeps this call going. A
// closed line or a read error ends it as well.
size_t MachineDrain(MachineLink* link, int quietMs) {
  size_t dropped = 0;
  uint8_t scratch[512];
  for (;;) {
    struct pollfd pfd = {link->fd, POLLIN, 0};
    int r = poll(&pfd, 1, quietMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return dropped;
    ssize_t n = read(link->fd, scratch, sizeof scratch);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return dropped;
    dropped += static_cast<size_t>(n);
  }
}
