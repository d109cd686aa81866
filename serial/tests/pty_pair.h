// A pseudo-terminal pair for the tests of the tty line: the slave stands for the serial device, the
// master for the knitting machine at the far end of the cable.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

struct PtyPair {
  int master = -1;
  int slave = -1;  // the test's own hold on the slave, so that the pair lives while lines come and go
  std::string slavePath;

  bool Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return false;
    slavePath = name;
    slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    return slave >= 0;
  }
  ~PtyPair() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }

  int Waiting(int fd) const {
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
  }

  // Reads from the master until count bytes came or nothing came for timeoutMs.
  std::vector<uint8_t> FarEndRead(size_t count, int timeoutMs = 3000) {
    std::vector<uint8_t> got;
    while (got.size() < count) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) break;
      uint8_t buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  bool FarEndWrite(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      struct pollfd p = {master, POLLOUT, 0};
      if (poll(&p, 1, 3000) <= 0) return false;
    }
    return true;
  }
};

inline std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}
