// The tty line over a real pseudo-terminal pair, configured by OpenSerialDevice as the drive gets it.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <thread>

#include "serial/line.h"
#include "serial/serial_port.h"
#include "serial/tests/line_checks.h"
#include "serial/tests/pty_pair.h"

namespace {

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Open());
    SetSerialTracePath(nullptr);
    ASSERT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 0, &line));
  }
  void TearDown() override {
    if (line >= 0) CloseSerialPort(line);
  }

  uint32_t WaitQueued(uint32_t count) { return ::WaitQueued(line, count); }

  PtyPair pty;
  LineId line = -1;
};

TEST_F(PtyLine, EveryByteValuePassesUnchangedBothWays) {
  const std::vector<uint8_t> all = AllByteValues();
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, all.data(), 256, &written));
  EXPECT_EQ(256u, written);
  EXPECT_EQ(all, pty.FarEndRead(256));

  ASSERT_TRUE(pty.FarEndWrite(all));
  ASSERT_EQ(256u, WaitQueued(256));
  // Read in two pieces: the first leaves the rest waiting.
  std::vector<uint8_t> got(300, 0xEE);
  uint32_t n = 0;
  ASSERT_EQ(1, LineRead(line, got.data(), 100, &n));
  EXPECT_EQ(100u, n);
  uint32_t q = 0;
  EXPECT_EQ(1, LineQueued(line, &q));
  EXPECT_EQ(156u, q);
  ASSERT_EQ(1, LineRead(line, got.data() + 100, 200, &n));
  EXPECT_EQ(156u, n);
  got.resize(256);
  EXPECT_EQ(all, got);
  // Nothing came back to the machine: no echo of what it sent.
  EXPECT_EQ(0, pty.Waiting(pty.master));
}

TEST_F(PtyLine, ReadNeverWaitsEvenOnABlockingDescriptor) {
  // An opener that left the descriptor blocking and asked for one byte per read must not make the
  // line wait; the alarm ends the test program if it does.
  int fl = fcntl(line, F_GETFL);
  ASSERT_EQ(0, fcntl(line, F_SETFL, fl & ~O_NONBLOCK));
  struct termios t;
  ASSERT_EQ(0, tcgetattr(line, &t));
  t.c_cc[VMIN] = 1;
  ASSERT_EQ(0, tcsetattr(line, TCSANOW, &t));
  alarm(20);
  uint8_t buf[16];
  uint32_t n = 99;
  EXPECT_EQ(1, LineRead(line, buf, sizeof buf, &n));
  EXPECT_EQ(0u, n);
  ASSERT_TRUE(pty.FarEndWrite({'Q', '\r'}));
  ASSERT_EQ(2u, WaitQueued(2));
  EXPECT_EQ(1, LineRead(line, buf, sizeof buf, &n));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(1, LineRead(line, buf, sizeof buf, &n));
  EXPECT_EQ(0u, n);
  alarm(0);
}

TEST_F(PtyLine, WriteLoopsOverPartialWritesWhileTheFarEndReadsSlowly) {
  // Far more than a pty's buffer holds, so the write has to wait for room again and again.
  std::vector<uint8_t> block(200000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::vector<uint8_t> got;
  std::thread machine([&] {
    while (got.size() < block.size()) {
      std::vector<uint8_t> piece = pty.FarEndRead(1, 5000);
      if (piece.empty()) break;
      got.insert(got.end(), piece.begin(), piece.end());
      usleep(200);
    }
  });
  uint32_t written = 0;
  int ok = LineWrite(line, block.data(), static_cast<uint32_t>(block.size()), &written);
  machine.join();
  EXPECT_EQ(1, ok);
  EXPECT_EQ(block.size(), written);
  EXPECT_EQ(block, got);
}

TEST_F(PtyLine, WriteToAFarEndThatNeverReadsGivesUp) {
  // Fill the pty until it takes no more, not even after the kernel has moved what it could to the
  // far end's side; the machine never reads.
  std::vector<uint8_t> chunk(4096, 0x55);
  for (int round = 0; round < 1000; ++round) {
    while (write(line, chunk.data(), chunk.size()) > 0) {
    }
    while (write(line, chunk.data(), 1) > 0) {
    }
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    struct pollfd p = {line, POLLOUT, 0};
    if (poll(&p, 1, 300) == 0) break;
  }
  uint32_t written = 99;
  EXPECT_EQ(0, LineWrite(line, "00000000", 8, &written));
  EXPECT_EQ(0u, written);
}

TEST_F(PtyLine, ModemLinesOfAPtyAreNoOpsAndReadZero) {
  for (int code : {LINE_SETDTR, LINE_SETRTS, LINE_CLRDTR, LINE_CLRRTS}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(1, LineEscape(line, code));
    uint32_t status = 0xFFFF;
    EXPECT_EQ(1, LineModemStatus(line, &status));
    EXPECT_EQ(0u, status);
  }
  // Codes that are not modem-line operations are refused, pty or not.
  for (int code : {0, 1, 2, 7, 8, 9, -1}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(0, LineEscape(line, code));
  }
}

TEST_F(PtyLine, UnsupportedRatesAreRefusedAndTheOldRateStays) {
  struct Case {
    uint32_t rate;
    int accepted;
    uint32_t after;
  } cases[] = {
      {0, 0, 9600}, {12345, 0, 9600}, {9601, 0, 9600}, {19200, 1, 19200},
      {0, 0, 19200}, {4294967295u, 0, 19200}, {9600, 1, 9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(c.accepted, LineSetBaudRate(line, c.rate));
    uint32_t rate = 0;
    EXPECT_EQ(1, LineGetBaudRate(line, &rate));
    EXPECT_EQ(c.after, rate);
    struct termios t;
    ASSERT_EQ(0, tcgetattr(line, &t));
    EXPECT_NE(B0, cfgetospeed(&t));
  }
  // The line still carries data after every refusal (rate 0 did not hang it up).
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, "Q1\r", 3, &written));
  std::vector<uint8_t> expect = {'Q', '1', '\r'};
  EXPECT_EQ(expect, pty.FarEndRead(3));
}

