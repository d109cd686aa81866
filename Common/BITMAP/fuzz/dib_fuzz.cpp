// libFuzzer entry over the packed-DIB check (built by scripts/fuzz): the input is taken both as a
// whole bitmap file and as a packed DIB. Whatever the bytes, nothing may be read outside them, and an
// accepted block must describe ranges that lie inside it and agree with the offset queries; every
// byte of an accepted colour table and pixel range is read, so that a range reaching past the input
// is an AddressSanitizer error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/BITMAP/dib.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

unsigned ReadRange(const uint8_t* bytes, uint32_t offset, uint32_t size) {
  unsigned sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += bytes[offset + i];
  return sum;
}

void CheckAccepted(const uint8_t* dib, size_t size, const DibLayout& layout) {
  Require(layout.width > 0 && layout.height != 0);
  Require(layout.colorTableOffset + layout.colorTableSize == layout.pixelsOffset);
  Require(layout.colorTableSize == uint32_t(layout.colorCount) * layout.colorEntrySize);
  Require(uint64_t(layout.pixelsOffset) + layout.pixelsSize <= size);
  Require(DibPixels(dib, size) == layout.pixelsOffset);
  Require(DibColorCount(dib, size) == layout.colorCount);
  Require(DibColorTableSize(dib, size) == layout.colorTableSize);
  if (layout.compression == DIB_RGB || layout.compression == DIB_BITFIELDS) {
    uint64_t rowSize = (uint64_t(layout.width) * layout.bitCount + 31) / 32 * 4;
    uint64_t rows = layout.height < 0 ? uint64_t(-int64_t(layout.height)) : uint64_t(layout.height);
    Require(rowSize * rows == layout.pixelsSize);
  }
  volatile unsigned sink = ReadRange(dib, layout.colorTableOffset, layout.colorTableSize) +
                           ReadRange(dib, layout.pixelsOffset, layout.pixelsSize);
  (void)sink;

  static uint8_t palette[65535 * 4 + 8];
  int entries = DibFillLogicalPalette(dib, size, palette, sizeof palette);
  Require(entries == layout.colorCount);
}

void Fuzz(const uint8_t* dib, size_t size) {
  (void)DibHeaderForm(dib, size);
  (void)DibColorCount(dib, size);
  (void)DibColorTableSize(dib, size);
  (void)DibColorTableOffset(dib, size);
  (void)DibPixels(dib, size);
  DibLayout layout;
  if (DibCheck(dib, size, &layout)) CheckAccepted(dib, size, layout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz(data, size);
  DibLayout layout;
  int asFile = DibCheckFile(data, size, &layout);
  if (size >= DIB_FILE_HEADER_SIZE && data[0] == 'B' && data[1] == 'M') {
    Require(asFile == DibCheck(data + DIB_FILE_HEADER_SIZE, size - DIB_FILE_HEADER_SIZE, nullptr));
    Fuzz(data + DIB_FILE_HEADER_SIZE, size - DIB_FILE_HEADER_SIZE);
  } else {
    Require(asFile == 0);
  }
  return 0;
}
