// Waiting for the command that still uses the image: the panel's thread clears diskPresent and
// waits while the worker is in the middle of a data phase. Meant to run under ThreadSanitizer too.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "drive/tests/drive_fixture.h"

using namespace drivetest;

namespace {

const std::string kNewData = Pattern(kSectorDataSize, 77);

std::string SectorData(const DiskImage* image, int sector) {
  return Bytes(image->sectors[sector].data, kSectorDataSize);
}

void Serve(VarnStore store, DriveState* state, const std::string& bytes, int* result) {
  ReceiveBuffer block;
  Fill(&block, bytes);
  uint32_t rest = 0;
  *result = DispatchCommand(store, state, &block, &rest);
}

// W5's 1024 bytes come one per millisecond; the clock is held at 500, while about 400 of them are
// still to come. The wait may return only once the command has stored them and answered again.
TEST_F(DriveTest, WaitReturnsAfterTheCommandInItsDataPhase) {
  DriveState state;
  Insert(&state, kPrepared);
  VirtualLineSendAfterWrite(line, 5, kNewData, 1);
  VirtualClockHold(500);
  int result = -1;
  std::thread command(Serve, store, &state, std::string("W5\r"), &result);
  ASSERT_TRUE(VirtualClockWaitHeld(20000));
  EXPECT_EQ(VirtualLineWritten(line), Result(5)) << "in the data phase";
  EXPECT_GT(VirtualLineUnsent(line), 0u);

  std::atomic<bool> returned{false};
  uint32_t seenModified = 0;
  std::string seenData, seenWritten;
  std::thread panel([&] {
    state.diskPresent = 0;
    DriveWaitUnused(&state);
    returned = true;
    seenModified = state.modified.load();
    seenData = SectorData(image.get(), 5);
    seenWritten = VirtualLineWritten(line);
  });
  // Time for a wait that does not wait to come back; the command cannot go on meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned.load()) << "the wait returned while the command was still receiving";
  VirtualClockRelease();
  panel.join();
  command.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seenModified, 1u);
  EXPECT_EQ(seenData, kNewData);
  EXPECT_EQ(seenWritten, Result(5) + Result(5));
}

TEST_F(DriveTest, CommandAfterTheDiskWentLeavesTheImageAlone) {
  DriveState state;
  Insert(&state, kPrepared);
  state.diskPresent = 0;
  DriveWaitUnused(&state);  // nothing runs: returns at once
  VirtualLineSendAfterWrite(line, 5, kNewData);
  int result = -1;
  Serve(store, &state, "W5\r", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(VirtualLineWritten(line), "D1FF0000");
  EXPECT_EQ(SectorData(image.get(), 5), Data(5));
  EXPECT_EQ(state.modified.load(), 0u);
}

// Eject at random moments around a write command: once the wait has returned, the command has
// either finished (its data stored, modified set, both answers sent) or never touched the image,
// and nothing changes the image afterwards.
TEST_F(DriveTest, EjectRacingAWriteNeverSeesHalfACommand) {
  std::mt19937 random(20261218);
  int finished = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    DriveState state;
    Insert(&state, kPrepared);
    VirtualLineSendAfterWrite(line, 5, kNewData);
    int result = -1;
    std::thread command(Serve, store, &state, std::string("W5\r"), &result);
    for (uint32_t spin = random() % 400; spin > 0; --spin) std::this_thread::yield();
    state.diskPresent = 0;
    DriveWaitUnused(&state);
    uint32_t modified = state.modified.load();
    std::string data = SectorData(image.get(), 5);
    std::string written = VirtualLineWritten(line);
    command.join();
    if (modified == 1) {
      ++finished;
      ASSERT_EQ(data, kNewData) << round;
      ASSERT_EQ(written, Result(5) + Result(5)) << round;
    } else {
      ++refused;
      ASSERT_EQ(data, Data(5)) << round;
    }
    ASSERT_EQ(SectorData(image.get(), 5), data) << round << ": changed after the wait returned";
    ASSERT_EQ(state.modified.load(), modified) << round;
  }
  std::printf("eject after the write: %d, before it: %d\n", finished, refused);
}

}  // namespace
