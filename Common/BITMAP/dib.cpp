// Packed DIB arithmetic; see dib.h. Every read goes through the bounded readers below.
#include "Common/BITMAP/dib.h"

namespace {

// Little-endian reads at an offset; 0 when the field does not lie inside the block.
uint32_t ReadU16(const uint8_t* block, size_t size, size_t offset) {
  // The size test comes first so that size - 2 cannot wrap, and subtracting there avoids an
  // overflow in offset + 2.
  if (block == nullptr || size < 2 || offset > size - 2) return 0;
  return uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8;
}

uint32_t ReadU32(const uint8_t* block, size_t size, size_t offset) {
  if (block == nullptr || size < 4 || offset > size - 4) return 0;
  return uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 | uint32_t(block[offset + 2]) << 16 |
         uint32_t(block[offset + 3]) << 24;
}

// The fields this module reads, at their offsets in each form.
constexpr size_t kCoreWidth = 4, kCoreHeight = 6, kCoreBitCount = 10;
constexpr size_t kInfoWidth = 4, kInfoHeight = 8, kInfoBitCount = 14, kInfoCompression = 16,
                 kInfoImageSize = 20, kInfoUsedColors = 32;
constexpr uint32_t kColorMasksSize = 12;  // red, green and blue masks after a 40-byte header

// The form and whether the whole header lies inside the block.
int WholeHeaderForm(const uint8_t* dib, size_t size) {
  // The first four bytes hold the header's own size. Once that fits the block, the fixed field
  // offsets of the form lie inside it as well, so a 0 from the readers is then a stored value.
  int form = DibHeaderForm(dib, size);
  if (form == DIB_FORM_NONE || ReadU32(dib, size, 0) > size) return DIB_FORM_NONE;
  return form;
}

// Separate masks count only after a 40-byte header. The longer headers have room for them within
// their own size, and adding 12 there would shift the colour table and pixels.
uint32_t ColorMasksSize(const uint8_t* dib, size_t size) {
  if (ReadU32(dib, size, 0) == DIB_INFO_HEADER_SIZE && ReadU32(dib, size, kInfoCompression) == DIB_BITFIELDS)
    return kColorMasksSize;
  return 0;
}

// Walks RLE data (8-bit or 4-bit codes) and answers whether every code and the bytes it brings lie
// inside the data. The data may end with an end-of-bitmap code or at the end of a code.
bool RleFits(const uint8_t* data, uint64_t size, bool eightBit) {
  // Codes come in byte pairs, and at never passes size, so size - at cannot wrap.
  uint64_t at = 0;
  while (at < size) {
    if (size - at < 2) return false;
    uint8_t count = data[at], code = data[at + 1];
    at += 2;
    if (count != 0 || code == 0) continue;  // a run, or end of line
    // Bytes after the end-of-bitmap code are not examined.
    if (code == 1) return true;             // end of bitmap
    uint64_t follow;
    if (code == 2) {
      follow = 2;  // delta: right and down
    } else if (eightBit) {
      // Three literal pixels take 3 bytes, padded to 4.
      follow = (uint64_t(code) + 1) & ~uint64_t(1);  // one byte a pixel, padded to 16 bits
    } else {
      // Five literal pixels take 3 bytes, padded to 4: (5 + 3) / 4 * 2.
      follow = (uint64_t(code) + 3) / 4 * 2;  // two pixels a byte, padded to 16 bits
    }
    if (follow > size - at) return false;
    at += follow;
  }
  return true;
}

}  // namespace

// Four bytes are enough to tell the form. Whether the rest of the header is present is left to
// WholeHeaderForm. The info sizes share the field offsets of the 40-byte header, so one set of
// constants serves them.
int DibHeaderForm(const uint8_t* dib, size_t size) {
  if (dib == nullptr || size < 4) return DIB_FORM_NONE;
  switch (ReadU32(dib, size, 0)) {
    case DIB_CORE_HEADER_SIZE:
      return DIB_FORM_CORE;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
      return DIB_FORM_INFO;
    default:
      return DIB_FORM_NONE;
  }
}

