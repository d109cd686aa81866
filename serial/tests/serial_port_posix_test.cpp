// Opening tty devices for the drive: the set-up steps, their codes and the trace.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "serial/line.h"
#include "serial/serial_port.h"
#include "serial/tests/pty_pair.h"

namespace {

// These tests open a real pseudo-terminal, and paths that cannot serve as one, through
// OpenSerialDevice and check the return code, the handle and the exact text of the trace. The
// fixture gives each test its own temporary folder and pty pair. The trace path is state of the
// process rather than of an opening, so a test sets it before it opens and the teardown clears it.
// The handle starts as this odd value, so a failed opening that wrote to it would show.
const LineId kUntouched = 0x5A5A5A5A;

class SerialDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/tavrin-serial-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
    tracePath = dir + "/trace.txt";
    ASSERT_TRUE(pty.Open());
  }
  void TearDown() override {
    // The path is cleared first, so that no later test traces into a folder that is gone; the file
    // goes before its folder because rmdir removes only empty ones.
    SetSerialTracePath(nullptr);
    std::remove(tracePath.c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }

  std::string Trace() { return Contents(tracePath); }
  // A missing file reads as an empty string, the same as an empty one.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string Header(const std::string& device, int baud = 9600, int flags = 1) {
    return "port:      " + device + "\nbaudrate:  " + std::to_string(baud) +
           "\nflags:     " + std::to_string(flags) + "\n";
  }

  std::string dir, tracePath;
  PtyPair pty;
};

TEST_F(SerialDevice, AMissingDeviceFailsAtTheDeviceStepAndTracesItsError) {
  SetSerialTracePath(tracePath.c_str());
  LineId h = kUntouched;
  EXPECT_EQ(-102, OpenSerialDevice("/dev/tavrin-no-such-tty", 9600, 1, &h));
  EXPECT_EQ(kUntouched, h);
  EXPECT_EQ(Header("/dev/tavrin-no-such-tty") +
                "Could not open port /dev/tavrin-no-such-tty, error: 00000002\n",
            Trace());
}

TEST_F(SerialDevice, WhatIsNotATerminalFailsAtTheDeviceStep) {
  SetSerialTracePath(tracePath.c_str());
  LineId h = kUntouched;
  EXPECT_EQ(-102, OpenSerialDevice("/dev/null", 9600, 1, &h));
  EXPECT_EQ(kUntouched, h);
  // The error is printed as eight hex digits: 0x19 is 25, ENOTTY, since /dev/null opens but
  // refuses terminal calls.
  EXPECT_EQ(Header("/dev/null") + "Could not open port /dev/null, error: 00000019\n", Trace());
}

TEST_F(SerialDevice, ATraceThatCannotBeCreatedStopsBeforeTheDeviceIsTouched) {
  // Three ways to fail: a parent folder that does not exist, a path that is itself a folder, and a
  // name longer than file systems allow.
  const std::string cannot[] = {dir + "/missing/trace.txt", dir, dir + "/" + std::string(5000, 'x')};
  for (const std::string& path : cannot) {
    SCOPED_TRACE(path);
    SetSerialTracePath(path.c_str());
    LineId h = kUntouched;
    EXPECT_EQ(-101, OpenSerialDevice(pty.slavePath.c_str(), 9600, 1, &h));
    EXPECT_EQ(kUntouched, h);
    // The device was neither configured nor locked.
    struct termios t;
    ASSERT_EQ(0, tcgetattr(pty.slave, &t));
    // A new pty starts in cooked mode, so ICANON still being set shows that no raw settings were
    // applied.
    EXPECT_NE(0u, t.c_lflag & ICANON);
    // The lock belongs to an open file description, so one held by the opening would conflict with
    // this descriptor; LOCK_NB makes that a failure instead of a hang.
    EXPECT_EQ(0, flock(pty.slave, LOCK_EX | LOCK_NB));
    flock(pty.slave, LOCK_UN);
  }
  // Without the trace asked for, the same path does not matter.
  LineId h = kUntouched;
  // The last unusable trace path is still set here; only the flags differ.
  EXPECT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 0, &h));
  CloseSerialPort(h);
}

