// The worker: its start and stop rules, the modem lines, the status line, and serving through the
// panel's drive, on the in-memory line (on the test's thread, and once on a thread of its own).
#include <cstring>
#include <functional>
#include <thread>

#include "drive/service_loop.h"
#include "drive/texts.h"
#include "drive/tests/drive_fixture.h"

using namespace drivetest;

namespace {

class WorkerTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    powerOn = 0;
    panelDrive.image = nullptr;
    panelDrive.diskPresent = 0;
    panelDrive.modified = 0;
  }
  void TearDown() override {
    powerOn = 0;
    panelDrive.image = nullptr;
    panelDrive.diskPresent = 0;
    DriveTest::TearDown();
  }
  std::vector<std::string> StatusTexts() {
    std::vector<std::string> texts;
    for (const TimedText& t : StatusChanges()) texts.push_back(t.text);
    return texts;
  }
  std::vector<std::string> Answers() {
    std::vector<std::string> texts;
    for (const TimedText& t : Writes()) texts.push_back(t.text);
    return texts;
  }
  std::vector<Timed> Escapes() {
    std::vector<Timed> e;
    for (const VirtualEscape& x : VirtualLineEscapes(line)) e.push_back({x.timeMs, x.code});
    return e;
  }
  static void PowerOff() { powerOn = 0; }
  static void PowerOn() { powerOn = 1; }
};

std::string Stopped() {
  char text[64];
  LoadText(TEXT_STOPPED, text, sizeof text);
  return text;
}

TEST_F(WorkerTest, GivesUpWhenPowerNeverComes) {
  varnSetString(store, "_Status", "before");
  Insert(&panelDrive, kPrepared);
  VirtualLineSendAt(line, 0, "D\r");
  EXPECT_EQ(DriveWorker(store), 1u);
  EXPECT_EQ(VirtualNow(), 1000u) << "100 pauses of 10 ms";
  EXPECT_EQ(Escapes(), (std::vector<Timed>{{0, 5}, {0, 3}, {1000, 6}, {1000, 4}}));
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"before"}) << "_Status untouched";
  EXPECT_EQ(VirtualLineQueuePolls(line), 0u) << "nothing is read";
  EXPECT_EQ(VirtualLineWaits(line), 0u) << "nothing is read";
  EXPECT_EQ(VirtualLineWritten(line), "");
}

TEST_F(WorkerTest, ServesOncePowerComesAndStopsWhenItGoes) {
  for (bool escapesFail : {false, true}) {
    SCOPED_TRACE(escapesFail ? "escapes fail" : "escapes work");
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    VirtualLineFailEscapes(line, escapesFail);
    size_t statusBefore = StatusChanges().size();
    VirtualLineCallAt(line, 250, PowerOn);
    VirtualLineSendAt(line, 400, "D\r");
    VirtualLineCallAfterWrite(line, 0, PowerOff);
    EXPECT_EQ(DriveWorker(store), 1u);
    // Served from 250: the block, taken when it arrives at 400, ends at 450.
    EXPECT_EQ(Writes(), (std::vector<TimedText>{{450, "00800000"}}));
    std::vector<TimedText> status = StatusChanges();
    ASSERT_EQ(status.size(), statusBefore + 1);
    EXPECT_EQ(status.back(), (TimedText{450, "Checking for a disk (D)"}));
    EXPECT_EQ(Escapes(), (std::vector<Timed>{{0, 5}, {0, 3}, {450, 6}, {450, 4}}));
    EXPECT_EQ(StatusNow(), "Checking for a disk (D)") << "stopping writes no status text";
  }
}

TEST_F(WorkerTest, BlockAfterPowerOffIsShownThenStoppedAndNotServed) {
  Insert(&panelDrive, kPrepared);
  powerOn = 1;
  VirtualLineSendAt(line, 100, "R5\r");
  VirtualLineCallAt(line, 120, PowerOff);
  EXPECT_EQ(DriveWorker(store), 1u);
  EXPECT_EQ(StatusChanges(), (std::vector<TimedText>{{150, "Reading sector 5 (R5)"}, {150, Stopped()}}));
  EXPECT_EQ(VirtualLineWritten(line), "");
  EXPECT_TRUE(AccessChanges().empty());
  EXPECT_EQ(Escapes(), (std::vector<Timed>{{0, 5}, {0, 3}, {150, 6}, {150, 4}}));
}

