// The Win32 line over a COM port whose far end echoes every byte (a pseudo-terminal under Wine,
// served by tools/ptyhost). The port number comes from TAVRIN_TEST_COM.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "serial/line.h"
#include "serial/tests/line_checks.h"
#include "serial/tests/win32_test_util.h"

namespace {

class EchoLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* com = std::getenv("TAVRIN_TEST_COM");
    ASSERT_NE(nullptr, com) << "TAVRIN_TEST_COM names the echoing port";
    std::string why;
    port = OpenPortAsTheDriveSetsItUp(com, &why);
    ASSERT_NE(INVALID_HANDLE_VALUE, port) << why;
    line = static_cast<LineId>(reinterpret_cast<intptr_t>(port));
  }
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    LineForget(line);
  }

  uint32_t WaitQueued(uint32_t count) { return ::WaitQueued(line, count); }

  HANDLE port = INVALID_HANDLE_VALUE;
  LineId line = 0;
};

TEST_F(EchoLine, EveryByteValueMakesTheRoundTripUnchanged) {
  uint32_t q = 99;
  ASSERT_EQ(1, LineQueued(line, &q));
  EXPECT_EQ(0u, q);
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, all.data(), 256, &written));
  EXPECT_EQ(256u, written);
  ASSERT_EQ(256u, WaitQueued(256));
  std::vector<uint8_t> got(300, 0xEE);
  uint32_t n = 0;
  ASSERT_EQ(1, LineRead(line, got.data(), 100, &n));
  EXPECT_EQ(100u, n);
  ASSERT_EQ(1, LineQueued(line, &q));
  EXPECT_EQ(156u, q);
  // Asking for more than waits gives what waits.
  ASSERT_EQ(1, LineRead(line, got.data() + 100, 200, &n));
  EXPECT_EQ(156u, n);
  got.resize(256);
  EXPECT_EQ(all, got);
  ASSERT_EQ(1, LineRead(line, got.data(), 10, &n));
  EXPECT_EQ(0u, n);
}

TEST_F(EchoLine, RatesThatDoNotTakeAreRefusedAndTheOldRateStays) {
  struct Case {
    uint32_t rate;
    int accepted;
    uint32_t after;
  } cases[] = {
      {19200, 1, 19200}, {0, 0, 19200}, {12345, 0, 19200}, {9600, 1, 9600}, {0, 0, 9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(c.accepted, LineSetBaudRate(line, c.rate));
    uint32_t rate = 0;
    EXPECT_EQ(1, LineGetBaudRate(line, &rate));
    EXPECT_EQ(c.after, rate);
  }
  // Still carrying data at the rate in force.
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, "Q1\r", 3, &written));
  ASSERT_EQ(3u, WaitQueued(3));
}

TEST_F(EchoLine, ModemLineOperationsThatThePortRefusesFail) {
  // Wine has no modem lines on a pseudo-terminal and says so; the line passes the failure on.
  for (int code : {LINE_SETDTR, LINE_SETRTS, LINE_CLRDTR, LINE_CLRRTS}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(0, LineEscape(line, code));
  }
  uint32_t status = 0xFFFF;
  EXPECT_EQ(0, LineModemStatus(line, &status));
  EXPECT_EQ(0u, status);
}