// The wait is poll(): it ends when a byte comes (long before its time-out here) or when its time has
// passed, and it takes nothing from the queue. The bounds checked are generous: they tell a wait
// that returned at the byte from one that ran to its end, and one that ran from one that spun.
TEST_F(PtyLine, WaitEndsWhenAByteComesAndTakesNothing) {
  uint32_t queued = 99;
  uint64_t start = LineNowMs();
  EXPECT_EQ(1, LineWait(line, 200, &queued));
  EXPECT_EQ(0u, queued);
  EXPECT_GE(LineNowMs() - start, 199u) << "a quiet wait runs to its end";

  std::thread machine([this] {
    usleep(150 * 1000);
    pty.FarEndWrite({'R', '5', '\r'});
  });
  start = LineNowMs();
  EXPECT_EQ(1, LineWait(line, 20000, &queued));
  const uint64_t waited = LineNowMs() - start;
  machine.join();
  EXPECT_GE(queued, 1u);
  EXPECT_LT(waited, 10000u) << "the wait ended at the byte, not at its time-out";
  ASSERT_EQ(3u, WaitQueued(3));

  // Bytes that wait end a wait at once, and are all still there to read.
  start = LineNowMs();
  EXPECT_EQ(1, LineWait(line, 20000, &queued));
  EXPECT_EQ(3u, queued);
  EXPECT_LT(LineNowMs() - start, 10000u);
  uint8_t buf[8];
  uint32_t n = 0;
  ASSERT_EQ(1, LineRead(line, buf, sizeof buf, &n));
  EXPECT_EQ(std::string("R5\r"), std::string(reinterpret_cast<char*>(buf), n));
  EXPECT_EQ(1, LineWait(line, 0, &queued));
  EXPECT_EQ(0u, queued);
}

// A pty whose far end went away is a failed line, not a quiet one: the wait, the queued count and
// the read fail, on the serial device's side (the slave, whose master closed: EIO) and on the
// master's (whose slave closed: POLLHUP). poll() reports the hang-up at once, again and again; the
// wait still sleeps out its time. Bytes that came before the hang-up on the master's side are read
// first. A quiet line, its far end open, fails none of them.
TEST(TtyLine, AHungUpLineFailsAndAWaitOnItTakesItsTime) {
  struct Case {
    const char* name;
    bool driveOnSlave;  // false: the drive holds the master, the far end the slave
    bool hangUp;
  };
  const Case cases[] = {
      {"slave side, master closed", true, true},
      {"master side, slave closed", false, true},
      {"slave side, master open and quiet", true, false},
      {"master side, slave open and quiet", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.Open());
    SetSerialTracePath(nullptr);
    LineId line = -1;
    if (c.driveOnSlave) {
      ASSERT_EQ(0, OpenSerialDevice(pty.slavePath.c_str(), 9600, 0, &line));
    } else {
      line = pty.master;
      ASSERT_EQ(2, write(pty.slave, "ok", 2));
      for (int i = 0; i < 100 && pty.Waiting(pty.master) < 2; ++i) usleep(10 * 1000);
    }
    if (c.hangUp && c.driveOnSlave) {
      close(pty.master);
      pty.master = -1;
    } else if (c.hangUp) {
      close(pty.slave);
      pty.slave = -1;
    }
    if (!c.driveOnSlave) {
      // What the far end sent before it went is there to read, and the read works for it.
      uint8_t buf[8];
      uint32_t n = 0;
      EXPECT_EQ(1, LineRead(line, buf, sizeof buf, &n));
      EXPECT_EQ(std::string("ok"), std::string(reinterpret_cast<char*>(buf), n));
    }
    const int expected = c.hangUp ? 0 : 1;
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      uint32_t queued = 99;
      uint64_t start = LineNowMs();
      EXPECT_EQ(expected, LineWait(line, 150, &queued));
      EXPECT_EQ(0u, queued);
      EXPECT_GE(LineNowMs() - start, 149u);
      queued = 99;
      EXPECT_EQ(expected, LineQueued(line, &queued));
      EXPECT_EQ(0u, queued);
      uint8_t buf[8];
      uint32_t n = 99;
      EXPECT_EQ(expected, LineRead(line, buf, sizeof buf, &n));
      EXPECT_EQ(0u, n);
    }
    if (c.driveOnSlave) CloseSerialPort(line);
  }
}

TEST(TtyLine, OperationsOnWhatIsNotAnOpenTtyFail) {
  int devNull = open("/dev/null", O_RDWR);
  ASSERT_GE(devNull, 0);
  {
    SCOPED_TRACE("closed descriptor");
    ExpectEveryOperationFails(-1);
  }
  {
    SCOPED_TRACE("/dev/null");
    ExpectEveryOperationFails(static_cast<LineId>(devNull), false);
  }
  close(devNull);
}

}  // namespace
