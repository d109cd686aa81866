// Picture files read into screen bitmaps under Wine: ImageMagick's files come out with the pixels
// ImageMagick reads from them, the palette holds the colour table, the extension filter and the
// search for bare names, and every broken or cut file gives no bitmap and no palette.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>

#include "Common/BITMAP/dib.h"
#include "Common/BITMAP/dib_file.h"
#include "Common/BITMAP/tests/test_pictures.h"
#include "Common/BITMAP/tests/windows_files.h"

namespace {

// Each name stands for a pair of pictures: the .bmp to load and the .rgb with the pixels expected
// from it. A new row needs both.
const struct {
  const char* name;
  int colors;  // palette entries expected, 0 for no palette
} kImageMagickFiles[] = {
    {"bmp3_1", 2},  {"bmp3_4", 16}, {"bmp3_8", 256},   {"bmp3_24", 0},    {"bmp3_rle", 256},  {"bmp2_1", 2},
    {"bmp2_4", 16}, {"bmp2_8", 256}, {"bmp2_24", 0},   {"default", 0},    {"default_4", 16},  {"default_32", 0},
};

// Given no output array, GetPaletteEntries returns the number of entries in the palette. A null
// palette counts as 0 so that files without a colour table fit the same comparison.
int PaletteEntries(HPALETTE palette) { return palette ? int(GetPaletteEntries(palette, 0, 0, nullptr)) : 0; }

// The caller owns both handles a load returns, and either may be null.
void Delete(HBITMAP bitmap, HPALETTE palette) {
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
}

TEST(DibReadFile, ImageMagickFilesComeOutWithTheirOwnPixels) {
  TempFolder folder;
  for (const auto& c : kImageMagickFiles) {
    SCOPED_TRACE(c.name);
    std::string path = folder.Write(std::string(c.name) + ".bmp", ReadPicture(std::string(c.name) + ".bmp"));
    Bytes expected = ReadPicture(std::string(c.name) + ".rgb");
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    HBITMAP bitmap = DibReadFile(path.c_str(), &palette);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PaletteEntries(palette), c.colors);
    int width = 0, height = 0;
    Bytes rgb = BitmapRgb(bitmap, &width, &height);
    // A width of 37 leaves rows that need padding: 111 bytes become 112 at 24 bits, and 5 become 8
    // at 1 bit. A reader that ignored the padding would shift the pixels from row to row.
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 13);
    EXPECT_TRUE(rgb == expected) << "the screen bitmap's pixels differ from ImageMagick's reading";
    Delete(bitmap, palette);
  }
}

// A bitmap file with a colour table: `form` info (header 40, used colours `used`) or core.
Bytes IndexedFile(bool core, int bits, uint32_t used, const std::vector<uint32_t>& table, int width, int height,
                  const std::function<int(int, int)>& index, uint32_t pixelOffset = 0) {
  // A core header is 12 bytes with three-byte table entries. The info header is 40 bytes, and its
  // entries have a fourth, reserved byte.
  size_t entry = core ? 3 : 4;
  size_t header = core ? 12 : 40;
  // Rows are rounded up to whole 32-bit units: 11 pixels at 4 bits are 44 bits, which take 8
  // bytes.
  size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  Bytes dib = core ? CoreDib(uint16_t(width), uint16_t(height), uint16_t(bits), table.size() * 3 + stride * height)
                   : InfoDib(40, width, height, uint16_t(bits), 0, used, 0, table.size() * 4 + stride * height);
  // The table holds RGB() values, which keep red in the lowest byte, so blue comes from bits 16 to
  // 23.
  for (size_t i = 0; i < table.size(); ++i) {
    dib[header + entry * i] = uint8_t(table[i] >> 16);  // blue, green, red
    dib[header + entry * i + 1] = uint8_t(table[i] >> 8);
    dib[header + entry * i + 2] = uint8_t(table[i]);
    if (!core) dib[header + entry * i + 3] = 0;
  }
  size_t pixels = header + entry * table.size();
  for (int y = 0; y < height; ++y) {
    // The rows are stored bottom-up: with height 5, picture row 0 is written as the last of the
    // five.
    uint8_t* row = &dib[pixels + stride * size_t(height - 1 - y)];
    // The row must be zero first, because pixels of 4 and 1 bit are OR-ed into bytes they share.
    std::memset(row, 0, stride);
    for (int x = 0; x < width; ++x) {
      int v = index(x, y);
      if (bits == 8) row[x] = uint8_t(v);
      // The left pixel of a pair takes the high half: x 2 goes to the upper four bits of byte 1
      // and x 3 to the lower four.
      if (bits == 4) row[x / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v);
      // The leftmost pixel is the highest bit, so x 10 sets bit 5 of byte 1.
      if (bits == 1) row[x / 8] |= uint8_t(v << (7 - x % 8));
    }
  }
  // A pixelOffset of 0 means the true position. For a 4-bit core file with 16 colours that is 14 +
  // 12 + 48 = 74. Another value changes just the header field, since the pixels stay right behind
  // the table.
  return BitmapFile(dib, pixelOffset ? pixelOffset : uint32_t(14 + pixels));
}