// The wait is a one-byte ReadFile under the time-outs MAXDWORD / MAXDWORD / t: it ends when the echo
// comes (long before its time-out here) or when its time has passed, and the byte it had to take
// stays at the head of the line's queue. The bounds checked are generous: they tell a wait that
// returned at the byte from one that ran to its end, and one that ran from one that spun.
TEST_F(EchoLine, WaitEndsWhenTheEchoComesAndKeepsItsByte) {
  uint32_t queued = 99;
  EXPECT_EQ(1, LineWait(line, 0, &queued));
  EXPECT_EQ(0u, queued);
  uint64_t start = LineNowMs();
  EXPECT_EQ(1, LineWait(line, 300, &queued));
  EXPECT_EQ(0u, queued);
  EXPECT_GE(LineNowMs() - start, 280u) << "a quiet wait runs to its end";

  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(255 - i);
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, all.data(), 256, &written));
  start = LineNowMs();
  EXPECT_EQ(1, LineWait(line, 20000, &queued));
  EXPECT_GE(queued, 1u);
  EXPECT_LT(LineNowMs() - start, 10000u) << "the wait ended at the echo, not at its time-out";
  ASSERT_EQ(256u, WaitQueued(256)) << "the byte the wait took is counted";
  // Waiting again with bytes in the queue ends at once and takes nothing more.
  EXPECT_EQ(1, LineWait(line, 20000, &queued));
  EXPECT_EQ(256u, queued);
  std::vector<uint8_t> got(300, 0xEE);
  uint32_t n = 0;
  ASSERT_EQ(1, LineRead(line, got.data(), 1, &n));
  EXPECT_EQ(1u, n);
  ASSERT_EQ(1, LineRead(line, got.data() + 1, 299, &n));
  EXPECT_EQ(255u, n);
  got.resize(256);
  EXPECT_EQ(all, got) << "in order, the kept byte first";

  // The write time-outs stay as the set-up put them; a read of what waits never waits.
  COMMTIMEOUTS t;
  ASSERT_TRUE(GetCommTimeouts(port, &t));
  EXPECT_EQ(MAXDWORD, t.ReadIntervalTimeout);
  EXPECT_EQ(1u, t.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(1000u, t.WriteTotalTimeoutConstant);
  ASSERT_EQ(1, LineWrite(line, "ab", 2, &written));
  ASSERT_EQ(2u, WaitQueued(2));
  start = LineNowMs();
  ASSERT_EQ(1, LineRead(line, got.data(), 100, &n));
  EXPECT_EQ(2u, n);
  // A read that waited for the rest would wait out the wait's time-out of 20 s.
  EXPECT_LT(LineNowMs() - start, 10000u) << "a read for more than waits returned at once";
}

// A kept byte belongs to the port it came from: a handle that is opened or closed anew is forgotten
// with it, so a later port of the same number never sees it.
// The wait keeps the byte only when it comes after the wait found the port's queue empty; an echo
// that came before stays in the port's own queue, where forgetting cannot reach it. So the byte is
// sent only once the wait is under way: the wait, on a thread of its own, puts its read time-outs in
// force after it looked at the queue, and the test sends the byte when it sees them there.
TEST_F(EchoLine, AForgottenLineLosesItsKeptByte) {
  constexpr DWORD kWaitMs = 20000;  // not the set-up's read time-out, so the wait puts in its own
  int waited = -2;
  uint32_t queued = 0;
  std::thread wait([&] { waited = LineWait(line, kWaitMs, &queued); });
  bool underWay = false;
  for (int i = 0; i < 4000 && !underWay; ++i) {
    COMMTIMEOUTS t;
    underWay = GetCommTimeouts(port, &t) && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
               t.ReadTotalTimeoutConstant == kWaitMs;
    if (!underWay) Sleep(5);
  }
  EXPECT_TRUE(underWay) << "the wait put its read time-outs in force";
  uint32_t written = 0;
  EXPECT_EQ(1, LineWrite(line, "x", 1, &written));  // also when it did not, so that the wait ends
  wait.join();
  ASSERT_EQ(1, waited);
  ASSERT_EQ(1u, queued);
  DWORD errors = 0;
  COMSTAT stat = {};
  ASSERT_TRUE(ClearCommError(port, &errors, &stat));
  ASSERT_EQ(0u, stat.cbInQue) << "the line, not the port, holds the echo";
  ASSERT_EQ(1, LineQueued(line, &queued));
  ASSERT_EQ(1u, queued) << "the kept byte is counted";

  LineForget(line);
  ASSERT_EQ(1, LineQueued(line, &queued));
  EXPECT_EQ(0u, queued) << "the kept byte was forgotten with the line";
  char byte = 0;
  uint32_t n = 0;
  ASSERT_EQ(1, LineRead(line, &byte, 1, &n));
  EXPECT_EQ(0u, n) << "nor is it read";
}

TEST(Win32Line, OperationsOnAClosedHandleFail) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(e);
  ExpectEveryOperationFails(static_cast<LineId>(reinterpret_cast<intptr_t>(e)));
}

}  // namespace
