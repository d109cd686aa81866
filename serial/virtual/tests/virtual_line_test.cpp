// The in-memory line itself: when scripted bytes reach the queue, what it records, its faults and
// the hold of the virtual clock.
#include <gtest/gtest.h>

#include <thread>

#include "serial/virtual/virtual_line.h"

namespace {

class VirtualLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualLineInstall();
    line = VirtualLineCreate();
  }
  void TearDown() override { VirtualLineReset(); }
  std::string ReadAll() {
    uint32_t n = 0;
    LineQueued(line, &n);
    std::string s(n, '\0');
    uint32_t got = 0;
    if (n) LineRead(line, &s[0], n, &got);
    s.resize(got);
    return s;
  }
  LineId line = 0;
};

TEST_F(VirtualLineTest, BytesArriveAtTheirTimePacedAndInOrder) {
  VirtualLineSendAt(line, 20, "abc", 5);  // a at 20, b at 25, c at 30
  VirtualLineSendAt(line, 10, "d");       // begins after c: at once
  struct Step {
    uint32_t pause;
    std::string read;
  } steps[] = {{19, ""}, {1, "a"}, {4, ""}, {1, "b"}, {5, "cd"}, {100, ""}};
  for (const Step& s : steps) {
    LinePause(s.pause);
    EXPECT_EQ(ReadAll(), s.read) << "at " << VirtualNow();
  }
  EXPECT_EQ(VirtualNow(), 130u);
  EXPECT_EQ(VirtualLineUnsent(line), 0u);
}

TEST_F(VirtualLineTest, AfterWriteStartsAtTheDrivesNextWrite) {
  LineWrite(line, "early", 5, nullptr);  // before the step began: does not count
  VirtualLineSendAt(line, 0, "x");
  VirtualLineSendAfterWrite(line, 7, "y");
  LinePause(50);
  EXPECT_EQ(ReadAll(), "x");
  LinePause(50);
  EXPECT_EQ(ReadAll(), "") << "no write yet";
  LineWrite(line, "answer", 6, nullptr);  // at 100
  LinePause(6);
  EXPECT_EQ(ReadAll(), "");
  LinePause(1);
  EXPECT_EQ(ReadAll(), "y");
  std::vector<VirtualWrite> writes = VirtualLineWrites(line);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].timeMs, 100u);
  EXPECT_EQ(writes[1].bytes, "answer");
  EXPECT_EQ(writes[1].baud, 9600u);
  EXPECT_EQ(VirtualLineWritten(line), "earlyanswer");
}

TEST_F(VirtualLineTest, CallsRunAtTheirTimeOnThePausingThread) {
  std::vector<uint64_t> calls;
  VirtualLineCallAt(line, 30, [&] { calls.push_back(VirtualNow()); });
  VirtualLineCallAfterWrite(line, 0, [&] { calls.push_back(VirtualNow()); });
  for (int i = 0; i < 5; ++i) LinePause(10);
  LineWrite(line, "z", 1, nullptr);
  EXPECT_EQ(calls, (std::vector<uint64_t>{30, 50}));
}