TEST_F(SerialDevice, OpeningsOfOneProcessShareOneTraceEachWithItsHeader) {
  {
    std::ofstream old(tracePath, std::ios::binary);
    old << "left over from an earlier run\n";
  }
  SetSerialTracePath(tracePath.c_str());
  const std::string& dev = pty.slavePath;
  LineId a = kUntouched, b = kUntouched, c = kUntouched;
  ASSERT_EQ(0, OpenSerialDevice(dev.c_str(), 9600, 1, &a));
  CloseSerialPort(a);
  ASSERT_EQ(0, OpenSerialDevice(dev.c_str(), 9600, 0, &b));  // not traced
  CloseSerialPort(b);
  EXPECT_EQ(-102, OpenSerialDevice("/dev/tavrin-no-such-tty", 9600, 1, &c));
  ASSERT_EQ(0, OpenSerialDevice(dev.c_str(), 9600, 1, &c));
  CloseSerialPort(c);
  // Four openings leave three entries, as the untraced one adds nothing, and the old text is gone:
  // the first traced opening empties the file and the later ones append.
  EXPECT_EQ(Header(dev) + "port " + dev + " OK\n" + Header("/dev/tavrin-no-such-tty") +
                "Could not open port /dev/tavrin-no-such-tty, error: 00000002\n" + Header(dev) +
                "port " + dev + " OK\n",
            Trace());
}

TEST_F(SerialDevice, ANewTracePathStartsAFreshFileAndLeavesTheOldOne) {
  const std::string second = dir + "/second.txt";
  SetSerialTracePath(tracePath.c_str());
  LineId h = kUntouched;
  EXPECT_EQ(-102, OpenSerialDevice("/dev/tavrin-no-such-tty", 9600, 1, &h));
  SetSerialTracePath(second.c_str());
  EXPECT_EQ(-102, OpenSerialDevice("/dev/tavrin-no-such-tty-2", 9600, 1, &h));
  const std::string first = Trace();
  const std::string other = Contents(second);
  // The teardown removes only the first trace file, and this one left behind would keep the folder
  // from being removed.
  std::remove(second.c_str());
  EXPECT_EQ(Header("/dev/tavrin-no-such-tty") +
                "Could not open port /dev/tavrin-no-such-tty, error: 00000002\n",
            first);
  EXPECT_EQ(Header("/dev/tavrin-no-such-tty-2") +
                "Could not open port /dev/tavrin-no-such-tty-2, error: 00000002\n",
            other);
}

TEST_F(SerialDevice, WithoutATracePathNothingIsTraced) {
  SetSerialTracePath(nullptr);
  LineId h = kUntouched;
  ASSERT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 1, &h));
  CloseSerialPort(h);
  struct stat st;
  // Asks for the file itself, because Trace() could not tell a missing file from an empty one.
  EXPECT_NE(0, stat(tracePath.c_str(), &st));
}

