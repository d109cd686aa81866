// Pictures for the bitmap tests: the files ImageMagick wrote at build time (make_pictures.sh), and
// packed DIBs and bitmap files built byte by byte for the cases no tool writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// The path of a picture written at build time, in the form the test program's platform opens.
std::string PicturePath(const std::string& name);
// Its bytes; a missing or empty file fails the calling test (the tests never skip a picture).
Bytes ReadPicture(const std::string& name);

void PutU16(Bytes& bytes, size_t offset, uint32_t value);
void PutU32(Bytes& bytes, size_t offset, uint32_t value);
uint32_t GetU16(const Bytes& bytes, size_t offset);
uint32_t GetU32(const Bytes& bytes, size_t offset);

// A packed DIB with an info header of headerSize bytes (40, 52, 56, 108, 124 or any other number,
// then at least 40 bytes are written), followed by `after` bytes filled with a counting pattern.
Bytes InfoDib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
              uint32_t usedColors, uint32_t imageSize, size_t after);
// A packed DIB with a core header followed by `after` pattern bytes.
Bytes CoreDib(uint16_t width, uint16_t height, uint16_t bitCount, size_t after);
// The bitmap file of a packed DIB: "BM", the file size, 0, 0, the given pixel offset, the DIB.
Bytes BitmapFile(const Bytes& dib, uint32_t pixelOffset);

// A bottom-up 24-bit bitmap file of width x height whose pixel (x, y) (y from the top) has the colour
// colour(x, y) as 0x00BBGGRR (a COLORREF).
Bytes Bitmap24File(int width, int height, uint32_t (*colour)(int x, int y));
// A bottom-up 4-bit bitmap file with a 16-entry colour table `table` (COLORREFs) whose pixel (x, y) has
// colour index index(x, y) (0 to 15).
Bytes Bitmap4File(int width, int height, const uint32_t table[16], int (*index)(int x, int y));