// Each block is shown in words (or as it came, when it is no command) and served with the panel's
// drive as it is at that moment; a refusal follows in words; the status line keeps the last of these
// while the line is quiet, until the waiting words two seconds after the last block.
TEST_F(WorkerTest, ServesBlockAfterBlock) {
  powerOn = 1;
  VirtualLineSendAt(line, 0, "D\r");
  VirtualLineCallAfterWrite(line, 0, [this] { Insert(&panelDrive, kPrepared); });
  VirtualLineSendAt(line, 300, "D\r");
  VirtualLineSendAt(line, 600, "R7\r");
  VirtualLineSendAfterWrite(line, 5, "\x01");
  VirtualLineSendAt(line, 2000, "W9\rjunk");
  VirtualLineSendAfterWrite(line, 5, Pattern(1024, 4));
  VirtualLineSendAt(line, 4000, std::string(300, 'x'));
  VirtualLineSendAt(line, 5000, std::string("AB\0CD\r", 6));
  VirtualLineCallAt(line, 9000, PowerOff);
  EXPECT_EQ(DriveWorker(store), 1u);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Checking for a disk (D)", "Checking for a disk (D)",
                                                     "Reading sector 7 (R7)", "Writing sector 9 (W9)",
                                                     std::string(255, 'x'), "AB", "Not a sector number (AB)",
                                                     "Waiting for the knitting machine"}));
  EXPECT_EQ(Answers(), (std::vector<std::string>{"00800000", "00000000", Result(7), Data(7), Result(9), Result(9),
                                                 "C1000000", "21FF0400"}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image->sectors[9].data), kSectorDataSize), Pattern(1024, 4));
  EXPECT_EQ(panelDrive.modified.load(), 1u);
  // The last block, sent at 5000, ends at 5050; its refusal is shown then, and the two quiet reads
  // after it end at 7050, when the waiting words come; nothing else rewrites the status while quiet.
  std::vector<TimedText> status = StatusChanges();
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[status.size() - 2], (TimedText{5050, "Not a sector number (AB)"}));
  EXPECT_EQ(status.back(), (TimedText{7050, "Waiting for the knitting machine"}));
  EXPECT_EQ(StatusNow(), "Waiting for the knitting machine");
  // Quiet reads of 1000 ms begin at 5050, 6050, ...: the cleared powerOn is seen when the one that
  // was running at 9000 ends.
  EXPECT_EQ(VirtualLineEscapes(line).back().timeMs, 9050u);
}

// About two seconds without a block, from the start of serving or from the last command, show the
// waiting words, once; the next block's words replace them.
TEST_F(WorkerTest, WaitingWordsAfterTwoQuietSeconds) {
  Insert(&panelDrive, kPrepared);
  powerOn = 1;
  VirtualLineSendAt(line, 3000, "D\r");
  VirtualLineSendAt(line, 5500, "R5\r");
  VirtualLineSendAfterWrite(line, 5, "\x01");
  VirtualLineCallAt(line, 9800, PowerOff);
  EXPECT_EQ(DriveWorker(store), 1u);
  const std::string waiting = "Waiting for the knitting machine";
  // Quiet reads of 1000 ms end at 1000 and 2000; D ends at 3050, then quiet reads to 4050 and 5050;
  // R5 comes within the read that began at 5050 and its transfer ends after the data is sent; two
  // quiet reads after that.
  std::vector<TimedText> status = StatusChanges();
  ASSERT_EQ(status.size(), 5u);
  EXPECT_EQ(status[0], (TimedText{2000, waiting}));
  EXPECT_EQ(status[1], (TimedText{3050, "Checking for a disk (D)"}));
  EXPECT_EQ(status[2], (TimedText{5050, waiting}));
  EXPECT_EQ(status[3], (TimedText{5550, "Reading sector 5 (R5)"}));
  EXPECT_EQ(status[4].text, waiting);
  EXPECT_GE(status[4].timeMs, Writes().back().timeMs + 1900);
  EXPECT_LE(status[4].timeMs, Writes().back().timeMs + 2100);
}

