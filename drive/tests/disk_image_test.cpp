// The record layout, formatting and the one test of a formatted disk.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "drive/disk_image.h"

namespace {

// The image lives on the heap because its 84160 bytes are a lot for a stack frame. The caller
// picks the starting byte, so a test knows what was there before the code under test ran.
std::unique_ptr<DiskImage> Filled(uint8_t byte) {
  std::unique_ptr<DiskImage> image(new DiskImage);
  std::memset(image.get(), byte, sizeof(DiskImage));
  return image;
}

// Subtracting two of these byte pointers gives a distance in bytes; subtracting SectorRecord
// pointers would count whole records.
const uint8_t* Raw(const DiskImage* image) { return reinterpret_cast<const uint8_t*>(image); }

// The offsets leave 8 bytes for the mark, 12 for the ID and 8 for the result, then data from byte
// 28 to the record's end at 1052. Eighty such records make 80 * 1052 = 84160 bytes, so padding
// anywhere would break a check here.
TEST(DiskImage, LayoutIsTheFileLayout) {
  EXPECT_EQ(offsetof(SectorRecord, formatMark), 0u);
  EXPECT_EQ(offsetof(SectorRecord, sectorId), 8u);
  EXPECT_EQ(offsetof(SectorRecord, sectorResult), 20u);
  EXPECT_EQ(offsetof(SectorRecord, data), 28u);
  std::unique_ptr<DiskImage> image = Filled(0);
  for (uint32_t n : {0u, 1u, 40u, 79u})
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&image->sectors[n]) - Raw(image.get()), static_cast<ptrdiff_t>(1052 * n));
  EXPECT_EQ(kImageSize, 84160u);
}

// Every byte is rewritten, whatever was there before.
TEST(DiskImage, FormatRewritesEveryByte) {
  // A zero fill alone could not show an ID or data byte that formatting skipped, since zero is
  // also the expected value; 0xA5 and 0xFF do.
  for (uint8_t before : {0x00, 0xA5, 0xFF}) {
    std::unique_ptr<DiskImage> image = Filled(before);
    FormatImage(image.get());
    for (uint32_t n = 0; n < kSectorCount; ++n) {
      const SectorRecord& r = image->sectors[n];
      // Eight characters and the terminator. The record's own text fields have no terminator, so
      // they are compared with an explicit length of 8.
      char result[9];
      std::snprintf(result, sizeof result, "%04X0400", n);
      ASSERT_EQ(std::string(r.formatMark, 8), "00FF0400") << n;
      ASSERT_EQ(std::string(r.sectorResult, 8), result) << n;
      for (uint8_t b : r.sectorId) ASSERT_EQ(b, 0) << n;
      for (uint8_t b : r.data) ASSERT_EQ(b, 0) << n;
    }
    EXPECT_TRUE(IsFormatted(image.get()));
  }
}

// Sector 10 gives 000A, which tells hexadecimal from decimal and upper case from lower.
TEST(DiskImage, SectorResultsAreUpperCaseHexadecimal) {
  std::unique_ptr<DiskImage> image = Filled(0);
  FormatImage(image.get());
  EXPECT_EQ(std::string(image->sectors[0].sectorResult, 8), "00000400");
  EXPECT_EQ(std::string(image->sectors[10].sectorResult, 8), "000A0400");
  EXPECT_EQ(std::string(image->sectors[79].sectorResult, 8), "004F0400");
  // The terminator that formatting the text needs stays outside the record.
  EXPECT_EQ(image->sectors[10].data[0], 0);
  // This byte lies directly before record 10.
  EXPECT_EQ(image->sectors[9].data[kSectorDataSize - 1], 0);
}

TEST(DiskImage, FormattedIsRecordZerosMarkAlone) {
  struct Case {
    const char* what;
    void (*make)(DiskImage*);
    bool formatted;
  } cases[] = {
      {"blank", [](DiskImage*) {}, false},
      {"mark of record 0 only", [](DiskImage* d) { std::memcpy(d->sectors[0].formatMark, "00FF0400", 8); }, true},
      {"mark of record 1 only", [](DiskImage* d) { std::memcpy(d->sectors[1].formatMark, "00FF0400", 8); }, false},
      {"lower-case mark", [](DiskImage* d) { std::memcpy(d->sectors[0].formatMark, "00ff0400", 8); }, false},
      {"last byte differs", [](DiskImage* d) { std::memcpy(d->sectors[0].formatMark, "00FF0401", 8); }, false},
      {"formatted, then record 0's mark damaged", [](DiskImage* d) { FormatImage(d); d->sectors[0].formatMark[7] = 0; },
       false},
      {"formatted, other records cleared",
       [](DiskImage* d) { FormatImage(d); std::memset(&d->sectors[1], 0, sizeof(SectorRecord) * 79); }, true},
  };
  // Each case starts from an all-zero image, so only what its function writes can make it count as
  // formatted.
  for (const Case& c : cases) {
    std::unique_ptr<DiskImage> image = Filled(0);
    c.make(image.get());
    EXPECT_EQ(IsFormatted(image.get()), c.formatted) << c.what;
  }
  EXPECT_FALSE(IsFormatted(nullptr));
}

}  // namespace
