// The recovery copier: the copy keeps up with the machine's writes within a second of virtual time,
// on a quiet line and under writes without a pause; a copy is never torn while the worker writes
// on its thread; failed writes are told, tried again and never touch the image; the disk going out
// ends the copy.
#include <atomic>
#include <map>
#include <thread>

#include "drive/recovery/recovery_copy.h"
#include "drive/service_loop.h"
#include "drive/tests/drive_fixture.h"

using namespace drivetest;

namespace {

// A target that keeps every image written, with the time of the write.
struct Recorder {
  struct Copy {
    uint64_t timeMs;
    std::string image;
  };
  std::mutex mutex;
  std::vector<Copy> copies;
  int failNext = 0;  // writes that fail before the next one works
  std::vector<std::pair<int, std::string>> reports;
  int discards = 0;
  uint64_t (*clock)() = VirtualNow;
  // Checked on every write (the writing thread): what a record of it must be.
  std::function<void(const DiskImage*)> check;

  static int Write(void* context, const DiskImage* image, std::string* why) {
    Recorder* r = static_cast<Recorder*>(context);
    if (r->check) r->check(image);
    std::lock_guard<std::mutex> lock(r->mutex);
    if (r->failNext > 0) {
      --r->failNext;
      *why = "the disk is full";
      return 0;
    }
    r->copies.push_back({r->clock(), Bytes(image, kImageSize)});
    return 1;
  }
  static void Discard(void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    std::lock_guard<std::mutex> lock(r->mutex);
    ++r->discards;
  }
  static void Report(void* context, int ok, const std::string& why) {
    Recorder* r = static_cast<Recorder*>(context);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->reports.push_back({ok, why});
  }
  RecoveryTarget Target() { return RecoveryTarget{this, Write, Discard, Report}; }
};

std::string SectorText(int n) { return std::to_string(n); }  // "W12": sector 12 (decimal digits)

class RecoveryCopyTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    powerOn = 0;
    Insert(&panelDrive, kPrepared);
  }
  void TearDown() override {
    powerOn = 0;
    panelDrive.image = nullptr;
    panelDrive.diskPresent = 0;
    panelDrive.modified = 0;
    DriveTest::TearDown();
  }
  // The machine writes `data` into sector n: the command, the data once the drive answered, and
  // the drive's second answer acknowledges it.
  // `at` 0: as soon as the drive answered what came before (after `delayMs`).
  void ScriptWrite(int n, const std::string& data, uint64_t at, uint32_t paceMs, uint32_t delayMs = 0) {
    if (at == 0) {
      VirtualLineSendAfterWrite(line, delayMs, "W" + SectorText(n) + "\r", paceMs);
    } else {
      VirtualLineSendAt(line, at, "W" + SectorText(n) + "\r", paceMs);
    }
    VirtualLineSendAfterWrite(line, 2, data, paceMs);
  }
};

std::string Version(int sector, int round) { return Pattern(kSectorDataSize, sector * 7 + round * 131 + 1); }

// Acknowledgements of writes: the drive's second answer of each W, in order.
std::vector<uint64_t> AckTimes(const std::vector<VirtualWrite>& writes) {
  std::vector<uint64_t> acks;
  for (size_t i = 1; i < writes.size(); i += 2) acks.push_back(writes[i].timeMs);
  return acks;
}