// What follows the CR of a Z is served at once as the next block, without a read in between.
TEST_F(WorkerTest, SkipLineRestIsServedAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, std::string>> blocks;
    std::vector<TimedText> status;
    std::vector<TimedText> writes;
    uint64_t powerOffAt;
  } cases[] = {
      {"three commands in one block", {{0, "Zfoo\rZbar\rD\r"}},
       {{50, "Skipping a line (Zfoo)"}, {50, "Skipping a line (Zbar)"}, {50, "Checking for a disk (D)"}},
       {{50, "00800000"}}, 600},
      {"Z answers at its last CR", {{0, "Zfoo\rZbar\r"}},
       {{50, "Skipping a line (Zfoo)"}, {50, "Skipping a line (Zbar)"}}, {{50, "C1000000"}}, 600},
      {"the CR in the next read", {{0, "Zfoo"}, {200, "\rM\r"}},
       {{50, "Skipping a line (Zfoo)"}, {250, "Checking the connection (M)"}}, {{250, "00000000"}}, 600},
      // The rest is a received block like any other: after power off it is shown and not served.
      {"power goes during the next read", {{0, "Zfoo"}, {200, "\rD\r"}},
       {{50, "Skipping a line (Zfoo)"}, {250, "Checking for a disk (D)"}, {250, Stopped()}}, {}, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    size_t before = StatusChanges().size();
    powerOn = 1;
    for (const auto& b : c.blocks) VirtualLineSendAt(line, b.first, b.second);
    VirtualLineCallAt(line, c.powerOffAt, PowerOff);
    DriveWorker(store);
    std::vector<TimedText> status = StatusChanges();
    EXPECT_EQ(std::vector<TimedText>(status.begin() + before, status.end()), c.status);
    EXPECT_EQ(Writes(), c.writes);
  }
}

// A burst longer than the receive buffer is one block of its first 2048 bytes; the rest of the
// burst is dropped and counted, so that a command hidden in its tail is never served.
TEST_F(WorkerTest, TheTailOfAnOverlongBurstIsNeverServed) {
  Insert(&panelDrive, kPrepared);
  std::unique_ptr<DiskImage> before(new DiskImage);
  std::memcpy(before.get(), image.get(), sizeof(DiskImage));
  panelDrive.droppedBytes = 0;
  powerOn = 1;
  VirtualLineSendAt(line, 0, "W5\r" + std::string(2048, 'j') + "F5\r");
  VirtualLineCallAt(line, 3000, PowerOff);
  DriveWorker(store);
  // W5 is answered once; its data phase gets nothing and ends the command.
  EXPECT_EQ(Writes(), (std::vector<TimedText>{{60, Result(5)}}));
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Writing sector 5 (W5)", "Transfer broken off (W5)",
                                                     "Waiting for the knitting machine"}));
  EXPECT_EQ(std::memcmp(image.get(), before.get(), sizeof(DiskImage)), 0) << "the disk was not reformatted";
  EXPECT_EQ(panelDrive.modified.load(), 0u);
  EXPECT_EQ(panelDrive.droppedBytes.load(), 6u);
}

// Under a continuous flood the worker still comes round to powerOn: the block fills at 2047 ms, the
// rest of the burst is dropped for the first-byte wait, and the block is then shown and not served.
TEST_F(WorkerTest, AFloodStillLetsThePowerGo) {
  Insert(&panelDrive, kPrepared);
  panelDrive.droppedBytes = 0;
  powerOn = 1;
  VirtualLineSendAt(line, 0, std::string(20000, 'x'), 1);
  // On a line of its own, since a line's script runs its steps one after the other.
  VirtualLineCallAt(VirtualLineCreate(), 2500, PowerOff);
  DriveWorker(store);
  EXPECT_EQ(StatusChanges(), (std::vector<TimedText>{{3047, std::string(255, 'x')}, {3047, Stopped()}}));
  EXPECT_EQ(VirtualLineWritten(line), "");
  EXPECT_EQ(panelDrive.droppedBytes.load(), 1000u);
  EXPECT_EQ(VirtualLineEscapes(line).back().timeMs, 3047u);
}