uint16_t DibColorCount(const uint8_t* dib, size_t size) {
  int form = WholeHeaderForm(dib, size);
  if (form == DIB_FORM_NONE) return 0;
  uint32_t bitCount;
  if (form == DIB_FORM_INFO) {
    uint32_t used = ReadU32(dib, size, kInfoUsedColors);
    // A stated count wins over the bit depth, even at 16, 24 or 32 bits. Only its low 16 bits
    // survive, which is why DibCheck refuses larger counts.
    if (used != 0) return uint16_t(used & 0xFFFF);
    bitCount = ReadU16(dib, size, kInfoBitCount);
  } else {
    bitCount = ReadU16(dib, size, kCoreBitCount);
  }
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

uint32_t DibColorTableSize(const uint8_t* dib, size_t size) {
  int form = WholeHeaderForm(dib, size);
  if (form == DIB_FORM_NONE) return 0;
  // An 8-bit picture with no stated count has 256 * 4 = 1024 bytes of table in the info form and
  // 256 * 3 = 768 in the core form.
  return uint32_t(DibColorCount(dib, size)) * (form == DIB_FORM_INFO ? 4u : 3u);
}

uint32_t DibColorTableOffset(const uint8_t* dib, size_t size) {
  if (WholeHeaderForm(dib, size) == DIB_FORM_NONE) return 0;
  return ReadU32(dib, size, 0) + ColorMasksSize(dib, size);
}

// An 8-bit picture with a 40-byte header and a full table has its pixels at 40 + 1024 = 1064. The
// sum is not compared with size here; DibCheck does that.
uint32_t DibPixels(const uint8_t* dib, size_t size) {
  if (WholeHeaderForm(dib, size) == DIB_FORM_NONE) return 0;
  return DibColorTableOffset(dib, size) + DibColorTableSize(dib, size);
}

// Results gather in a local copy that reaches layout only on success, so a refused DIB leaves the
// caller's structure untouched. A null layout asks for the verdict alone.
int DibCheck(const uint8_t* dib, size_t size, DibLayout* layout) {
  int form = WholeHeaderForm(dib, size);
  if (form == DIB_FORM_NONE) return 0;

  DibLayout found{};
  found.form = form;
  found.headerSize = ReadU32(dib, size, 0);
  int64_t width, height;
  if (form == DIB_FORM_CORE) {
    width = ReadU16(dib, size, kCoreWidth);
    height = ReadU16(dib, size, kCoreHeight);
    found.bitCount = uint16_t(ReadU16(dib, size, kCoreBitCount));
    found.compression = DIB_RGB;
    found.colorEntrySize = 3;
    if (found.bitCount != 1 && found.bitCount != 4 && found.bitCount != 8 && found.bitCount != 24) return 0;
  } else {
    width = int32_t(ReadU32(dib, size, kInfoWidth));
    // The height is signed: a negative one marks a picture stored top row first.
    height = int32_t(ReadU32(dib, size, kInfoHeight));
    found.bitCount = uint16_t(ReadU16(dib, size, kInfoBitCount));
    found.compression = ReadU32(dib, size, kInfoCompression);
    found.colorEntrySize = 4;
    // DibColorCount would cut 65537 down to 1 and misplace the pixels, so such a count is refused
    // before it is used.
    if (ReadU32(dib, size, kInfoUsedColors) > 0xFFFF) return 0;
    switch (found.bitCount) {
      case 1:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      default:
        return 0;
    }
    switch (found.compression) {
      case DIB_RGB:
        break;
      case DIB_RLE8:
        if (found.bitCount != 8 || height < 0) return 0;
        break;
      case DIB_RLE4:
        if (found.bitCount != 4 || height < 0) return 0;
        break;
      case DIB_BITFIELDS:
        if (found.bitCount != 16 && found.bitCount != 32) return 0;
        break;
      default:
        return 0;
    }
  }
  // A zero height would divide by zero in the row check below, and INT32_MIN has no positive
  // counterpart in int32_t.
  if (width <= 0 || height == 0 || height == INT32_MIN) return 0;
  found.width = int32_t(width);
  found.height = int32_t(height);

  found.colorCount = DibColorCount(dib, size);
  found.colorTableOffset = DibColorTableOffset(dib, size);
  found.colorTableSize = DibColorTableSize(dib, size);
  // The offsets are at most 124 + 12 + 65535 * 4, so this sum cannot wrap.
  uint64_t pixelsOffset = uint64_t(found.colorTableOffset) + found.colorTableSize;
  if (pixelsOffset > size) return 0;  // masks or colour table cut short
  found.pixelsOffset = uint32_t(pixelsOffset);
  uint64_t available = size - pixelsOffset;

  uint64_t pixelsSize;
  if (found.compression == DIB_RLE8 || found.compression == DIB_RLE4) {
    // The length of compressed data does not follow from the dimensions, so the header must state
    // it; zero is refused.
    pixelsSize = ReadU32(dib, size, kInfoImageSize);
    if (pixelsSize == 0 || pixelsSize > available) return 0;
    if (!RleFits(dib + pixelsOffset, pixelsSize, found.compression == DIB_RLE8)) return 0;
  } else {
    // Rows are padded to 32 bits: 10 pixels at 24 bits are 240 bits, so (240 + 31) / 32 * 4 = 32
    // bytes.
    uint64_t rowSize = (uint64_t(width) * found.bitCount + 31) / 32 * 4;
    uint64_t rows = height < 0 ? uint64_t(-height) : uint64_t(height);
    // Dividing instead of multiplying keeps the test free of overflow, and passing it proves that
    // rowSize * rows fits in what is available.
    if (rowSize > available / rows) return 0;
    pixelsSize = rowSize * rows;
  }
  // Keeps the end of the pixels, not just their start, within 32 bits.
  if (pixelsOffset + pixelsSize > 0xFFFFFFFFu) return 0;
  found.pixelsSize = uint32_t(pixelsSize);

  if (layout != nullptr) *layout = found;
  return 1;
}

// Only the signature is used from the file header. Offsets in the layout count from the DIB header
// after it, not from the start of the file.
int DibCheckFile(const uint8_t* file, size_t size, DibLayout* layout) {
  if (file == nullptr || size < DIB_FILE_HEADER_SIZE) return 0;
  if (ReadU16(file, size, 0) != DIB_FILE_SIGNATURE) return 0;
  return DibCheck(file + DIB_FILE_HEADER_SIZE, size - DIB_FILE_HEADER_SIZE, layout);
}

// Four bytes of version and count, four for each colour, and four more that DibFillLogicalPalette
// leaves unwritten: 256 colours give 1032 bytes, of which 1028 are filled.
uint32_t DibLogicalPaletteSize(uint16_t colorCount) { return uint32_t(colorCount) * 4 + 8; }

int DibFillLogicalPalette(const uint8_t* dib, size_t size, uint8_t* out, size_t outSize) {
  DibLayout layout;
  // DibCheck has to pass first, because the loop below reads the colour table directly and relies
  // on it lying inside the block. Zero is returned before anything is written to out.
  if (out == nullptr || !DibCheck(dib, size, &layout) || layout.colorCount == 0) return 0;
  if (outSize < DibLogicalPaletteSize(layout.colorCount)) return 0;
  out[0] = 0x00;  // version 0x300
  out[1] = 0x03;
  out[2] = uint8_t(layout.colorCount & 0xFF);
  out[3] = uint8_t(layout.colorCount >> 8);
  for (uint32_t i = 0; i < layout.colorCount; ++i) {
    // The step is 3 or 4 bytes by header form, while the target entry is 4 bytes in red, green,
    // blue order, so the outer two are swapped.
    const uint8_t* entry = dib + layout.colorTableOffset + i * layout.colorEntrySize;  // blue, green, red
    uint8_t* target = out + 4 + i * 4;
    target[0] = entry[2];
    target[1] = entry[1];
    target[2] = entry[0];
    target[3] = 0;
  }
  return layout.colorCount;
}

int PictureNameAccepted(const char* path) {
  if (path == nullptr) return 0;
  const char* extension = nullptr;
  for (const char* at = path; *at != '\0'; ++at) {
    // The last dot wins, so "open.bmp.txt" is judged by "txt" and refused.
    if (*at == '.') extension = at + 1;
  }
  if (extension == nullptr) return 0;
  static const char* const kAccepted[] = {"bmp", "bpt", "tmp"};
  for (const char* accepted : kAccepted) {
    size_t i = 0;
    for (; accepted[i] != '\0'; ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != accepted[i]) break;
    }
    // Both strings must end together: "bm" breaks off in the loop, and "bmpx" fails here on its
    // extra letter.
    if (accepted[i] == '\0' && extension[i] == '\0') return 1;
  }
  return 0;
}
