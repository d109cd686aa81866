// Pictures for the bitmap tests; see test_pictures.h.
#include "Common/BITMAP/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// Test input comes from two sources here: picture files read whole from a folder fixed at build
// time, and blocks assembled in memory. The assembled ones are layered: the Put functions store
// little-endian fields, InfoDib and CoreDib use them to write a header and pattern bytes, and
// BitmapFile prepends the 14-byte file header. Bitmap24File and Bitmap4File start from InfoDib,
// replace the pattern with real colours and pass the result to BitmapFile. Apart from the bounds
// of the header length, the builders store the values they are given unchecked, which lets tests
// make contradictory blocks.
std::string PicturePath(const std::string& name) {
  std::string path = std::string(TAVRIN_BITMAP_PICTURES) + "/" + name;
#ifdef _WIN32
  // Wine shows the Unix root as drive Z:.
  path = "Z:" + path;
#endif
  return path;
}

// Failure is recorded without stopping the test and an empty vector comes back, so a caller must
// check the size before indexing.
Bytes ReadPicture(const std::string& name) {
  Bytes bytes;
  std::string path = PicturePath(name);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "picture " << path << " is missing (make_pictures.sh writes it at build time)";
    return bytes;
  }
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  if (bytes.empty()) ADD_FAILURE() << "picture " << path << " is empty";
  return bytes;
}

// The vector must already reach offset + 2, since nothing here grows it. Bits of value above the
// low 16 are dropped.
void PutU16(Bytes& bytes, size_t offset, uint32_t value) {
  bytes[offset] = uint8_t(value);
  bytes[offset + 1] = uint8_t(value >> 8);
}

void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The result is 32 bits wide so that GetU32 can shift the upper half left by 16 without losing it.
uint32_t GetU16(const Bytes& bytes, size_t offset) { return bytes[offset] | uint32_t(bytes[offset + 1]) << 8; }

uint32_t GetU32(const Bytes& bytes, size_t offset) {
  return GetU16(bytes, offset) | GetU16(bytes, offset + 2) << 16;
}

namespace {
// The value depends on the absolute index, so neighbouring bytes differ and data read from a wrong
// offset tends to show. Byte 40, for example, gets 40 * 7 + 3 = 283, stored as 27.
void FillPattern(Bytes& bytes, size_t from) {
  for (size_t i = from; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
}
}  // namespace

Bytes InfoDib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
              uint32_t usedColors, uint32_t imageSize, size_t after) {
  // The size field always receives headerSize as given, but a length outside 40 to 4096 allocates
  // only 40 header bytes. A stated size of 0xFFFFFFFF thus costs no memory, and the fields up to
  // offset 35 still fit.
  size_t written = headerSize >= 40 && headerSize <= 4096 ? headerSize : 40;
  Bytes dib(written + after, 0);
  PutU32(dib, 0, headerSize);
  PutU32(dib, 4, uint32_t(width));
  PutU32(dib, 8, uint32_t(height));
  PutU16(dib, 12, 1);
  PutU16(dib, 14, bitCount);
  PutU32(dib, 16, compression);
  PutU32(dib, 20, imageSize);
  PutU32(dib, 32, usedColors);
  FillPattern(dib, written);
  return dib;
}

Bytes CoreDib(uint16_t width, uint16_t height, uint16_t bitCount, size_t after) {
  Bytes dib(12 + after, 0);
  PutU32(dib, 0, 12);
  PutU16(dib, 4, width);
  PutU16(dib, 6, height);
  PutU16(dib, 8, 1);
  PutU16(dib, 10, bitCount);
  FillPattern(dib, 12);
  return dib;
}

Bytes BitmapFile(const Bytes& dib, uint32_t pixelOffset) {
  Bytes file(14 + dib.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, uint32_t(file.size()));
  PutU32(file, 10, pixelOffset);
  std::copy(dib.begin(), dib.end(), file.begin() + 14);
  return file;
}

Bytes Bitmap24File(int width, int height, uint32_t (*colour)(int x, int y)) {
  size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  Bytes dib = InfoDib(40, width, height, 24, 0, 0, uint32_t(stride * height), stride * height);
  for (int y = 0; y < height; ++y) {
    // Row 0 is the top of the picture but is stored last: with height 3 it lands two strides after
    // the start of the pixels.
    uint8_t* row = &dib[40 + stride * size_t(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      uint32_t c = colour(x, y);
      row[3 * x] = uint8_t(c >> 16);  // blue, green, red
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c);
    }
    for (size_t pad = size_t(width) * 3; pad < stride; ++pad) row[pad] = 0;
  }
  return BitmapFile(dib, 54);
}

Bytes Bitmap4File(int width, int height, const uint32_t table[16], int (*index)(int x, int y)) {
  size_t stride = (size_t(width) * 4 + 31) / 32 * 4;
  Bytes dib = InfoDib(40, width, height, 4, 0, 16, uint32_t(stride * height), 64 + stride * height);
  for (int i = 0; i < 16; ++i) {
    dib[40 + 4 * i] = uint8_t(table[i] >> 16);
    dib[40 + 4 * i + 1] = uint8_t(table[i] >> 8);
    dib[40 + 4 * i + 2] = uint8_t(table[i]);
    dib[40 + 4 * i + 3] = 0;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &dib[104 + stride * size_t(height - 1 - y)];
    // InfoDib left pattern bytes here, and the pixels are merged in with |=, so the row must be
    // zero first.
    for (size_t b = 0; b < stride; ++b) row[b] = 0;
    for (int x = 0; x < width; ++x) {
      int v = index(x, y) & 15;
      // The even pixel takes the high half of the byte: for x = 2 and x = 3 with indices 10 and 5,
      // byte 1 becomes 0xA5.
      row[x / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v);
    }
  }
  return BitmapFile(dib, 118);
}