TEST_F(WorkerTest, StatusText) {
  struct Case {
    std::string block;
    std::string shown;
  } cases[] = {
      {"W5\r", "W5"},
      {"ABC", "ABC"},
      {"W5\rjunk\r", "W5"},
      {std::string("AB\0CD\r", 6), "AB"},
      {"\rabc", ""},
      {std::string(1, '\0') + "x", ""},
      {"\xE9t\xE9\r", "\xE9t\xE9"},
      {std::string(254, 'x') + "\r", std::string(254, 'x')},
      {std::string(255, 'x'), std::string(255, 'x')},
      {std::string(256, 'x'), std::string(255, 'x')},
      {std::string(300, 'y') + "\r", std::string(255, 'y')},
      {std::string(kBlockCapacity, 'z'), std::string(255, 'z')},
  };
  for (const Case& c : cases) {
    ReceiveBuffer block;
    block.count = static_cast<uint32_t>(c.block.size());
    std::memcpy(block.bytes, c.block.data(), c.block.size());
    block.bytes[block.count] = 'T';  // step R terminates the block itself
    ShowReceivedBlock(store, &block);
    EXPECT_EQ(StatusNow(), c.shown) << c.block.size() << " bytes";
    EXPECT_EQ(block.bytes[block.count], 0);
    EXPECT_EQ(Bytes(block.bytes, block.count), c.block) << "the block itself is left whole";
  }
}

// The power switch's side runs on the test's thread: it sets powerOn while the worker waits for
// it, and clears it once the worker has answered.
TEST_F(WorkerTest, PowerSwitchOnAnotherThread) {
  VirtualClockHold(200);
  uint32_t result = 0;
  std::thread worker([&] { result = DriveWorker(store); });
  ASSERT_TRUE(VirtualClockWaitHeld(20000));
  EXPECT_EQ(VirtualNow(), 200u);
  powerOn = 1;
  VirtualLineSendAt(line, 300, "D\r");
  VirtualClockRelease();
  ASSERT_TRUE(VirtualLineWaitWritten(line, 8, 20000));
  powerOn = 0;
  worker.join();
  EXPECT_EQ(result, 1u);
  // powerOn is seen after the pause that ends at 210; the block, sent at 300, ends at 350.
  EXPECT_EQ(Writes(), (std::vector<TimedText>{{350, "00800000"}}));
  std::vector<Timed> escapes = Escapes();
  ASSERT_EQ(escapes.size(), 4u);
  EXPECT_EQ(escapes[0], (Timed{0, 5}));
  EXPECT_EQ(escapes[1], (Timed{0, 3}));
  EXPECT_EQ(escapes[2].value, 6);
  EXPECT_EQ(escapes[3].value, 4);
  EXPECT_GE(escapes[2].timeMs, 350u);
  // The block is shown when it has come; the worker may have seen two quiet reads (and shown the
  // waiting words) before it saw powerOn cleared.
  std::vector<TimedText> status = StatusChanges();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0], (TimedText{350, "Checking for a disk (D)"}));
  for (size_t i = 1; i < status.size(); ++i) EXPECT_EQ(status[i].text, "Waiting for the knitting machine");
}

