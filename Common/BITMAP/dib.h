// Packed device-independent bitmaps (DIBs): where the colour table and the pixel data of a packed DIB
// lie, whether a block read from a picture file really holds them, and the logical palette of its
// colour table. Portable: plain arithmetic on bytes, the same in both trees.
//
// A packed DIB is one contiguous block: a bitmap header, the colour table, the pixel data, with no
// file header in front. A bitmap file is the 14-byte file header ("BM", then 12 bytes that are not
// used, the pixel offset among them) followed by the packed DIB up to the end of the file. Pixel data
// is always found right after the colour table; the file header's pixel offset is never consulted.
//
// Header forms, told apart by the header's first field (its size, u32 little-endian):
//   12                     core header: width u16 at 4, height u16 at 6, bit count u16 at 10;
//                          colour entries of 3 bytes (blue, green, red)
//   40, 52, 56, 108, 124   info header, and the longer headers that begin with one (read as the info
//                          header they begin with): width i32 at 4, height i32 at 8 (negative: rows
//                          stored top-down), bit count u16 at 14, compression u32 at 16, image size
//                          u32 at 20, used colours u32 at 32; colour entries of 4 bytes (blue, green,
//                          red, reserved). With a 40-byte header and bit-field compression the three
//                          4-byte colour masks follow the header, before the colour table.
//   anything else          not understood: no colours, no pixels, refused by DibCheck.
//
// Nothing here trusts the block. Every operation is given the block and its size, reads only inside
// it, and computes in 64 bits, so no count or dimension in a file can make it read or point outside.
// A null block is treated as an empty one. Nothing is allocated and no state is kept.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  DIB_FILE_HEADER_SIZE = 14,
  DIB_FILE_SIGNATURE = 0x4D42,  // "BM" read as a little-endian u16
  DIB_CORE_HEADER_SIZE = 12,
  DIB_INFO_HEADER_SIZE = 40,
};

enum DibForm { DIB_FORM_NONE = 0, DIB_FORM_CORE = 1, DIB_FORM_INFO = 2 };

// Compression codes of the info header that a screen bitmap can be made from.
enum { DIB_RGB = 0, DIB_RLE8 = 1, DIB_RLE4 = 2, DIB_BITFIELDS = 3 };

// The form of the header that begins the block: DIB_FORM_NONE when fewer than 4 bytes are given or
// the size field is none of 12, 40, 52, 56, 108, 124.
int DibHeaderForm(const uint8_t* dib, size_t size);

// Number of colour-table entries: for an info header whose used-colours field is not 0, that field's
// low 16 bits, whatever the bit count; otherwise 2, 16 or 256 for bit counts 1, 4 and 8 and 0 for any
// other. 0 when the header is not understood or does not fit in the block.
uint16_t DibColorCount(const uint8_t* dib, size_t size);

// Size of the colour table in bytes: DibColorCount times 4 (info form) or 3 (core form). It is held
// in 32 bits, since 65535 four-byte entries do not fit in 16. 0 when the header is not understood.
uint32_t DibColorTableSize(const uint8_t* dib, size_t size);

// Offset of the colour table from the start of the block: the header's size field, plus 12 for the
// colour masks of a 40-byte header with bit-field compression. 0 when the header is not understood.
uint32_t DibColorTableOffset(const uint8_t* dib, size_t size);

// Offset of the pixel data from the start of the block: DibColorTableOffset plus DibColorTableSize.
// 0 when the header is not understood. The offset alone says nothing of whether the pixels fit; see
// DibCheck.
uint32_t DibPixels(const uint8_t* dib, size_t size);

// What DibCheck found in a block it accepted. Offsets and sizes are in bytes from the start of the
// block, and every range they give lies inside it.
struct DibLayout {
  int form;                   // DIB_FORM_CORE or DIB_FORM_INFO
  uint32_t headerSize;        // the size field
  int32_t width;              // > 0
  int32_t height;             // != 0; negative only for top-down uncompressed or bit-field rows
  uint16_t bitCount;          // core: 1, 4, 8, 24; info: 1, 4, 8, 16, 24, 32
  uint32_t compression;       // DIB_RGB (always for the core form), DIB_RLE8, DIB_RLE4, DIB_BITFIELDS
  uint16_t colorCount;        // DibColorCount
  uint32_t colorEntrySize;    // 3 (core) or 4 (info)
  uint32_t colorTableOffset;  // DibColorTableOffset
  uint32_t colorTableSize;    // DibColorTableSize
  uint32_t pixelsOffset;      // DibPixels
  uint32_t pixelsSize;        // bytes of pixel data a screen bitmap is made from: rows of
                              // (width * bitCount rounded up to 32 bits) / 8 bytes, times |height|;
                              // for RLE the header's image size
};

// Checks that the block holds a whole packed DIB that a screen bitmap can be made from, reading
// nothing outside it. Refused (result 0, layout untouched): a header not understood or cut short; a
// width of 0 or less, a height of 0 (or the lowest 32-bit value); a bit count or compression other
// than those listed in DibLayout, RLE8 with a bit count other than 8, RLE4 other than 4, bit fields
// other than 16 or 32, RLE rows stored top-down; a used-colours field above 65535; colour masks, a
// colour table or pixel data that do not fit in the block; RLE data whose image size is 0 or passes
// the end of the block, or whose runs, escapes or absolute runs pass the end of that image size.
// Accepted: result 1 and *layout filled (layout may be null when only the answer is wanted).
int DibCheck(const uint8_t* dib, size_t size, DibLayout* layout);

// A whole bitmap file: the "BM" signature, the rest of the 14-byte file header (not used), then
// DibCheck of everything after it. Result 1 with *layout describing the packed DIB (offsets from the
// start of the DIB, byte 14 of the file), or 0.
int DibCheckFile(const uint8_t* file, size_t size, DibLayout* layout);

// The logical palette of a DIB's colour table, in the platform's layout: version 0x300 (u16), number
// of entries (u16), then one 4-byte entry per colour (red, green, blue, flags 0) in colour-table order.
// DibLogicalPaletteSize is the size of the block to allocate for it, count * 4 + 8 (one entry more
// than the palette holds; the rest of the block stays as the caller filled it).
uint32_t DibLogicalPaletteSize(uint16_t colorCount);
// Writes the logical palette of the DIB into out (outSize bytes). Returns the number of entries
// written; 0 (out untouched) when DibCheck refuses the block, it has no colour table, or outSize is
// smaller than DibLogicalPaletteSize of its count.
int DibFillLogicalPalette(const uint8_t* dib, size_t size, uint8_t* out, size_t outSize);

// The picture-file name filter: the extension is the text after the last "." anywhere in the path,
// accepted when it is "bmp", "bpt" or "tmp" in any case. 0 for a null path, a path without ".", or any
// other extension (".gif", ".bmpx", an empty one).
int PictureNameAccepted(const char* path);
