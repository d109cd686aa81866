// Packed-DIB arithmetic on bitmap files that ImageMagick wrote (make_pictures.sh): the layout agrees
// with the pixel offset the writer put in the file header, the pixels decoded through the layout and
// the logical palette equal the pixels ImageMagick reads from the same file, and every truncation of
// every file is refused without a read outside the bytes given.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/BITMAP/dib.h"
#include "Common/BITMAP/tests/test_pictures.h"

namespace {

struct FileCase {
  const char* name;
  int form;
  uint32_t headerSize;
  uint16_t bitCount;
  uint32_t compression;
  uint16_t colors;
};

// What convert writes for each picture of make_pictures.sh (37 x 13 pixels, bottom-up).
const FileCase kFiles[] = {
    {"bmp3_1", DIB_FORM_INFO, 40, 1, DIB_RGB, 2},
    {"bmp3_4", DIB_FORM_INFO, 40, 4, DIB_RGB, 16},
    {"bmp3_8", DIB_FORM_INFO, 40, 8, DIB_RGB, 256},
    {"bmp3_24", DIB_FORM_INFO, 40, 24, DIB_RGB, 0},
    {"bmp3_rle", DIB_FORM_INFO, 40, 8, DIB_RLE8, 256},
    {"bmp2_1", DIB_FORM_CORE, 12, 1, DIB_RGB, 2},
    {"bmp2_4", DIB_FORM_CORE, 12, 4, DIB_RGB, 16},
    {"bmp2_8", DIB_FORM_CORE, 12, 8, DIB_RGB, 256},
    {"bmp2_24", DIB_FORM_CORE, 12, 24, DIB_RGB, 0},
    {"default", DIB_FORM_INFO, 124, 24, DIB_RGB, 0},
    {"default_4", DIB_FORM_INFO, 124, 4, DIB_RGB, 16},
    {"default_32", DIB_FORM_INFO, 124, 32, DIB_BITFIELDS, 0},
};

constexpr int kWidth = 37, kHeight = 13;

// Colour indices of RLE8 data, rows bottom-up.
std::vector<int> DecodeRle8(const uint8_t* data, uint32_t size, int width, int height) {
  std::vector<int> index(size_t(width) * height, 0);
  int x = 0, y = 0;
  auto put = [&](int value) {
    if (x < width && y < height) index[size_t(y) * width + x] = value;
    ++x;
  };
  for (uint32_t at = 0; at + 1 < size;) {
    uint8_t count = data[at], code = data[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      for (int i = 0; i < code; ++i) put(data[at + i]);
      at += (code + 1u) & ~1u;
    }
  }
  return index;
}

int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The picture's RGB bytes, rows top-down, read through the layout and the logical palette.
Bytes Decode(const uint8_t* dib, size_t size, const DibLayout& layout) {
  std::vector<uint8_t> palette(DibLogicalPaletteSize(layout.colorCount));
  if (layout.colorCount > 0) {
    EXPECT_EQ(DibFillLogicalPalette(dib, size, palette.data(), palette.size()), layout.colorCount);
  }
  const uint8_t* pixels = dib + layout.pixelsOffset;
  uint32_t rowSize = (uint32_t(layout.width) * layout.bitCount + 31) / 32 * 4;
  int rows = layout.height < 0 ? -layout.height : layout.height;
  std::vector<int> rle;
  if (layout.compression == DIB_RLE8) rle = DecodeRle8(pixels, layout.pixelsSize, layout.width, rows);
  Bytes rgb;
  for (int y = 0; y < rows; ++y) {
    int stored = layout.height < 0 ? y : rows - 1 - y;
    const uint8_t* row = pixels + size_t(stored) * rowSize;
    for (int x = 0; x < layout.width; ++x) {
      int index = -1;
      uint8_t r = 0, g = 0, b = 0;
      if (layout.compression == DIB_RLE8) {
        index = rle[size_t(stored) * layout.width + x];
      } else if (layout.bitCount == 1) {
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      } else if (layout.bitCount == 4) {
        index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
      } else if (layout.bitCount == 8) {
        index = row[x];
      } else if (layout.bitCount == 24) {
        b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      } else if (layout.bitCount == 32 && layout.compression == DIB_BITFIELDS) {
        const uint8_t* p = row + 4 * x;
        uint32_t value = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        // The masks of a header longer than 40 bytes lie at 40, 44, 48 (red, green, blue).
        uint32_t masks[3];
        for (int i = 0; i < 3; ++i) {
          const uint8_t* m = dib + 40 + 4 * i;
          masks[i] = m[0] | m[1] << 8 | m[2] << 16 | uint32_t(m[3]) << 24;
        }
        r = uint8_t((value & masks[0]) >> MaskShift(masks[0]));
        g = uint8_t((value & masks[1]) >> MaskShift(masks[1]));
        b = uint8_t((value & masks[2]) >> MaskShift(masks[2]));
      } else {
        ADD_FAILURE() << "no decoder for " << layout.bitCount << " bits";
      }
      if (index >= 0) {
        EXPECT_LT(index, layout.colorCount);
        if (index < layout.colorCount) {
          r = palette[4 + 4 * index], g = palette[5 + 4 * index], b = palette[6 + 4 * index];
        }
      }
      rgb.push_back(r);
      rgb.push_back(g);
      rgb.push_back(b);
    }
  }
  return rgb;
}

TEST(DibFiles, LayoutAgreesWithTheWritersPixelOffset) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    Bytes file = ReadPicture(std::string(c.name) + ".bmp");
    ASSERT_GT(file.size(), 14u);
    DibLayout layout;
    ASSERT_EQ(DibCheckFile(file.data(), file.size(), &layout), 1);
    EXPECT_EQ(layout.form, c.form);
    EXPECT_EQ(layout.headerSize, c.headerSize);
    EXPECT_EQ(layout.bitCount, c.bitCount);
    EXPECT_EQ(layout.compression, c.compression);
    EXPECT_EQ(layout.colorCount, c.colors);
    EXPECT_EQ(layout.width, kWidth);
    EXPECT_EQ(layout.height, kHeight);
    // The writer's own pixel offset, never consulted by the reader, is where the reader finds them.
    EXPECT_EQ(14 + layout.pixelsOffset, GetU32(file, 10));
    const uint8_t* dib = file.data() + 14;
    EXPECT_EQ(DibPixels(dib, file.size() - 14), layout.pixelsOffset);
    EXPECT_EQ(DibColorCount(dib, file.size() - 14), c.colors);
    // The pixels end the file.
    EXPECT_EQ(14 + layout.pixelsOffset + layout.pixelsSize, file.size());
  }
}