// A pulled cable: the line's calls fail turn after turn while powerOn stays 1. The worker ends on
// its own with DRIVE_WORKER_LINE_LOST once three turns in a row failed (each failing turn takes its
// whole first-byte wait), drops the modem lines and leaves _Status to the front end. A failure
// that comes and goes, a quiet line and a cleared powerOn end nothing that way.
TEST_F(WorkerTest, APulledCableEndsTheWorkerAfterThreeFailedTurns) {
  struct Case {
    const char* name;
    std::function<void(LineId)> script;
    uint32_t result;
    uint64_t endedAt;  // when the modem lines were dropped
    std::vector<TimedText> writes;
  };
  auto hangUpAt = [](LineId l, uint64_t at) { VirtualLineCallAt(l, at, [l] { VirtualLineHangUp(l); }); };
  auto backAt = [](LineId l, uint64_t at) { VirtualLineCallAt(l, at, [l] { VirtualLineHangUp(l, false); }); };
  // On a line of its own, so that it does not wait for the steps of the served line.
  auto powerOffAt = [](uint64_t at) { VirtualLineCallAt(VirtualLineCreate(), at, PowerOff); };
  const Case cases[] = {
      // Turns that fail end at 1150, 2150 and 3150.
      {"pulled while quiet",
       [&](LineId l) {
         VirtualLineSendAt(l, 100, "D\r");
         hangUpAt(l, 500);
         powerOffAt(20000);
       },
       DRIVE_WORKER_LINE_LOST, 3150, {{150, "00000000"}}},
      {"pulled on a line that cannot wait (polled)",
       [&](LineId l) {
         VirtualLineRefuseWaits(l, true);
         VirtualLineSendAt(l, 100, "D\r");
         hangUpAt(l, 500);
         powerOffAt(20000);
       },
       DRIVE_WORKER_LINE_LOST, 3150, {{150, "00000000"}}},
      // Half the data came (at 165) before the pull: the phase ends short at 215 and changes
      // nothing; the failing turns end at 1215, 2215 and 3215.
      {"pulled during the data phase of a write",
       [&](LineId l) {
         VirtualLineSendAt(l, 100, "W5\r");
         VirtualLineSendAfterWrite(l, 5, "only half of the data");
         hangUpAt(l, 300);
         powerOffAt(20000);
       },
       DRIVE_WORKER_LINE_LOST, 3215, {{160, Result(5)}}},
      {"pulled for 1.5 s, then back: serving goes on",
       [&](LineId l) {
         VirtualLineSendAt(l, 100, "D\r");
         hangUpAt(l, 500);
         backAt(l, 2000);
         VirtualLineSendAt(l, 2500, "D\r");
         powerOffAt(4000);
       },
       DRIVE_WORKER_STOPPED, 4550, {{150, "00000000"}, {2550, "00000000"}}},
      {"one failed read",
       [&](LineId l) {
         VirtualLineFailRead(l, 1);
         VirtualLineSendAt(l, 100, "D\r");
         VirtualLineSendAt(l, 1000, "D\r");
         powerOffAt(3000);
       },
       DRIVE_WORKER_STOPPED, 3050, {{150, "00000000"}, {1050, "00000000"}}},
      {"quiet for ten seconds", [&](LineId) { powerOffAt(10000); }, DRIVE_WORKER_STOPPED, 10000, {}},
      // The third failing turn ends at 3150, after powerOn was cleared: a stop, not a lost line.
      {"switched off before the pull was noticed",
       [&](LineId l) {
         VirtualLineSendAt(l, 100, "D\r");
         hangUpAt(l, 500);
         powerOffAt(2500);
       },
       DRIVE_WORKER_STOPPED, 3150, {{150, "00000000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    Insert(&panelDrive, kPrepared);
    std::unique_ptr<DiskImage> before(new DiskImage);
    std::memcpy(before.get(), image.get(), sizeof(DiskImage));
    c.script(line);
    powerOn = 1;
    const size_t statusBefore = StatusChanges().size();
    EXPECT_EQ(DriveWorker(store), c.result);
    EXPECT_EQ(Writes(), c.writes);
    std::vector<Timed> escapes = Escapes();
    ASSERT_EQ(escapes.size(), 4u);
    EXPECT_EQ(escapes[2], (Timed{c.endedAt, LINE_CLRDTR}));
    EXPECT_EQ(escapes[3], (Timed{c.endedAt, LINE_CLRRTS}));
    // Only received blocks were shown, besides the waiting words of a quiet line and the words of
    // a transfer broken off: neither a lost line nor a stop writes a text of its own.
    std::vector<TimedText> status = StatusChanges();
    char waiting[64], brokenOff[64];
    LoadText(TEXT_WAITING, waiting, sizeof waiting);
    LoadText(TEXT_BROKEN_OFF, brokenOff, sizeof brokenOff);
    const std::string brokenOffWords(brokenOff, std::strcspn(brokenOff, "%"));
    size_t shownBlocks = 0;
    for (size_t i = statusBefore; i < status.size(); ++i) {
      EXPECT_NE(status[i].text, Stopped()) << i;
      if (status[i].text != waiting && status[i].text.rfind(brokenOffWords, 0) != 0) ++shownBlocks;
    }
    EXPECT_EQ(shownBlocks, c.writes.size()) << "each block here gets one answer";
    EXPECT_EQ(std::memcmp(image.get(), before.get(), sizeof(DiskImage)), 0) << "half a data phase changes nothing";
    powerOn = 0;
  }
}

TEST(BuiltinTexts, ServingAndStopped) {
  char text[64];
  EXPECT_GT(LoadText(TEXT_SERVING, text, sizeof text), 0);
  EXPECT_GT(LoadText(TEXT_STOPPED, text, sizeof text), 0);
  char small[5];
  EXPECT_EQ(LoadText(TEXT_STOPPED, small, sizeof small), 4);
  EXPECT_EQ(std::strlen(small), 4u);
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(LoadText(9999, text, sizeof text), 0);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