// Up to 256 entries have different colours, because 37 is odd and the red parts do not repeat
// within 256 steps. A pixel read through the wrong entry therefore shows. Entry 1 is red 37, green
// 244, blue 5.
std::vector<uint32_t> Colours(int count) {
  std::vector<uint32_t> table;
  for (int i = 0; i < count; ++i) table.push_back(RGB(i * 37 % 256, 255 - i * 11 % 256, i * 5 % 256));
  return table;
}

// The bytes are red, green, blue, top row first, without row padding. In a picture 9 wide, pixel
// (2,1) starts at byte (9 + 2) * 3 = 33.
uint32_t RgbAt(const Bytes& rgb, int width, int x, int y) {
  size_t at = (size_t(y) * width + x) * 3;
  return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
}

// When used is 0 the table has the full size for its depth, 2 to the power of bits. Otherwise used
// gives the number of entries, and the pixels begin right after that shorter table.
struct IndexedCase {
  const char* what;
  bool core;
  int bits;
  uint32_t used;
  int tableSize;  // entries written
  int palette;    // entries expected
};

TEST(DibReadFile, ColourTablesOfEveryFormGiveTheirPaletteAndPixels) {
  const IndexedCase cases[] = {
      {"8-bit info, used colours 20: pixels after 80 bytes of table", false, 8, 20, 20, 20},
      {"4-bit core: 16 three-byte entries", true, 4, 0, 16, 16},
      {"1-bit info, used colours 0: 2 entries", false, 1, 0, 2, 2},
      {"8-bit info, used colours 0: 256 entries", false, 8, 0, 256, 256},
      {"4-bit info, used colours 5", false, 4, 5, 5, 5},
  };
  TempFolder folder;
  for (const IndexedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> table = Colours(c.tableSize);
    int colours = c.tableSize;
    // Each row starts three entries further on, so rows read in the wrong order differ. With 20
    // colours, pixel (10,4) is 22 % 20 = entry 2.
    auto index = [colours](int x, int y) { return (x + 3 * y) % colours; };
    std::string path = folder.Write("indexed.bmp", IndexedFile(c.core, c.bits, c.used, table, 11, 5, index));
    HPALETTE palette = nullptr;
    HBITMAP bitmap = DibReadFile(path.c_str(), &palette);
    ASSERT_NE(bitmap, nullptr);
    // This has to stop the test on a mismatch, since the entries read below are sized by the
    // expected count.
    ASSERT_EQ(PaletteEntries(palette), c.palette);
    std::vector<PALETTEENTRY> entries(c.palette);
    GetPaletteEntries(palette, 0, UINT(c.palette), entries.data());
    for (int i = 0; i < c.palette; ++i) {
      EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), table[i]) << "entry " << i;
      EXPECT_EQ(entries[i].peFlags, 0);
    }
    int width = 0, height = 0;
    Bytes rgb = BitmapRgb(bitmap, &width, &height);
    ASSERT_EQ(width, 11);
    ASSERT_EQ(height, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(RgbAt(rgb, 11, x, y), table[index(x, y)]) << x << "," << y;
    Delete(bitmap, palette);
  }
}

