// Opening and configuring a tty device for the drive (see serial/serial_port.h): the steps, codes and
// trace lines of the Windows set-up, each mapped to its nearest termios equivalent.
//
//   trace file      -101  the file set by SetSerialTracePath; without one no trace is written
//   device          -102  open(O_RDWR|O_NOCTTY|O_NONBLOCK), then "not shared": the device must be a
//                         terminal, and is locked with flock(LOCK_EX|LOCK_NB) and TIOCEXCL
//   event mask      -103  nothing to do: a tty has no event mask, and nothing waits on events
//   queue sizes     -104  nothing to do: the kernel fixes a tty's queue sizes
//   purge           -105  tcflush(TCIOFLUSH)
//   time-outs       -106  reads that never wait: O_NONBLOCK kept on the descriptor (VMIN 0 and VTIME 0
//                         follow with the settings); the write time-out is the line's own bound
//   get settings    -107  tcgetattr
//   apply settings  -108  tcsetattr of raw 8N1, no flow control, CLOCAL|CREAD, the rate through the
//                         Bxxx table (a rate outside it, 0 included, is refused); the settings must
//                         read back as applied; then DTR and RTS are dropped (TIOCMBIC) on a device
//                         that has modem lines
//   modem status    -109  TIOCMGET; a pseudo-terminal has no modem lines and reads 0
// The device path stands where Windows traces the port number; "%08X" is errno after the failed call.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "serial/posix/tty_posix.h"
#include "serial/serial_port.h"
#include "serial/serial_port_trace.h"

namespace {

char tracePath[4096];
bool tracePathTooLong = false;

bool TracePathSet() { return tracePath[0] != '\0' || tracePathTooLong; }

int32_t Fail(int fd, bool trace, const char* what, int error, int32_t code) {
  ioctl(fd, TIOCNXCL);
  close(fd);
  if (trace) {
    SerialTracePrintf("%s failed, error: %08X\n", what, static_cast<unsigned>(error));
    SerialTraceFlush();
  }
  return code;
}

void MakeRaw(struct termios* t) {
  t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                       IXON | IXOFF | IXANY | INPCK);
#ifdef IUCLC
  t->c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
  t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
  t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
  t->c_cflag |= CS8 | CLOCAL | CREAD;
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
}

// The parts of the settings the drive depends on, as they read back from the device.
bool SettingsTook(const struct termios& want, const struct termios& got) {
  const tcflag_t iflags = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
  const tcflag_t lflags = ECHO | ICANON | ISIG | IEXTEN;
  tcflag_t cflags = CSIZE | PARENB | CSTOPB | CLOCAL | CREAD;
#ifdef CRTSCTS
  cflags |= CRTSCTS;
#endif
  return (want.c_iflag & iflags) == (got.c_iflag & iflags) &&
         (want.c_oflag & OPOST) == (got.c_oflag & OPOST) &&
         (want.c_lflag & lflags) == (got.c_lflag & lflags) &&
         (want.c_cflag & cflags) == (got.c_cflag & cflags) && got.c_cc[VMIN] == 0 &&
         got.c_cc[VTIME] == 0 && cfgetospeed(&want) == cfgetospeed(&got) &&
         cfgetispeed(&want) == cfgetispeed(&got);
}

}  // namespace

void SetSerialTracePath(const char* path) {
  size_t len = path ? std::strlen(path) : 0;
  bool tooLong = len >= sizeof tracePath;
  if (!tooLong && path && std::strcmp(path, tracePath) == 0 && !tracePathTooLong) return;
  SerialTraceClose();
  tracePathTooLong = tooLong;
  if (tooLong || len == 0)
    tracePath[0] = '\0';
  else
    std::memcpy(tracePath, path, len + 1);
}

int32_t OpenSerialDevice(const char* devicePath, uint32_t baudRate, uint32_t flags, LineId* handleOut) {
  const bool trace = (flags & SERIAL_FLAG_TRACE) != 0 && TracePathSet();
  const char* shownPath = devicePath ? devicePath : "";
  if (trace) {
    if (!SerialTraceIsOpen() && (tracePathTooLong || !SerialTraceOpen(tracePath))) return -101;
    SerialTracePrintf("port:      %s\n", shownPath);
    SerialTracePrintf("baudrate:  %d\n", static_cast<int>(baudRate));
    SerialTracePrintf("flags:     %d\n", static_cast<int>(flags));
  }

  int fd = -1;
  int error = EINVAL;
  if (devicePath && *devicePath) {
    do {
      fd = open(devicePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) error = errno;
  } else {
    error = ENOENT;
  }
  if (fd >= 0) {
    // Not shared: a port that another program holds is refused, as Windows refuses a second opener.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
      error = errno;
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    if (trace) {
      SerialTracePrintf("Could not open port %s, error: %08X\n", shownPath, static_cast<unsigned>(error));
      SerialTraceFlush();
    }
    return -102;
  }

  // Event mask and queue sizes: a tty has neither; these steps cannot fail.

  if (tcflush(fd, TCIOFLUSH) != 0) return Fail(fd, trace, "PurgeComm", errno, -105);

  if (!TtyEnsureNonBlocking(fd)) return Fail(fd, trace, "SetCommTimeouts", errno, -106);

  struct termios t;
  if (tcgetattr(fd, &t) != 0) return Fail(fd, trace, "GetCommState", errno, -107);

  speed_t speed;
  if (!TtyRateToSpeed(baudRate, &speed)) return Fail(fd, trace, "SetCommState", EINVAL, -108);
  MakeRaw(&t);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return Fail(fd, trace, "SetCommState", errno, -108);
  struct termios now;
  if (tcgetattr(fd, &now) != 0) return Fail(fd, trace, "SetCommState", errno, -108);
  if (!SettingsTook(t, now)) return Fail(fd, trace, "SetCommState", EINVAL, -108);
  // Modem lines under program control: low from here until a service loop raises them.
  int kind = TtyModemLines(fd);
  if (kind == TTY_HAS_MODEM_LINES) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0) return Fail(fd, trace, "SetCommState", errno, -108);
  }

  uint32_t status = 0;
  if (!LinePlatformBackend()->modemStatus(fd, &status))
    return Fail(fd, trace, "GetCommModemStatus #1", errno, -109);

  if (trace) {
    SerialTracePrintf("port %s OK\n", shownPath);
    SerialTraceFlush();
  }
  // A descriptor number is reused after a close: nothing remembered about an earlier line of the
  // same number applies to this one.
  LineForget(fd);
  *handleOut = fd;
  return 0;
}

void CloseSerialPort(LineId line) {
  LineForget(line);
  ioctl(line, TIOCNXCL);
  close(line);
}
