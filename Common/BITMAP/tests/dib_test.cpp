// Packed-DIB arithmetic on DIBs built byte by byte: where the colour table and the pixels lie for
// each header form, which blocks are refused, the logical palette, and the picture-name filter.
// Every block is handed over in a buffer of exactly its size, so that under AddressSanitizer a read
// past the end is caught.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/BITMAP/dib.h"
#include "Common/BITMAP/tests/test_pictures.h"

namespace {

// The tests here build blocks whose every field is known and compare what the DIB functions report
// with numbers worked out separately in the case tables. LayoutCases derives the offsets and sizes
// of well-formed blocks, using the 4-byte row rounding below, while RefusedCases spoils one or
// more properties of a block. InfoDib, CoreDib and Rle make the bytes; WithU32 and Cut then damage
// copies of them. Refused blocks go through both DibCheck and DibCheckFile, the latter after
// BitmapFile has put a file header in front. The remaining tests cover RLE data that must be
// accepted, the bytes of the logical palette, and file names.
uint32_t RowBytes(int64_t width, int bits) { return uint32_t((width * bits + 31) / 32 * 4); }

struct LayoutCase {
  const char* what;
  Bytes dib;  // exactly header, masks, colour table and pixels
  int form;
  uint16_t colors;
  uint32_t tableOffset, tableSize, pixels, pixelsSize;
};

// Each expected number is computed from the arguments of a case, not read back from the block, so
// an error in the reader cannot hide in the expectation. The colour count is given separately from
// the used-colours field because 0 in that field means a full table at up to 8 bits and no table
// above that.
std::vector<LayoutCase> LayoutCases() {
  std::vector<LayoutCase> cases;
  // The masks argument is the number of mask bytes between header and colour table, 12 or 0. For
  // the 3 x 2 16-bit case a row is (48 + 31) / 32 * 4 = 8 bytes, so there are 16 pixel bytes,
  // table and pixels both start at 40 + 12 = 52, and the block is 68 bytes long.
  auto info = [&](const char* what, uint32_t header, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                  uint32_t used, uint16_t colors, uint32_t masks) {
    uint32_t pixelsSize = RowBytes(w, bits) * uint32_t(h < 0 ? -h : h);
    uint32_t table = header + masks, pixels = table + colors * 4u;
    cases.push_back({what, InfoDib(header, w, h, bits, compression, used, pixelsSize, pixels - header + pixelsSize),
                     DIB_FORM_INFO, colors, table, colors * 4u, pixels, pixelsSize});
  };
  // The core header has no used-colours field, so the count follows from the bits alone. At 5 x 3
  // and 4 bits the 16 entries take 48 bytes, the pixels start at 12 + 48 = 60, and three 4-byte
  // rows end the block at 72.
  auto core = [&](const char* what, uint16_t w, uint16_t h, uint16_t bits, uint16_t colors) {
    uint32_t pixelsSize = RowBytes(w, bits) * h;
    cases.push_back({what, CoreDib(w, h, bits, colors * 3u + pixelsSize), DIB_FORM_CORE, colors, 12, colors * 3u,
                     12 + colors * 3u, pixelsSize});
  };
  info("24-bit info, used colours 0: no table", 40, 5, 3, 24, DIB_RGB, 0, 0, 0);
  info("8-bit info, used colours 20", 40, 5, 3, 8, DIB_RGB, 20, 20, 0);
  info("1-bit info, used colours 0", 40, 9, 2, 1, DIB_RGB, 0, 2, 0);
  info("4-bit info, used colours 0", 40, 3, 3, 4, DIB_RGB, 0, 16, 0);
  info("8-bit info, used colours 0", 40, 4, 1, 8, DIB_RGB, 0, 256, 0);
  // The 20 entries take 80 bytes, so the pixels start at 120; a reader that took 2 colours from
  // the bit count would look at 48.
  info("1-bit info, used colours 20: the field wins over the bit count", 40, 8, 1, 1, DIB_RGB, 20, 20, 0);
  info("24-bit info, used colours 5: a table before the pixels", 40, 2, 2, 24, DIB_RGB, 5, 5, 0);
  // The sign of the height gives only the row order: -4 still means four rows of 12 bytes, 48 in
  // all.
  info("32-bit info, top-down rows", 40, 3, -4, 32, DIB_RGB, 0, 0, 0);
  info("16-bit, bit fields: masks after a 40-byte header", 40, 3, 2, 16, DIB_BITFIELDS, 0, 0, 12);
  info("32-bit, bit fields and 3 used colours: masks, then the table", 40, 1, 1, 32, DIB_BITFIELDS, 3, 3, 12);
  info("52-byte header, 8-bit", 52, 4, 2, 8, DIB_RGB, 0, 256, 0);
  info("56-byte header, 4-bit, used colours 7", 56, 4, 2, 4, DIB_RGB, 7, 7, 0);
  info("108-byte header, 1-bit", 108, 17, 2, 1, DIB_RGB, 0, 2, 0);
  info("124-byte header, 8-bit, used colours 20", 124, 3, 3, 8, DIB_RGB, 20, 20, 0);
  // Unlike the 40-byte header, this one adds no 12 bytes for masks, so with no colour table the
  // pixels start at 124.
  info("124-byte header, 32-bit bit fields: masks inside the header", 124, 2, 2, 32, DIB_BITFIELDS, 0, 0, 0);
  // This is the largest count a uint16_t holds. The pixels start at 40 + 262140 = 262180; the
  // refused case with 65536 is its counterpart just above the limit.
  info("8-bit, used colours 65535: 262140 bytes of table", 40, 1, 1, 8, DIB_RGB, 65535, 65535, 0);
  core("4-bit core: 16 three-byte entries", 5, 3, 4, 16);
  core("1-bit core", 33, 2, 1, 2);
  core("8-bit core", 2, 2, 8, 256);
  core("24-bit core", 3, 5, 24, 0);
  return cases;
}

TEST(DibLayout, ColourTableAndPixelsFollowTheHeader) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.what);
    const uint8_t* dib = c.dib.data();
    size_t size = c.dib.size();
    EXPECT_EQ(DibHeaderForm(dib, size), c.form);
    EXPECT_EQ(DibColorCount(dib, size), c.colors);
    EXPECT_EQ(DibColorTableOffset(dib, size), c.tableOffset);
    EXPECT_EQ(DibColorTableSize(dib, size), c.tableSize);
    EXPECT_EQ(DibPixels(dib, size), c.pixels);

    DibLayout layout;
    ASSERT_EQ(DibCheck(dib, size, &layout), 1);
    EXPECT_EQ(layout.form, c.form);
    EXPECT_EQ(layout.colorCount, c.colors);
    EXPECT_EQ(layout.colorEntrySize, c.form == DIB_FORM_INFO ? 4u : 3u);
    EXPECT_EQ(layout.colorTableOffset, c.tableOffset);
    EXPECT_EQ(layout.colorTableSize, c.tableSize);
    EXPECT_EQ(layout.pixelsOffset, c.pixels);
    EXPECT_EQ(layout.pixelsSize, c.pixelsSize);
    // The pixels must end exactly at the end of the block. Without this equality, the one-byte cut
    // below would prove nothing about the size check.
    EXPECT_EQ(layout.pixelsOffset + layout.pixelsSize, size);

    // One byte less, and the last row no longer fits.
    Bytes cut(c.dib.begin(), c.dib.end() - 1);
    EXPECT_EQ(DibCheck(cut.data(), cut.size(), nullptr), 0);
  }
}