// Red tells the column and green the row, so a mirrored or flipped picture is noticed. The sizes
// used here, up to 9 by 4, keep each part within 0 to 255.
uint32_t Gradient(int x, int y) { return RGB(x * 20, y * 40, 200 - x * 10); }

TEST(DibReadFile, TrueColourLoadsWithoutPaletteAndThePixelOffsetIsNotConsulted) {
  TempFolder folder;
  Bytes file = Bitmap24File(9, 4, Gradient);
  // The field at byte 10 of the file header gets the true offset 54, then 0, then two values
  // beyond the end of this small file. All four must load alike.
  for (uint32_t offset : {54u, 0u, 5000u, 0xFFFFFFFFu}) {
    PutU32(file, 10, offset);
    std::string path = folder.Write("true.bmp", file);
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    HBITMAP bitmap = DibReadFile(path.c_str(), &palette);
    ASSERT_NE(bitmap, nullptr) << offset;
    EXPECT_EQ(palette, nullptr);
    int width = 0, height = 0;
    Bytes rgb = BitmapRgb(bitmap, &width, &height);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(RgbAt(rgb, 9, x, y), Gradient(x, y)) << offset << ": " << x << "," << y;
    Delete(bitmap, palette);
  }
  // An indexed file whose pixel offset points past the colour table reads the same pixels.
  std::vector<uint32_t> table = Colours(16);
  auto index = [](int x, int y) { return (x * y) % 16; };
  // The table ends at 14 + 40 + 64 = 118, where the pixels really begin. The field says 150, while
  // the three rows of 4 bytes already end at 130.
  std::string offsetPath = folder.Write("far.bmp", IndexedFile(false, 4, 16, table, 7, 3, index, 14 + 40 + 64 + 32));
  HPALETTE palette = nullptr;
  HBITMAP bitmap = DibReadFile(offsetPath.c_str(), &palette);
  ASSERT_NE(bitmap, nullptr);
  int width = 0, height = 0;
  Bytes rgb = BitmapRgb(bitmap, &width, &height);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(RgbAt(rgb, 7, x, y), table[index(x, y)]);
  Delete(bitmap, palette);
}

TEST(DibReadFile, BrokenFilesGiveNoBitmapAndNoPalette) {
  TempFolder folder;
  Bytes good = ReadPicture("bmp3_4.bmp");
  std::vector<std::pair<std::string, Bytes>> broken;
  Bytes swapped = good;
  std::swap(swapped[0], swapped[1]);
  broken.push_back({"signature bytes swapped", swapped});
  // An empty file has no header to read at all, a case the cuts below leave out because they start
  // at one byte.
  broken.push_back({"empty", Bytes()});
  // Every cut of a valid file, the file header's 14 bytes included.
  for (size_t n = 1; n < good.size(); ++n) broken.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + n)});
  // 65535 entries of 4 bytes would need 262,140 bytes of table, but 8 follow the header.
  broken.push_back({"used colours 65535 in a tiny file", BitmapFile(InfoDib(40, 1, 1, 8, 0, 65535, 0, 8), 54)});
  // These sizes lie just beside the two known headers, 12 and 40 bytes, and at the ends of the
  // 32-bit range.
  for (uint32_t size : {0u, 13u, 39u, 0xFFFFFFFFu}) {
    Bytes dib = InfoDib(40, 2, 2, 24, 0, 0, 0, 64);
    PutU32(dib, 0, size);
    broken.push_back({"header size " + std::to_string(size), BitmapFile(dib, 54)});
  }
  // One row alone would take over 8 billion bytes, so a size computed in 32 bits would wrap and
  // could seem to fit.
  broken.push_back({"huge dimensions", BitmapFile(InfoDib(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 0, 64), 54)});
  // The header claims 64 bytes of compressed pixels, but just 8 follow the single table entry.
  broken.push_back({"RLE8 image size past the end", BitmapFile(InfoDib(40, 2, 2, 8, DIB_RLE8, 1, 64, 4 + 8), 58)});
  // The three colour masks take 12 bytes after the header, and there are 8.
  broken.push_back({"bit fields without room for the masks", BitmapFile(InfoDib(40, 1, 1, 16, DIB_BITFIELDS, 0, 0, 8), 54)});
  for (const auto& b : broken) {
    std::string path = folder.Write("broken.bmp", b.second);
    // The non-null start value proves that a failed load sets the palette output to null rather
    // than leaving it alone.
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    HBITMAP bitmap = DibReadFile(path.c_str(), &palette);
    EXPECT_EQ(bitmap, nullptr) << b.first;
    EXPECT_EQ(palette, nullptr) << b.first;
    Delete(bitmap, nullptr);
  }
  HPALETTE palette = reinterpret_cast<HPALETTE>(1);
  EXPECT_EQ(DibReadFile((folder.path() + "\\missing.bmp").c_str(), &palette), nullptr);
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(DibReadFile("", nullptr), nullptr);
  EXPECT_EQ(DibReadFile(nullptr, nullptr), nullptr);
  // The whole file still loads, so the cuts above failed for being cut.
  std::string whole = folder.Write("whole.bmp", good);
  HBITMAP bitmap = DibReadFile(whole.c_str(), &palette);
  EXPECT_NE(bitmap, nullptr);
  Delete(bitmap, palette);
}