TEST_F(VirtualLineTest, FaultsAndRecords) {
  VirtualLineSendAt(line, 0, "abcd");
  VirtualLineFailRead(line, 2);
  char buffer[4];
  uint32_t got = 99;
  EXPECT_EQ(LineRead(line, buffer, 1, &got), 1);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(LineRead(line, buffer, 3, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(LineRead(line, buffer, 3, &got), 1);
  EXPECT_EQ(std::string(buffer, got), "bcd");

  EXPECT_EQ(LineSetBaudRate(line, 0), 0);
  VirtualLineRefuseBaud(line, 31250);
  EXPECT_EQ(LineSetBaudRate(line, 31250), 0);
  LinePause(3);
  EXPECT_EQ(LineSetBaudRate(line, 19200), 1);
  uint32_t baud = 0;
  EXPECT_EQ(LineGetBaudRate(line, &baud), 1);
  EXPECT_EQ(baud, 19200u);
  ASSERT_EQ(VirtualLineBaudChanges(line).size(), 1u);
  EXPECT_EQ(VirtualLineBaudChanges(line)[0].timeMs, 3u);

  EXPECT_EQ(LineEscape(line, LINE_SETDTR), 1);
  VirtualLineFailEscapes(line, true);
  EXPECT_EQ(LineEscape(line, LINE_CLRDTR), 0);
  ASSERT_EQ(VirtualLineEscapes(line).size(), 2u);
  EXPECT_EQ(VirtualLineEscapes(line)[1].code, LINE_CLRDTR);

  // A number that is no line of this backend fails every operation.
  uint32_t n = 5;
  EXPECT_EQ(LineQueued(line + 1000, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(LineWrite(line + 1000, "x", 1, nullptr), 0);
}

// A wait moves the clock to the first byte that reaches the queue, or to its end; calls of any line
// run at their time on the way, and what they script is seen by the same wait.
TEST_F(VirtualLineTest, WaitEndsAtTheFirstByteOrAtItsEnd) {
  LineId other = VirtualLineCreate();
  VirtualLineSendAt(line, 300, "ab", 20);
  VirtualLineCallAt(other, 400, [this] { VirtualLineSendAt(line, 450, "z"); });
  struct Step {
    uint32_t timeoutMs;
    int result;
    uint32_t queued;
    uint64_t nowAfter;
    bool readAfter;
    std::string read;
  } steps[] = {
      {100, 1, 0, 100, false, ""},  // quiet: the whole wait
      {0, 1, 0, 100, false, ""},    // no time: only a look at the queue
      {500, 1, 1, 300, false, ""},  // the first byte, found when it arrives
      {500, 1, 1, 300, true, "a"},  // a byte waits: at once, and the wait took nothing from the queue
      {20, 1, 1, 320, true, "b"},   // a byte exactly at the end of the wait counts
      {200, 1, 1, 450, true, "z"},  // scripted by a call of another line during the wait
      {50, 1, 0, 500, false, ""},
  };
  for (const Step& s : steps) {
    uint32_t queued = 99;
    EXPECT_EQ(LineWait(line, s.timeoutMs, &queued), s.result) << "at " << VirtualNow();
    EXPECT_EQ(queued, s.queued) << "at " << VirtualNow();
    EXPECT_EQ(VirtualNow(), s.nowAfter);
    if (s.readAfter) {
      EXPECT_EQ(ReadAll(), s.read) << "at " << VirtualNow();
    }
  }
  EXPECT_EQ(VirtualLineWaits(line), 7u);
  EXPECT_EQ(VirtualLineQueuePolls(line), 3u) << "only ReadAll's own looks";
  EXPECT_EQ(LineNowMs(), 500u);

  // A wait that does not come to the drive's write: a step behind a write is not due.
  VirtualLineSendAfterWrite(line, 5, "w");
  uint32_t queued = 99;
  EXPECT_EQ(LineWait(line, 1000, &queued), 1);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(VirtualNow(), 1500u);
  LineWrite(line, "x", 1, nullptr);
  EXPECT_EQ(LineWait(line, 1000, &queued), 1);
  EXPECT_EQ(queued, 1u);
  EXPECT_EQ(VirtualNow(), 1505u);
}

TEST_F(VirtualLineTest, WaitFaults) {
  // A refused wait takes no time and says so; the seam then refuses the line at once, without
  // asking the backend again, until the line's number is forgotten.
  VirtualLineRefuseWaits(line, true);
  VirtualLineSendAt(line, 0, "a");
  uint32_t queued = 99;
  EXPECT_EQ(LineWait(line, 100, &queued), LINE_WAIT_REFUSED);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(LineWait(line, 100, &queued), LINE_WAIT_REFUSED);
  EXPECT_EQ(VirtualLineWaits(line), 1u);
  EXPECT_EQ(VirtualNow(), 0u);
  VirtualLineRefuseWaits(line, false);
  EXPECT_EQ(LineWait(line, 100, &queued), LINE_WAIT_REFUSED) << "remembered";
  LineForget(line);
  EXPECT_EQ(LineWait(line, 100, &queued), 1);
  EXPECT_EQ(queued, 1u);
  EXPECT_EQ(VirtualLineWaits(line), 2u);

  // A number that is no line fails, and the wait still takes its time.
  EXPECT_EQ(LineWait(line + 1000, 70, &queued), 0);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(VirtualNow(), 70u);
}

// A hung-up line fails every operation (a wait only at its end), loses what waited and what falls
// due while it is down, and works again, empty, once it is back.
TEST_F(VirtualLineTest, AHungUpLineFailsUntilItIsBack) {
  VirtualLineSendAt(line, 0, "old");
  VirtualLineCallAt(line, 100, [this] { VirtualLineHangUp(line); });
  VirtualLineSendAt(line, 200, "lost");
  VirtualLineCallAt(line, 700, [this] { VirtualLineHangUp(line, false); });
  VirtualLineSendAt(line, 800, "new");
  LinePause(150);
  uint32_t n = 99;
  EXPECT_EQ(LineQueued(line, &n), 0);
  EXPECT_EQ(n, 0u);
  char buf[8];
  EXPECT_EQ(LineRead(line, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(LineWrite(line, "x", 1, &n), 0);
  EXPECT_EQ(LineEscape(line, LINE_SETDTR), 0);
  EXPECT_EQ(LineWait(line, 200, &n), 0);
  EXPECT_EQ(VirtualNow(), 350u) << "the failed wait took its time";
  // A wait that spans the return of the line ends at the first byte after it.
  EXPECT_EQ(LineWait(line, 1000, &n), 1);
  EXPECT_EQ(VirtualNow(), 800u);
  EXPECT_EQ(ReadAll(), "new");
  EXPECT_EQ(VirtualLineWritten(line), "");
  EXPECT_EQ(LineWrite(line, "y", 1, &n), 1);
}

TEST_F(VirtualLineTest, HeldClockStopsAWaitingThread) {
  VirtualLineSendAt(line, 500, "x");
  VirtualClockHold(200);
  uint32_t queued = 0;
  int result = -1;
  std::thread drive([&] { result = LineWait(line, 1000, &queued); });
  ASSERT_TRUE(VirtualClockWaitHeld(20000));
  EXPECT_EQ(VirtualNow(), 0u) << "the wait does not go part of the way";
  VirtualLineSendAt(VirtualLineCreate(), 150, "y");  // another line's byte changes nothing here
  VirtualClockHold(300);
  ASSERT_TRUE(VirtualClockWaitHeld(20000));
  VirtualClockRelease();
  drive.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(queued, 1u);
  EXPECT_EQ(VirtualNow(), 500u);
}

TEST_F(VirtualLineTest, HeldClockStopsAPausingThread) {
  VirtualClockHold(40);
  std::thread drive([] {
    for (int i = 0; i < 10; ++i) LinePause(10);
  });
  ASSERT_TRUE(VirtualClockWaitHeld(20000));
  EXPECT_EQ(VirtualNow(), 40u);
  VirtualClockHold(70);
  ASSERT_TRUE(VirtualClockWaitHeld(20000));
  EXPECT_EQ(VirtualNow(), 70u);
  VirtualClockRelease();
  drive.join();
  EXPECT_EQ(VirtualNow(), 100u);
}

}  // namespace
