// A COM port whose pseudo-terminal hangs up (a cable pulled from the PC, under Wine): tools/ptyhost
// echoes until it receives HANGUP and CR, then closes its master for good. The line's queued count,
// wait and read then fail, and the drive's worker ends with DRIVE_WORKER_LINE_LOST. The ports come
// from TAVRIN_TEST_COM (the line's calls) and TAVRIN_TEST_COM_WORKER (the worker).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "drive/service_loop.h"
#include "serial/line.h"
#include "serial/tests/line_checks.h"
#include "serial/tests/win32_test_util.h"

namespace {

LineId OpenPort(const char* variable, HANDLE* port) {
  const char* com = std::getenv(variable);
  EXPECT_NE(nullptr, com) << variable << " names the port";
  *port = INVALID_HANDLE_VALUE;
  if (!com) return 0;
  std::string why;
  *port = OpenPortAsTheDriveSetsItUp(com, &why);
  EXPECT_NE(INVALID_HANDLE_VALUE, *port) << why;
  return static_cast<LineId>(reinterpret_cast<intptr_t>(*port));
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(HungUpPort, TheQueuedCountTheWaitAndTheReadFail) {
  HANDLE port = INVALID_HANDLE_VALUE;
  const LineId line = OpenPort("TAVRIN_TEST_COM", &port);
  ASSERT_NE(INVALID_HANDLE_VALUE, port);
  // Alive: the echo comes back.
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, "ab", 2, &written));
  ASSERT_EQ(2u, WaitQueued(line, 2));
  uint8_t buf[16];
  uint32_t n = 0;
  ASSERT_EQ(1, LineRead(line, buf, sizeof buf, &n));
  EXPECT_EQ(2u, n);

  ASSERT_EQ(1, LineWrite(line, "HANGUP\r", 7, &written));
  const auto pulled = std::chrono::steady_clock::now();
  uint32_t queued = 0;
  int result = 1;
  for (int i = 0; i < 1000 && result == 1; ++i) {
    result = LineQueued(line, &queued);
    if (result == 1) Sleep(10);
  }
  ASSERT_EQ(0, result) << "the queued count of a hung-up port still answers after 10 s";
  std::printf("the queued count failed %.3f s after the far end was asked to hang up\n",
              Seconds(std::chrono::steady_clock::now() - pulled));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(0, LineQueued(line, &queued));
    EXPECT_EQ(0u, queued);
    const uint64_t start = LineNowMs();
    EXPECT_EQ(0, LineWait(line, 200, &queued));
    EXPECT_GE(LineNowMs() - start, 190u) << "a failed wait takes its time";
    EXPECT_EQ(0, LineRead(line, buf, sizeof buf, &n));
    EXPECT_EQ(0u, n);
  }
  CloseHandle(port);
  LineForget(line);
}

TEST(HungUpPort, TheWorkerEndsWithTheLineLost) {
  HANDLE port = INVALID_HANDLE_VALUE;
  const LineId line = OpenPort("TAVRIN_TEST_COM_WORKER", &port);
  ASSERT_NE(INVALID_HANDLE_VALUE, port);
  VarnStore store = varnOpen("hangup-test");
  varnSetNumeric(store, "hCom1", line);
  powerOn = 0;
  auto worker = std::async(std::launch::async, [store] { return DriveWorker(store); });
  powerOn = 1;
  Sleep(1500);  // a quiet line for a turn or two: nothing is lost
  ASSERT_EQ(std::future_status::timeout, worker.wait_for(std::chrono::seconds(0)));
  uint32_t written = 0;
  ASSERT_EQ(1, LineWrite(line, "HANGUP\r", 7, &written));
  const auto pulled = std::chrono::steady_clock::now();
  // Only a bound against a worker that never ends; the figure is printed.
  ASSERT_EQ(std::future_status::ready, worker.wait_for(std::chrono::seconds(60)));
  std::printf("the worker ended %.3f s after the far end was asked to hang up\n",
              Seconds(std::chrono::steady_clock::now() - pulled));
  EXPECT_EQ(static_cast<uint32_t>(DRIVE_WORKER_LINE_LOST), worker.get());
  powerOn = 0;
  CloseHandle(port);
  LineForget(line);
  varnClose(store);
}

}  // namespace