TEST(DibFiles, PixelsReadThroughTheLayoutAreTheOnesImageMagickReads) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    Bytes file = ReadPicture(std::string(c.name) + ".bmp");
    Bytes expected = ReadPicture(std::string(c.name) + ".rgb");
    ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * 3);
    DibLayout layout;
    ASSERT_EQ(DibCheckFile(file.data(), file.size(), &layout), 1);
    Bytes rgb = Decode(file.data() + 14, file.size() - 14, layout);
    ASSERT_EQ(rgb.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < rgb.size(); ++i) differ += rgb[i] != expected[i];
    EXPECT_EQ(differ, 0u) << "of " << rgb.size() << " colour bytes";
  }
}

TEST(DibFiles, EveryTruncationIsRefusedAndNothingIsReadOutside) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    Bytes file = ReadPicture(std::string(c.name) + ".bmp");
    for (size_t n = 0; n < file.size(); ++n) {
      // Heap copies of exactly n bytes: a read at byte n is an AddressSanitizer error.
      Bytes cutFile(file.begin(), file.begin() + n);
      ASSERT_EQ(DibCheckFile(cutFile.data(), cutFile.size(), nullptr), 0) << "file cut at " << n;
      if (n < 14) continue;
      Bytes cutDib(file.begin() + 14, file.begin() + n);
      ASSERT_EQ(DibCheck(cutDib.data(), cutDib.size(), nullptr), 0) << "DIB cut at " << n - 14;
      (void)DibColorCount(cutDib.data(), cutDib.size());
      (void)DibColorTableSize(cutDib.data(), cutDib.size());
      (void)DibPixels(cutDib.data(), cutDib.size());
      uint8_t palette[256 * 4 + 8];
      ASSERT_EQ(DibFillLogicalPalette(cutDib.data(), cutDib.size(), palette, sizeof palette), 0);
    }
  }
}

}  // namespace