TEST(LoadPictureFile, OnlyBmpBptAndTmpNamesAreRead) {
  TempFolder folder;
  Bytes file = Bitmap24File(3, 2, Gradient);
  // The ending after the last dot decides, in either case of letters: "dot.bmp.gif" is refused
  // although it contains .bmp.
  const struct {
    const char* name;
    bool read;
  } cases[] = {{"upper.BMP", true},  {"mixed.Bpt", true},  {"plain.tmp", true},   {"picture.gif", false},
               {"picture.bmpx", false}, {"nodot", false},  {"dot.bmp.gif", false}};
  for (const auto& c : cases) {
    std::string path = folder.Write(c.name, file);
    // The same bytes are a good bitmap file whatever the name.
    HPALETTE palette = nullptr;
    HBITMAP direct = DibReadFile(path.c_str(), &palette);
    ASSERT_NE(direct, nullptr) << c.name;
    Delete(direct, palette);

    // The marker tells two outcomes apart. A refused name returns before the palette output is
    // written, while an accepted one overwrites it, here with null because a 24-bit picture has no
    // colour table.
    HPALETTE untouched = reinterpret_cast<HPALETTE>(0x1234);
    HBITMAP bitmap = LoadPictureFile(path.c_str(), &untouched);
    EXPECT_EQ(bitmap != nullptr, c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(untouched, nullptr) << c.name;
    } else {
      EXPECT_EQ(untouched, reinterpret_cast<HPALETTE>(0x1234)) << c.name << ": palette output touched";
    }
    // The palette is left out because it is either null or the marker, which is not a handle to
    // delete.
    Delete(bitmap, nullptr);
  }
  // A dot in a folder name counts when the file name has none.
  std::string dotted = folder.path() + "\\sub.bmp";
  // In this path the text after the last dot is "bmp\picture", which is not an accepted ending, so
  // the good file inside is refused.
  ASSERT_TRUE(CreateDirectoryA(dotted.c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dotted + "\\picture", file));
  EXPECT_EQ(LoadPictureFile((dotted + "\\picture").c_str(), nullptr), nullptr);
  DeleteFileA((dotted + "\\picture").c_str());
  RemoveDirectoryA(dotted.c_str());
  EXPECT_EQ(LoadPictureFile(nullptr, nullptr), nullptr);
}