TEST_F(RecoveryCopyTest, EveryAcknowledgedWriteIsInTheCopyWithinASecond) {
  Recorder recorder;
  RecoveryCopier* copier = RecoveryCopierStart(&panelDrive, recorder.Target(), RECOVERY_POLLED);
  ASSERT_NE(copier, nullptr);
  // The copier's steps every 20 ms of virtual time, on a line of their own that the drive's waits
  // step through.
  LineId clockLine = VirtualLineCreate();
  for (uint64_t t = 0; t < 400000; t += 20)
    VirtualLineCallAt(clockLine, t, [copier] { RecoveryCopierPoll(copier, VirtualNow()); });

  // Five sectors on a line with quiet seconds between them, then the whole disk without a pause,
  // paced like the real line (about a millisecond a byte), then one last sector after a pause.
  struct Written {
    int sector;
    std::string data;
  };
  std::vector<Written> written;
  uint64_t at = 100;
  for (int n = 0; n < 5; ++n, at += 5000) {
    written.push_back({n, Version(n, 0)});
    ScriptWrite(n, written.back().data, at, 1);
  }
  for (int n = 0; n < static_cast<int>(kSectorCount); ++n) {
    written.push_back({n, Version(n, 1)});
    ScriptWrite(n, written.back().data, 0, 1);
  }
  // And once more as fast as the line goes: many writes within one interval.
  for (int n = 0; n < static_cast<int>(kSectorCount); ++n) {
    written.push_back({n, Version(n, 2)});
    ScriptWrite(n, written.back().data, 0, 0);
  }
  written.push_back({42, Version(42, 3)});
  ScriptWrite(42, written.back().data, 0, 0, 4000);
  VirtualLineCallAfterWrite(line, 3000, [] { powerOn = 0; });

  powerOn = 1;
  DriveWorker(store);
  RecoveryCopierPoll(copier, VirtualNow() + 1000);

  std::vector<uint64_t> acks = AckTimes(VirtualLineWrites(line));
  ASSERT_EQ(acks.size(), written.size());
  uint64_t worst = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    const Written& w = written[i];
    // The first copy after the acknowledgement that holds this write or a later one of the sector.
    bool found = false;
    for (const Recorder::Copy& c : recorder.copies) {
      if (c.timeMs < acks[i]) continue;
      const std::string data = c.image.substr(1052 * w.sector + 28, kSectorDataSize);
      bool thisOrLater = false;
      for (size_t j = i; j < written.size(); ++j)
        if (written[j].sector == w.sector && written[j].data == data) thisOrLater = true;
      if (!thisOrLater) continue;
      worst = std::max(worst, c.timeMs - acks[i]);
      EXPECT_LE(c.timeMs - acks[i], 1000u) << "write " << i << " of sector " << w.sector;
      found = true;
      break;
    }
    EXPECT_TRUE(found) << "write " << i << " of sector " << w.sector << " never reached the copy";
  }
  // At most one write per interval: the paced writes take longer than one each, the fast ones
  // share theirs.
  EXPECT_LE(recorder.copies.size(), VirtualNow() / RECOVERY_INTERVAL_MS + 2);
  EXPECT_LT(recorder.copies.size(), written.size() - 40);
  EXPECT_EQ(recorder.copies.back().image, Bytes(image.get(), kImageSize)) << "the last copy is the disk";
  std::printf("copies: %zu for %zu writes, worst delay %llu ms of virtual time\n", recorder.copies.size(),
              written.size(), static_cast<unsigned long long>(worst));
  RecoveryCopierStop(copier);
}

TEST_F(RecoveryCopyTest, ACopyIsNeverTornWhileTheWorkerWritesOnItsThread) {
  // Every record a copy holds is one the machine wrote whole: the prepared one or a later version.
  std::map<int, std::vector<std::string>> versions;
  for (int n = 0; n < static_cast<int>(kSectorCount); ++n) versions[n].push_back(Data(n));
  const int kRounds = 4;
  for (int round = 0; round < kRounds; ++round)
    for (int n = 0; n < static_cast<int>(kSectorCount); ++n) versions[n].push_back(Version(n, round));
  std::atomic<int> torn{0};
  Recorder recorder;
  recorder.clock = [] { return uint64_t{0}; };
  recorder.check = [&](const DiskImage* copy) {
    for (int n = 0; n < static_cast<int>(kSectorCount); ++n) {
      const std::string data = Bytes(copy->sectors[n].data, kSectorDataSize);
      const auto& known = versions.at(n);
      if (std::find(known.begin(), known.end(), data) == known.end()) ++torn;
    }
  };
  // No interval: the copier writes as often as it can, to race the worker as hard as it can.
  RecoveryCopier* copier = RecoveryCopierStart(&panelDrive, recorder.Target(), RECOVERY_THREADED, 0, 0);
  ASSERT_NE(copier, nullptr);
  for (int round = 0; round < kRounds; ++round)
    for (int n = 0; n < static_cast<int>(kSectorCount); ++n) ScriptWrite(n, Version(n, round), round + n == 0 ? 10 : 0, 0);
  VirtualLineCallAfterWrite(line, 0, [] { powerOn = 0; });
  powerOn = 1;
  std::thread worker([this] { DriveWorker(store); });
  worker.join();
  ASSERT_EQ(RecoveryCopierFlush(copier), 1);
  RecoveryCopierCounts counts = RecoveryCopierCountsOf(copier);
  RecoveryCopierStop(copier);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(counts.snapshots, static_cast<uint64_t>(kRounds * kSectorCount));
  EXPECT_GE(counts.writes, 1u);
  EXPECT_EQ(counts.lastWritten, panelDrive.changeCount.load());
  ASSERT_FALSE(recorder.copies.empty());
  EXPECT_EQ(recorder.copies.back().image, Bytes(image.get(), kImageSize));
}