TEST(DibLayout, BitmapFileIsCheckedAfterItsFileHeaderWhateverItsPixelOffset) {
  // Four used colours take 16 bytes and two 4-byte rows take 8, so the pixels start at 40 + 16 =
  // 56 within the DIB. In the file that is byte 70, the one correct value among the offsets tried
  // below.
  Bytes dib = InfoDib(40, 2, 2, 8, DIB_RGB, 4, 0, 16 + 8);
  // The pixel offset of the file header points far past the colour table: it is not consulted.
  for (uint32_t offset : {0u, 54u, 70u, 5000u, 0xFFFFFFFFu}) {
    Bytes file = BitmapFile(dib, offset);
    DibLayout layout;
    ASSERT_EQ(DibCheckFile(file.data(), file.size(), &layout), 1) << offset;
    EXPECT_EQ(layout.pixelsOffset, 56u);
  }
  Bytes file = BitmapFile(dib, 70);
  std::swap(file[0], file[1]);  // "MB"
  EXPECT_EQ(DibCheckFile(file.data(), file.size(), nullptr), 0);
  // Lengths 0 to 13 are all shorter than the 14-byte file header, so there is no DIB to look at
  // yet.
  for (size_t n = 0; n < 14; ++n) {
    Bytes shortFile(file.begin(), file.begin() + n);
    EXPECT_EQ(DibCheckFile(shortFile.data(), shortFile.size(), nullptr), 0) << n;
  }
  EXPECT_EQ(DibCheckFile(nullptr, 100, nullptr), 0);
}

