// The modem-line library, linked into this test so that the test's own ioctl calls reach it first:
// the lines it remembers per pseudo-terminal, what it leaves to the C library, and its log.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/modemshim/modemshim.h"

namespace {

typedef int (*IoctlEntry)(int, unsigned long, ...);

// A pseudo-terminal pair; the slave is what a program opens as its serial port.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    struct termios raw;
    if (slave >= 0 && tcgetattr(slave, &raw) == 0) {
      cfmakeraw(&raw);  // bytes are readable as they come, as on a serial line
      tcsetattr(slave, TCSANOW, &raw);
    }
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// The C library's own ioctl, past the library under test.
IoctlEntry LibraryIoctl() {
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  return libc ? reinterpret_cast<IoctlEntry>(dlsym(libc, "ioctl")) : nullptr;
}

int Lines(int fd, IoctlEntry entry = ioctl) {
  int bits = -1;
  EXPECT_EQ(0, entry(fd, TIOCMGET, &bits));
  return bits;
}

TEST(ModemShim, WithoutItThePseudoTerminalRefusesItsModemLines) {
  // The premise: the kernel has no modem lines on a pseudo-terminal, so any answer below is ours.
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  IoctlEntry library = LibraryIoctl();
  ASSERT_NE(nullptr, library);
  int bits = 0;
  errno = 0;
  EXPECT_EQ(-1, library(pty.slave, TIOCMGET, &bits));
  EXPECT_EQ(ENOTTY, errno);
}

struct Step {
  unsigned long request;
  int argument;
  int expected;  // TIOCMGET afterwards
};

// DTR and RTS as set; DSR exactly while DTR is set; inputs given to TIOCMSET/TIOCMBIS are ignored.
const Step kSteps[] = {
    {TIOCMBIS, TIOCM_DTR, TIOCM_DTR | TIOCM_DSR},
    {TIOCMBIS, TIOCM_RTS, TIOCM_DTR | TIOCM_RTS | TIOCM_DSR},
    {TIOCMBIC, TIOCM_DTR, TIOCM_RTS},
    {TIOCMBIC, TIOCM_DTR, TIOCM_RTS},
    {TIOCMSET, TIOCM_DTR | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG, TIOCM_DTR | TIOCM_DSR},
    {TIOCMBIS, TIOCM_CTS | TIOCM_DSR, TIOCM_DTR | TIOCM_DSR},
    {TIOCMBIC, TIOCM_RTS, TIOCM_DTR | TIOCM_DSR},
    {TIOCMSET, 0, 0},
    {TIOCMBIS, TIOCM_DTR | TIOCM_RTS, TIOCM_DTR | TIOCM_RTS | TIOCM_DSR},
    {TIOCMBIC, TIOCM_DTR | TIOCM_RTS, 0},
};

TEST(ModemShim, BothEntriesAnswerTheFourRequestsOnAPseudoTerminal) {
  const struct {
    const char* name;
    IoctlEntry entry;
  } entries[] = {{"ioctl", ioctl}, {"__ioctl_time64", __ioctl_time64}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    Pty pty;  // a fresh pseudo-terminal: its lines start low
    ASSERT_GE(pty.slave, 0);
    EXPECT_EQ(0, Lines(pty.slave, e.entry));
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
      SCOPED_TRACE(i);
      int argument = kSteps[i].argument;
      errno = 4321;
      EXPECT_EQ(0, e.entry(pty.slave, kSteps[i].request, &argument));
      EXPECT_EQ(4321, errno);  // a success leaves errno alone
      EXPECT_EQ(kSteps[i].argument, argument);
      EXPECT_EQ(kSteps[i].expected, Lines(pty.slave, e.entry));
    }
    int* none = nullptr;
    EXPECT_EQ(-1, e.entry(pty.slave, TIOCMGET, none));
    EXPECT_EQ(EFAULT, errno);
  }
}

