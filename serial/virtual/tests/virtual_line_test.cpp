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