struct RefusedCase {
  const char* what;
  Bytes dib;
};

// The block is taken by value, so the caller's copy stays intact and one good block can serve many
// cases.
Bytes WithU32(Bytes dib, size_t offset, uint32_t value) {
  PutU32(dib, offset, value);
  return dib;
}

Bytes Cut(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

// The used-colours field stays 0, which calls for a full table: the codes begin at 40 + 1024 =
// 1064 for 8 bits and at 40 + 64 = 104 for 4 bits. imageSize is separate from the length of data
// so that a case can state a size that disagrees with the bytes present. Any bits value other than
// 8 is treated as RLE4.
Bytes Rle(int32_t width, int32_t height, int bits, std::vector<uint8_t> data, uint32_t imageSize) {
  uint32_t colors = bits == 8 ? 256 : 16;
  Bytes dib = InfoDib(40, width, height, uint16_t(bits), bits == 8 ? DIB_RLE8 : DIB_RLE4, 0, imageSize,
                      colors * 4 + data.size());
  std::copy(data.begin(), data.end(), dib.begin() + 40 + colors * 4);
  return dib;
}

std::vector<RefusedCase> RefusedCases() {
  std::vector<RefusedCase> cases;
  // Four rows of 12 bytes need 48 of the 64 bytes, so this block has room to spare and only the
  // header size written over it below makes it wrong.
  Bytes good = InfoDib(40, 4, 4, 24, DIB_RGB, 0, 0, 64);
  for (uint32_t size : {0u, 1u, 4u, 11u, 13u, 39u, 41u, 64u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    cases.push_back({"header size not understood", WithU32(good, 0, size)});
  }
  // Below 4 bytes even the header size field is incomplete; at 39 the stated 40-byte header lacks
  // its last byte.
  for (size_t n : {0, 1, 3, 4, 11, 39}) {
    cases.push_back({"shorter than any header", Cut(good, n)});
  }
  cases.push_back({"124-byte header cut at 100", Cut(InfoDib(124, 1, 1, 24, 0, 0, 0, 4), 100)});
  cases.push_back({"core header cut at 11", Cut(CoreDib(1, 1, 24, 4), 11)});
  cases.push_back({"used colours 65535 in a 48-byte block", InfoDib(40, 1, 1, 8, DIB_RGB, 65535, 0, 8)});
  // The block really holds 262144 bytes of table and a 4-byte row, so the refusal must come from
  // the count itself and not from missing room.
  cases.push_back({"used colours 65536 with room for them", InfoDib(40, 1, 1, 8, DIB_RGB, 65536, 0, 65536 * 4 + 4)});
  cases.push_back({"used colours 0xFFFFFFFF", InfoDib(40, 1, 1, 8, DIB_RGB, 0xFFFFFFFF, 0, 64)});
  cases.push_back({"8-bit, no used colours: a 256-entry table in a small block", InfoDib(40, 1, 1, 8, 0, 0, 0, 100)});
  // The product of width, height and bits does not fit in 32 bits. A size that wrapped round could
  // look small enough for 64 bytes, so these cases need wide arithmetic or an earlier limit.
  cases.push_back({"huge width and height, 32-bit", InfoDib(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 0, 64)});
  // One row alone takes 268435456 bytes here, although the bit count is the smallest.
  cases.push_back({"huge width, 1-bit, one row", InfoDib(40, 0x7FFFFFFF, 1, 1, 0, 2, 0, 64)});
  cases.push_back({"huge top-down height", InfoDib(40, 1, -0x7FFFFFFF, 24, 0, 0, 0, 64)});
  // INT32_MIN has no positive counterpart in 32 bits, so the number of rows cannot be found by
  // negating it as an int32_t.
  cases.push_back({"lowest height", InfoDib(40, 1, INT32_MIN, 24, 0, 0, 0, 64)});
  cases.push_back({"width 0", InfoDib(40, 0, 1, 24, 0, 0, 0, 64)});
  cases.push_back({"negative width", InfoDib(40, -4, 1, 24, 0, 0, 0, 64)});
  cases.push_back({"height 0", InfoDib(40, 1, 0, 24, 0, 0, 0, 64)});
  cases.push_back({"core 65535 x 65535", CoreDib(0xFFFF, 0xFFFF, 24, 64)});
  cases.push_back({"core width 0", CoreDib(0, 1, 24, 64)});
  cases.push_back({"core height 0", CoreDib(1, 0, 24, 64)});
  for (uint16_t bits : {0, 2, 3, 7, 9, 15, 33, 64, 0xFFFF}) {
    cases.push_back({"info bit count not understood", InfoDib(40, 1, 1, bits, 0, 0, 0, 64)});
  }
  // 16 and 32 bits are accepted with an info header but not with a core header.
  for (uint16_t bits : {0, 2, 16, 32}) cases.push_back({"core bit count not understood", CoreDib(1, 1, bits, 64)});
  for (uint32_t compression : {4u, 5u, 6u, 7u, 11u, 0xFFFFFFFFu}) {
    cases.push_back({"compression not understood", InfoDib(40, 1, 1, 24, compression, 0, 4, 64)});
  }
  cases.push_back({"bit fields at 24 bits", InfoDib(40, 1, 1, 24, DIB_BITFIELDS, 0, 0, 64)});
  // The 2000 bytes would hold masks, a 256-entry table and the pixel row, so the mismatch of bit
  // count and compression has to be the reason for refusal.
  cases.push_back({"bit fields at 8 bits", InfoDib(40, 1, 1, 8, DIB_BITFIELDS, 0, 0, 2000)});
  // The three masks need 12 bytes and only 8 follow the header. The next case has all 12 and then
  // nothing left for the single 4-byte row.
  cases.push_back({"bit fields, masks cut short", InfoDib(40, 1, 1, 16, DIB_BITFIELDS, 0, 0, 8)});
  cases.push_back({"bit fields, masks but no pixels", InfoDib(40, 1, 1, 16, DIB_BITFIELDS, 0, 0, 12)});
  // Rle builds a matching pair of bit count and compression; overwriting the compression field at
  // offset 16 makes them disagree.
  cases.push_back({"RLE8 at 4 bits", WithU32(Rle(2, 1, 4, {0, 1}, 2), 16, DIB_RLE8)});
  cases.push_back({"RLE4 at 8 bits",
                   WithU32(Rle(2, 1, 8, {0, 1}, 2), 16, DIB_RLE4)});
  // The codes are complete here and in the next three cases: a run of two pixels, then end of
  // bitmap. Only the stated image size or the row order is at fault.
  cases.push_back({"RLE8 image size 0", Rle(2, 1, 8, {2, 5, 0, 1}, 0)});
  cases.push_back({"RLE8 image size past the end", Rle(2, 1, 8, {2, 5, 0, 1}, 5)});
  cases.push_back({"RLE8 image size 0xFFFFFFFF", Rle(2, 1, 8, {2, 5, 0, 1}, 0xFFFFFFFF)});
  cases.push_back({"RLE8 rows top-down", Rle(2, -1, 8, {2, 5, 0, 1}, 4)});
  cases.push_back({"RLE8 odd byte left over", Rle(2, 1, 8, {2, 5, 7}, 3)});
  cases.push_back({"RLE8 absolute run past the data", Rle(8, 1, 8, {0, 5, 1, 2, 3, 4}, 6)});
  // An absolute run is padded to an even number of bytes, so a run of 3 needs 4 bytes after its
  // code, and the data ends after 3.
  cases.push_back({"RLE8 absolute run without its pad byte", Rle(8, 1, 8, {0, 3, 1, 2, 3}, 5)});
  cases.push_back({"RLE8 delta cut short", Rle(8, 2, 8, {0, 2, 1}, 3)});
  // Seven 4-bit pixels take 4 bytes, two to a byte and rounded up, but only 3 follow the code.
  cases.push_back({"RLE4 absolute run past the data", Rle(8, 1, 4, {0, 7, 0x12, 0x34, 0x56}, 5)});
  return cases;
}

TEST(DibCheck, RefusesWhatDoesNotFitOrIsNotUnderstood) {
  for (const RefusedCase& c : RefusedCases()) {
    SCOPED_TRACE(c.what);
    Bytes dib = c.dib;  // exactly sized
    DibLayout layout;
    // The known filler makes any write to the layout visible. Width is the field checked
    // afterwards, and 0xA5A5A5A5 as an int32_t is negative, so no accepted width could equal it.
    std::memset(&layout, 0xA5, sizeof layout);
    EXPECT_EQ(DibCheck(dib.data(), dib.size(), &layout), 0);
    EXPECT_EQ(layout.width, int32_t(0xA5A5A5A5)) << "a refused block leaves the layout untouched";
    Bytes file = BitmapFile(dib, 54);
    EXPECT_EQ(DibCheckFile(file.data(), file.size(), nullptr), 0);
    uint8_t palette[64];
    EXPECT_EQ(DibFillLogicalPalette(dib.data(), dib.size(), palette, sizeof palette), 0);
    // The offset queries stay inside the block, whatever they answer.
    (void)DibColorCount(dib.data(), dib.size());
    (void)DibColorTableSize(dib.data(), dib.size());
    (void)DibPixels(dib.data(), dib.size());
  }
  EXPECT_EQ(DibCheck(nullptr, 1000, nullptr), 0);
  EXPECT_EQ(DibColorCount(nullptr, 1000), 0);
  EXPECT_EQ(DibPixels(nullptr, 1000), 0u);
}

TEST(DibCheck, AcceptsRleDataThatStaysInsideItsImageSize) {
  struct {
    const char* what;
    Bytes dib;
    // The expected pixelsSize is the stated image size, not the rest of the block: the last case
    // has 6 bytes after its table but states 4. In the case with bytes after the end of bitmap,
    // the pair 0, 200 read as a code would be an absolute run of 200 pixels reaching far past the
    // data.
    uint32_t size;
  } cases[] = {
      {"runs, end of line, end of bitmap", Rle(4, 2, 8, {4, 9, 0, 0, 2, 1, 2, 2, 0, 1}, 10), 10},
      {"no end of bitmap: the data simply ends", Rle(4, 1, 8, {4, 9}, 2), 2},
      {"bytes after end of bitmap are not read as codes", Rle(4, 1, 8, {4, 9, 0, 1, 0, 200}, 6), 6},
      {"absolute run of 3, padded", Rle(4, 1, 8, {0, 3, 1, 2, 3, 0, 0, 1}, 8), 8},
      {"delta", Rle(4, 4, 8, {0, 2, 1, 2, 4, 9, 0, 1}, 8), 8},
      {"RLE4 absolute run of 5: 3 bytes and a pad", Rle(8, 1, 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, 8), 8},
      {"image size shorter than the block", Rle(4, 1, 8, {4, 9, 0, 1, 77, 77}, 4), 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    DibLayout layout;
    ASSERT_EQ(DibCheck(c.dib.data(), c.dib.size(), &layout), 1);
    EXPECT_EQ(layout.pixelsSize, c.size);
  }
}

TEST(DibPalette, EntriesAreTheColourTableInOrderAsRedGreenBlue) {
  // Info form: entries blue, green, red, reserved; a 124-byte header puts the table at 124.
  for (uint32_t header : {40u, 124u}) {
    Bytes dib = InfoDib(header, 1, 1, 8, DIB_RGB, 3, 0, 12 + 4);
    // The reserved byte is 0xEE so that copying it into the palette would show up against the 0
    // expected in the fourth byte of each entry.
    const uint8_t table[12] = {0x01, 0x02, 0x03, 0xEE, 0x10, 0x20, 0x30, 0xEE, 0xFF, 0x00, 0x80, 0xEE};
    std::memcpy(&dib[header], table, sizeof table);
    // For 3 colours the required size is 3 * 4 + 8 = 20 bytes, of which 16 are written; the filler
    // reveals whether the last four are touched.
    uint8_t palette[3 * 4 + 8];
    std::memset(palette, 0x5A, sizeof palette);
    ASSERT_EQ(DibFillLogicalPalette(dib.data(), dib.size(), palette, sizeof palette), 3) << header;
    // The first four bytes are the version 0x0300 and the count 3, both little-endian. The entries
    // follow with red and blue exchanged: 01 02 03 in the table becomes 03 02 01 in the palette.
    const uint8_t expected[16] = {0x00, 0x03, 3, 0, 0x03, 0x02, 0x01, 0, 0x30, 0x20, 0x10, 0, 0x80, 0x00, 0xFF, 0};
    EXPECT_EQ(0, std::memcmp(palette, expected, sizeof expected)) << header;
    EXPECT_EQ(palette[16], 0x5A) << "only count * 4 + 4 bytes are written";
  }
  // Core form: 3-byte entries.
  Bytes core = CoreDib(1, 1, 1, 6 + 4);
  const uint8_t table[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::memcpy(&core[12], table, sizeof table);
  // Two colours need 2 * 4 + 8 = 16 bytes, exactly this size. The buffer is used again below for
  // one colour, which needs 12.
  uint8_t palette[16];
  ASSERT_EQ(DibFillLogicalPalette(core.data(), core.size(), palette, sizeof palette), 2);
  const uint8_t expected[12] = {0x00, 0x03, 2, 0, 0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0};
  EXPECT_EQ(0, std::memcmp(palette, expected, sizeof expected));
  // Bit fields with a 40-byte header: the table follows the masks.
  Bytes fields = InfoDib(40, 1, 1, 16, DIB_BITFIELDS, 1, 0, 12 + 4 + 4);
  const uint8_t entry[4] = {0xAA, 0xBB, 0xCC, 0};
  // The offset 52 is the 40-byte header plus three 4-byte masks. Reading the entry at 40 would
  // return pattern bytes from the masks instead.
  std::memcpy(&fields[52], entry, sizeof entry);
  ASSERT_EQ(DibFillLogicalPalette(fields.data(), fields.size(), palette, sizeof palette), 1);
  EXPECT_EQ(palette[4], 0xCC);
  EXPECT_EQ(palette[5], 0xBB);
  EXPECT_EQ(palette[6], 0xAA);
}

TEST(DibPalette, NoneWithoutTableOrRoom) {
  Bytes trueColour = InfoDib(40, 1, 1, 24, DIB_RGB, 0, 0, 4);
  uint8_t palette[2048];
  EXPECT_EQ(DibFillLogicalPalette(trueColour.data(), trueColour.size(), palette, sizeof palette), 0);
  Bytes eightBit = InfoDib(40, 1, 1, 8, DIB_RGB, 0, 0, 1024 + 4);
  EXPECT_EQ(DibLogicalPaletteSize(256), 256u * 4 + 8);
  // A buffer of 1031 bytes is refused although only 256 * 4 + 4 = 1028 would be written: the
  // required size is the full 1032 that DibLogicalPaletteSize reports.
  EXPECT_EQ(DibFillLogicalPalette(eightBit.data(), eightBit.size(), palette, 256 * 4 + 7), 0);
  EXPECT_EQ(DibFillLogicalPalette(eightBit.data(), eightBit.size(), palette, 256 * 4 + 8), 256);
  EXPECT_EQ(DibFillLogicalPalette(eightBit.data(), eightBit.size(), nullptr, 4096), 0);
}

// The accepted extensions in the cases are bmp, bpt and tmp in either letter case. A dot in a
// folder name does not count, as "dir.bmp\\picture" shows, while a name that is nothing but ".bmp"
// passes.
TEST(PictureName, ExtensionAfterTheLastDotDecides) {
  struct {
    const char* path;
    int accepted;
  } cases[] = {
      {"open.bmp", 1},          {"OPEN.BMP", 1},        {"disk.Bpt", 1},         {"x.tmp", 1},
      {"C:\\a b\\sw-top_on.bMp", 1}, {"a.gif.bmp", 1},  {"picture.gif", 0},      {"picture.bmpx", 0},
      {"picture.bm", 0},        {"picture", 0},         {"", 0},                 {"picture.", 0},
      {"dir.bmp\\picture", 0},  {".bmp", 1},            {"a.bmp.gif", 0},
  };
  for (auto& c : cases) EXPECT_EQ(PictureNameAccepted(c.path), c.accepted) << c.path;
  EXPECT_EQ(PictureNameAccepted(nullptr), 0);
}

}  // namespace