TEST(ModemShim, LinesBelongToThePseudoTerminalNotToTheDescriptor) {
  Pty a, b;
  ASSERT_GE(a.slave, 0);
  ASSERT_GE(b.slave, 0);
  int again = open(a.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  int dtr = TIOCM_DTR;
  ASSERT_EQ(0, ioctl(a.slave, TIOCMBIS, &dtr));
  EXPECT_EQ(TIOCM_DTR | TIOCM_DSR, Lines(again));
  EXPECT_EQ(0, Lines(b.slave));
  int rts = TIOCM_RTS;
  ASSERT_EQ(0, ioctl(again, TIOCMBIS, &rts));
  EXPECT_EQ(TIOCM_DTR | TIOCM_RTS | TIOCM_DSR, Lines(a.slave));
  EXPECT_EQ(0, Lines(b.slave));
  close(again);
}

TEST(ModemShim, EverythingElseReachesTheCLibraryUnchanged) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  IoctlEntry library = LibraryIoctl();
  ASSERT_NE(nullptr, library);
  int pipeEnds[2];
  ASSERT_EQ(0, pipe(pipeEnds));
  int null = open("/dev/null", O_RDWR);
  ASSERT_GE(null, 0);

  // Modem requests on descriptors that are not a pseudo-terminal's slave: the C library's answer.
  for (int fd : {pty.master, pipeEnds[0], null, 987}) {
    SCOPED_TRACE(fd);
    for (unsigned long request : {TIOCMGET, TIOCMBIS, TIOCMSET}) {
      int mine = TIOCM_DTR, theirs = TIOCM_DTR;
      errno = 0;
      int r1 = ioctl(fd, request, &mine);
      int e1 = errno;
      errno = 0;
      int r2 = library(fd, request, &theirs);
      EXPECT_EQ(r2, r1);
      EXPECT_EQ(errno, e1);
      EXPECT_EQ(-1, r1);
    }
  }
  // Other requests on the slave: the terminal's own answers.
  ASSERT_EQ(3, write(pty.master, "abc", 3));
  int queued = -1;
  for (int i = 0; i < 200 && queued != 3; ++i) {
    ASSERT_EQ(0, ioctl(pty.slave, FIONREAD, &queued));
    if (queued != 3) usleep(5000);
  }
  EXPECT_EQ(3, queued);
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(0, ioctl(pty.slave, TIOCSWINSZ, &size));
  struct winsize back = {};
  ASSERT_EQ(0, __ioctl_time64(pty.slave, TIOCGWINSZ, &back));
  EXPECT_EQ(80, back.ws_col);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(null);
}

TEST(ModemShim, EachAnswerIsLoggedWithItsEntryAndTheLinesAfterIt) {
  char dir[] = "/tmp/modemshim-test-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string log = std::string(dir) + "/shim.log";
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  int dtr = TIOCM_DTR, rts = TIOCM_RTS, bits = 0;
  ASSERT_EQ(0, ioctl(pty.slave, TIOCMBIS, &dtr));  // before the log is named: not logged
  setenv("TAVRIN_MODEMSHIM_LOG", log.c_str(), 1);
  EXPECT_EQ(0, ioctl(pty.slave, TIOCMBIS, &rts));
  EXPECT_EQ(0, __ioctl_time64(pty.slave, TIOCMGET, &bits));
  EXPECT_EQ(0, ioctl(pty.slave, TIOCMBIC, &dtr));
  EXPECT_EQ(0, ioctl(pty.slave, TIOCMSET, &dtr));
  EXPECT_EQ(-1, ioctl(pty.master, TIOCMGET, &bits));  // not answered: not logged
  unsetenv("TAVRIN_MODEMSHIM_LOG");
  EXPECT_EQ(0, ioctl(pty.slave, TIOCMGET, &bits));

  std::ifstream in(log);
  std::stringstream got;
  got << in.rdbuf();
  const std::string prefix = "modemshim " + std::to_string(getpid()) + " ";
  const std::string expected = prefix + "ioctl TIOCMBIS " + pty.path + " dtr=1 rts=1\n" + prefix +
                               "__ioctl_time64 TIOCMGET " + pty.path + " dtr=1 rts=1\n" + prefix +
                               "ioctl TIOCMBIC " + pty.path + " dtr=0 rts=1\n" + prefix + "ioctl TIOCMSET " +
                               pty.path + " dtr=1 rts=0\n";
  EXPECT_EQ(expected, got.str());
  std::remove(log.c_str());
  rmdir(dir);
}

TEST(ModemShim, ThreadsOnTheirOwnPseudoTerminalsNeverSeeEachOthersLines) {
  const int kThreads = 6, kRounds = 4000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&wrong, t] {
      Pty pty;
      if (pty.slave < 0) {
        ++wrong;
        return;
      }
      for (int i = 0; i < kRounds; ++i) {
        int want = ((i + t) & 1 ? TIOCM_DTR : 0) | ((i + t) & 2 ? TIOCM_RTS : 0);
        int set = want;
        int bits = -1;
        if (ioctl(pty.slave, TIOCMSET, &set) != 0 || ioctl(pty.slave, TIOCMGET, &bits) != 0 ||
            bits != (want | (want & TIOCM_DTR ? TIOCM_DSR : 0))) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