TEST_F(SerialDevice, ADeviceHeldByAnotherOpeningIsRefused) {
  SetSerialTracePath(tracePath.c_str());
  LineId first = kUntouched, second = kUntouched;
  ASSERT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 1, &first));
  EXPECT_EQ(-102, OpenSerialDevice(pty.slavePath.c_str(), 9600, 1, &second));
  EXPECT_EQ(kUntouched, second);
  // The first opening still serves the line.
  uint32_t written = 0;
  // The refused opening must not have closed, purged or reconfigured the line that the first one
  // holds.
  EXPECT_EQ(1, LineWrite(first, "ok", 2, &written));
  std::vector<uint8_t> expect = {'o', 'k'};
  EXPECT_EQ(expect, pty.FarEndRead(2));
  CloseSerialPort(first);
  // Closing gives up both the exclusive mode and the lock, so the same device opens again.
  ASSERT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 1, &second));
  CloseSerialPort(second);
  const std::string& dev = pty.slavePath;
  // The device is held exclusively (TIOCEXCL), which refuses a second open with EBUSY; root may
  // open it anyway, and then the lock refuses it with EWOULDBLOCK.
  const char* error = geteuid() == 0 ? "0000000B" : "00000010";
  // In hex, EBUSY (16) is 00000010 and EWOULDBLOCK (11) is 0000000B.
  EXPECT_EQ(Header(dev) + "port " + dev + " OK\n" + Header(dev) + "Could not open port " + dev +
                ", error: " + error + "\n" + Header(dev) + "port " + dev + " OK\n",
            Trace());
}

TEST_F(SerialDevice, ARefusedRateFailsAtApplyingTheSettingsAndReleasesTheDevice) {
  SetSerialTracePath(tracePath.c_str());
  std::string expect;
  // Neither is a usable speed: termios has no constant for 12345, and its B0 means hang up.
  for (uint32_t rate : {0u, 12345u}) {
    SCOPED_TRACE(rate);
    LineId h = kUntouched;
    EXPECT_EQ(-108, OpenSerialDevice(pty.slavePath.c_str(), rate, 1, &h));
    EXPECT_EQ(kUntouched, h);
    // 0x16 is 22, EINVAL; the text gathers over both rates because they share one trace.
    expect += Header(pty.slavePath, static_cast<int>(rate)) + "SetCommState failed, error: 00000016\n";
    // The failed opening let the device go: it is not locked any more.
    EXPECT_EQ(0, flock(pty.slave, LOCK_EX | LOCK_NB));
    flock(pty.slave, LOCK_UN);
  }
  EXPECT_EQ(expect, Trace());
}

TEST_F(SerialDevice, AnOpenedDeviceIsRaw8N1WithoutFlowControlAndEmptyQueues) {
  // Bytes that waited before the opening are purged; in the pty's initial cooked mode they also
  // echo back to the far end, which is drained first.
  ASSERT_TRUE(pty.FarEndWrite({'o', 'l', 'd', '\n'}));
  // In cooked mode input becomes readable only once its newline has arrived, so this proves that
  // the old bytes are waiting before the opening purges them.
  struct pollfd p = {pty.slave, POLLIN, 0};
  ASSERT_EQ(1, poll(&p, 1, 3000));
  pty.FarEndRead(100, 200);

  LineId h = kUntouched;
  ASSERT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 0, &h));
  uint32_t q = 99;
  EXPECT_EQ(1, LineQueued(h, &q));
  EXPECT_EQ(0u, q);
  struct termios t;
  // On this platform the line's number is the file descriptor itself, so termios and fcntl calls
  // take it directly.
  ASSERT_EQ(0, tcgetattr(h, &t));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
  EXPECT_EQ(0u, t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_EQ(static_cast<tcflag_t>(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD));
  EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK));
  EXPECT_EQ(0u, t.c_oflag & OPOST);
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  // With VMIN and VTIME both 0, a read returns at once with whatever is queued, even nothing.
  EXPECT_EQ(0, t.c_cc[VMIN]);
  EXPECT_EQ(0, t.c_cc[VTIME]);
  EXPECT_EQ(static_cast<speed_t>(B9600), cfgetospeed(&t));
  EXPECT_EQ(static_cast<speed_t>(B9600), cfgetispeed(&t));
  EXPECT_NE(0, fcntl(h, F_GETFL) & O_NONBLOCK);
  uint32_t rate = 0;
  EXPECT_EQ(1, LineGetBaudRate(h, &rate));
  EXPECT_EQ(9600u, rate);
  CloseSerialPort(h);
}

}  // namespace