TEST(DibReadFile, BareNamesAreFoundBesideTheExecutableBeforeTheCurrentFolder) {
  TempFolder folder;
  char previous[MAX_PATH];
  // The current folder belongs to the whole process, so it is remembered here and put back at the
  // end for the tests that follow.
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));

  folder.Write("tavrin_bare_current.bmp", Bitmap24File(3, 3, Gradient));
  HBITMAP bitmap = LoadPictureFile("tavrin_bare_current.bmp", nullptr);
  EXPECT_NE(bitmap, nullptr) << "found in the current folder";
  Delete(bitmap, nullptr);

  // Both folders get a file of this name but of different widths, 3 and 5, so the width tells
  // which one was opened.
  folder.Write("tavrin_bare_both.bmp", Bitmap24File(3, 3, Gradient));
  std::string besideExecutable = ExecutableFolder() + "tavrin_bare_both.bmp";
  ASSERT_TRUE(WriteWholeFile(besideExecutable, Bitmap24File(5, 2, Gradient)));
  bitmap = LoadPictureFile("tavrin_bare_both.bmp", nullptr);
  BITMAP info{};
  ASSERT_NE(bitmap, nullptr);
  GetObjectA(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 5) << "the executable's folder comes first";
  Delete(bitmap, nullptr);
  // This copy lies outside the temporary folder and has to be removed by name.
  DeleteFileA(besideExecutable.c_str());

  EXPECT_EQ(LoadPictureFile("tavrin_bare_nowhere.bmp", nullptr), nullptr);
  // Leaving the folder comes before its object goes out of scope, as Windows does not remove a
  // process's current folder.
  SetCurrentDirectoryA(previous);
}

// The low byte of GlobalFlags is the lock count, and 0 means that each lock has been released.
UINT LockCount(HGLOBAL block) { return GlobalFlags(block) & GMEM_LOCKCOUNT; }

// The block must be movable, as GHND makes it, because fixed memory keeps no lock count to check.
// The caller frees it, and bytes must not be empty.
HGLOBAL Block(const Bytes& bytes) {
  HGLOBAL block = GlobalAlloc(GHND, bytes.size());
  void* p = GlobalLock(block);
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

TEST(DibCreatePalette, HoldsTheColourTableAndLeavesTheBlockUnlocked) {
  // The 16 bytes after the header are three table entries of 4 bytes and one row, whose single
  // 8-bit pixel is padded to 4.
  Bytes dib = InfoDib(40, 1, 1, 8, 0, 3, 0, 12 + 4);
  const uint8_t table[12] = {0x01, 0x02, 0x03, 0, 0x10, 0x20, 0x30, 0, 0xFF, 0x00, 0x80, 0};
  std::memcpy(&dib[40], table, sizeof table);
  HGLOBAL block = Block(dib);
  HPALETTE palette = DibCreatePalette(block);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[3];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 3, entries), 3u);
  // The file order is blue, green, red, so the bytes 01 02 03 are red 3, green 2, blue 1.
  EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), RGB(0x03, 0x02, 0x01));
  EXPECT_EQ(RGB(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(RGB(entries[2].peRed, entries[2].peGreen, entries[2].peBlue), RGB(0x80, 0x00, 0xFF));
  EXPECT_EQ(LockCount(block), 0u);
  DeleteObject(palette);
  GlobalFree(block);

  // No table, a table that does not fit, a header not understood: no palette, block unlocked.
  for (const Bytes& bad : {InfoDib(40, 1, 1, 24, 0, 0, 0, 4), InfoDib(40, 1, 1, 8, 0, 0, 0, 100),
                           InfoDib(13, 1, 1, 8, 0, 0, 0, 2000)}) {
    // The 24-bit header has no table, the 8-bit one needs 256 * 4 = 1024 bytes and has 100, and 13
    // is no known header size. The lock count is checked after each, since a failing return must
    // release the block too.
    HGLOBAL b = Block(bad);
    EXPECT_EQ(DibCreatePalette(b), nullptr);
    EXPECT_EQ(LockCount(b), 0u);
    GlobalFree(b);
  }
  EXPECT_EQ(DibCreatePalette(nullptr), nullptr);
}

}  // namespace
