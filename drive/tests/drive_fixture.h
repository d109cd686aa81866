// What the drive tests share: an in-memory line in hCom1 of a fresh store, a record of every change
// of Access and _Status with its virtual time, and disk images with recognisable contents.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drive/disk_image.h"
#include "drive/protocol.h"
#include "framework/store/varn.h"
#include "serial/virtual/virtual_line.h"

namespace drivetest {

enum Disk { kNoDisk, kBlank, kPrepared, kPresentWithoutImage };

struct Timed {
  uint64_t timeMs;
  int32_t value;
  bool operator==(const Timed& o) const { return timeMs == o.timeMs && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const Timed& t) {
  return os << "{" << t.timeMs << "ms, " << t.value << "}";
}

struct TimedText {
  uint64_t timeMs;
  std::string text;
  bool operator==(const TimedText& o) const { return timeMs == o.timeMs && text == o.text; }
};
inline std::ostream& operator<<(std::ostream& os, const TimedText& t) {
  return os << "{" << t.timeMs << "ms, \"" << t.text << "\" (" << t.text.size() << " bytes)}";
}

// The sector's result as formatting writes it; sector 33 of a prepared disk carries another one,
// so that a test can tell the stored text from a computed one.
inline std::string Result(int sector) {
  if (sector == 33) return "ABCD0400";
  char text[9];
  std::snprintf(text, sizeof text, "%04X0400", sector);
  return text;
}
inline std::string Data(int sector) {
  std::string d(kSectorDataSize, '\0');
  for (uint32_t i = 0; i < kSectorDataSize; ++i) d[i] = static_cast<char>((sector * 31 + i * 7 + 1) & 0xFF);
  return d;
}
// Sectors 17 and 41 carry the same ID; every other sector an ID of its own.
inline std::string Id(int sector) {
  char text[13];
  std::snprintf(text, sizeof text, "ID-%02d-%06d", sector == 41 ? 17 : sector, (sector == 41 ? 17 : sector) * 7);
  return std::string(text, 12);
}
inline std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + seed) & 0xFF);
  return s;
}

inline void Prepare(DiskImage* image) {
  FormatImage(image);
  for (int n = 0; n < static_cast<int>(kSectorCount); ++n) {
    std::memcpy(image->sectors[n].data, Data(n).data(), kSectorDataSize);
    std::memcpy(image->sectors[n].sectorId, Id(n).data(), kSectorIdSize);
  }
  std::memcpy(image->sectors[33].sectorResult, "ABCD0400", 8);
}

inline std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualLineInstall();
    line = VirtualLineCreate();
    store = varnOpen("drive-test");
    ASSERT_NE(store, 0u);
    varnSetNumeric(store, "hCom1", line);
    watch = varnWatch(store, &DriveTest::Watch, this);
    ASSERT_GT(watch, 0);
    image.reset(new DiskImage);
    std::memset(image.get(), 0, sizeof(DiskImage));
  }
  void TearDown() override {
    varnUnwatch(store, watch);
    varnClose(store);
    VirtualLineReset();
  }

  // Puts the disk into `state` as load would leave it.
  void Insert(DriveState* state, Disk disk) {
    state->modified = 0;
    state->image = nullptr;
    state->diskPresent = 0;
    if (disk == kNoDisk) return;
    if (disk == kPrepared) Prepare(image.get());
    if (disk != kPresentWithoutImage) state->image = image.get();
    state->diskPresent = 1;
  }

  std::vector<Timed> AccessChanges() {
    std::lock_guard<std::mutex> lock(recordMutex);
    return access;
  }
  std::vector<TimedText> StatusChanges() {
    std::lock_guard<std::mutex> lock(recordMutex);
    return status;
  }
  std::vector<TimedText> Writes() {
    std::vector<TimedText> out;
    for (const VirtualWrite& w : VirtualLineWrites(line)) out.push_back({w.timeMs, w.bytes});
    return out;
  }
  std::string StatusNow() {
    char text[300];
    varnGetString(store, "_Status", text, sizeof text);
    return text;
  }

  LineId line = 0;
  VarnStore store = 0;
  std::unique_ptr<DiskImage> image;

 private:
  static void Watch(VarnStore s, const char* field, void* context) {
    DriveTest* self = static_cast<DriveTest*>(context);
    if (std::strcmp(field, "Access") == 0) {
      int32_t v = varnGetNumeric(s, field);
      std::lock_guard<std::mutex> lock(self->recordMutex);
      self->access.push_back({VirtualNow(), v});
    } else if (std::strcmp(field, "_Status") == 0) {
      char text[300];
      varnGetString(s, field, text, sizeof text);
      std::lock_guard<std::mutex> lock(self->recordMutex);
      self->status.push_back({VirtualNow(), text});
    }
  }

  int watch = 0;
  std::mutex recordMutex;
  std::vector<Timed> access;
  std::vector<TimedText> status;
};

// A block as the loops hand it to DispatchCommand.
inline void Fill(ReceiveBuffer* block, const std::string& bytes) {
  block->count = static_cast<uint32_t>(bytes.size());
  std::memcpy(block->bytes, bytes.data(), bytes.size());
  block->bytes[block->count] = 0;
}

}  // namespace drivetest