TEST_F(RecoveryCopyTest, FailedWritesAreToldAndTriedAgainWithoutTouchingTheImage) {
  Recorder recorder;
  recorder.failNext = 3;
  RecoveryCopier* copier = RecoveryCopierStart(&panelDrive, recorder.Target(), RECOVERY_POLLED, 400, 1000);
  ASSERT_NE(copier, nullptr);
  ScriptWrite(7, Version(7, 0), 10, 0);
  VirtualLineCallAfterWrite(line, 0, [] { powerOn = 0; });
  powerOn = 1;
  DriveWorker(store);
  const std::string disk = Bytes(image.get(), kImageSize);

  struct Step {
    uint64_t nowMs;
    int written;        // the poll's result
    size_t copies;      // copies made so far
    size_t reports;     // reports so far
  };
  const Step steps[] = {
      {10000, 0, 0, 1},  // fails: told once
      {10500, 0, 0, 1},  // not yet due again
      {11000, 0, 0, 1},  // fails again: not told again
      {12000, 0, 0, 1},  // fails a third time
      {12999, 0, 0, 1},
      {13000, 1, 1, 2},  // works: told that it works again
      {20000, 0, 1, 2},  // nothing waits
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.nowMs);
    EXPECT_EQ(RecoveryCopierPoll(copier, s.nowMs), s.written);
    EXPECT_EQ(recorder.copies.size(), s.copies);
    EXPECT_EQ(recorder.reports.size(), s.reports);
    EXPECT_EQ(Bytes(image.get(), kImageSize), disk) << "the image is never touched";
  }
  EXPECT_EQ(recorder.reports[0], (std::pair<int, std::string>{0, "the disk is full"}));
  EXPECT_EQ(recorder.reports[1].first, 1);
  EXPECT_EQ(recorder.copies[0].image, disk);
  EXPECT_EQ(RecoveryCopierCountsOf(copier).failures, 3u);

  // A failed flush says so; the next one that works brings the copy up to date.
  ScriptWrite(8, Version(8, 0), VirtualNow() + 10, 0);
  VirtualLineCallAfterWrite(line, 0, [] { powerOn = 0; });
  powerOn = 1;
  DriveWorker(store);
  recorder.failNext = 1;
  EXPECT_EQ(RecoveryCopierFlush(copier), 0);
  EXPECT_EQ(RecoveryCopierFlush(copier), 1);
  EXPECT_EQ(recorder.copies.back().image, Bytes(image.get(), kImageSize));
  EXPECT_EQ(RecoveryCopierFlush(copier), 1) << "nothing waits: up to date";
  RecoveryCopierStop(copier);
}

TEST_F(RecoveryCopyTest, TheDiskGoingOutDropsWhatWaitsAndEndsTheCopy) {
  Recorder recorder;
  RecoveryCopier* copier = RecoveryCopierStart(&panelDrive, recorder.Target(), RECOVERY_POLLED);
  ASSERT_NE(copier, nullptr);
  ScriptWrite(3, Version(3, 0), 10, 0);
  VirtualLineCallAfterWrite(line, 0, [] { powerOn = 0; });
  powerOn = 1;
  DriveWorker(store);
  EXPECT_TRUE(RecoveryCopierCountsOf(copier).waiting);
  // As the panel's eject does: no disk for the commands, none under way, then the copy goes.
  panelDrive.diskPresent = 0;
  DriveWaitUnused(&panelDrive);
  RecoveryCopierDiskOut(copier);
  EXPECT_EQ(recorder.discards, 1);
  EXPECT_FALSE(RecoveryCopierCountsOf(copier).waiting);
  EXPECT_EQ(RecoveryCopierPoll(copier, 100000), 0) << "nothing of the old disk is written after it went";
  EXPECT_TRUE(recorder.copies.empty());

  // Commands that change nothing take no snapshot; the first change of the next disk does.
  Insert(&panelDrive, kPrepared);
  VirtualLineSendAt(line, VirtualNow() + 10, "R5\r");
  VirtualLineSendAfterWrite(line, 5, std::string(1, '\0'));
  ScriptWrite(4, Version(4, 0), 0, 0);
  VirtualLineCallAfterWrite(line, 0, [] { powerOn = 0; });
  powerOn = 1;
  DriveWorker(store);
  EXPECT_EQ(RecoveryCopierCountsOf(copier).snapshots, 2u);
  EXPECT_EQ(RecoveryCopierPoll(copier, 200000), 1);
  // Stopping keeps the copy as it is (it is not discarded) and detaches from the drive.
  RecoveryCopierStop(copier);
  EXPECT_EQ(recorder.discards, 1);
  EXPECT_EQ(panelDrive.listener.load(), nullptr);
}

}  // namespace
