// Picture files read into screen bitmaps; see dib_file.h.
#include "Common/BITMAP/dib_file.h"

#include "Common/BITMAP/dib.h"

namespace {

bool HasDirectoryPart(const char* path) {
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/' || *at == ':') return true;
  }
  return false;
}

// Opens the file for reading, others denied write access; a bare name is found through the
// platform's search order (the executable's folder first).
HANDLE OpenPictureFile(const char* path) {
  char found[MAX_PATH];
  const char* open = path;
  if (!HasDirectoryPart(path)) {
    DWORD length = SearchPathA(nullptr, path, nullptr, sizeof found, found, nullptr);
    if (length == 0 || length >= sizeof found) return INVALID_HANDLE_VALUE;
    open = found;
  }
  return CreateFileA(open, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
  DWORD got = 0;
  return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

// The file's packed DIB (everything after the 14-byte file header) in a zero-filled movable block,
// or null; *dibSize receives the number of bytes read (the block may be larger). Closes the file on
// every path.
HGLOBAL ReadPackedDib(HANDLE file, DWORD* dibSizeOut) {
  HGLOBAL block = nullptr;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  uint8_t signature[2];
  uint8_t rest[12];  // file size, two reserved words, pixel offset: not used
  if (size != INVALID_FILE_SIZE && high == 0 && size > DIB_FILE_HEADER_SIZE && ReadExactly(file, signature, 2) &&
      (signature[0] | signature[1] << 8) == DIB_FILE_SIGNATURE && ReadExactly(file, rest, sizeof rest)) {
    DWORD dibSize = size - DIB_FILE_HEADER_SIZE;
    *dibSizeOut = dibSize;
    block = GlobalAlloc(GHND, dibSize);
    void* bytes = block ? GlobalLock(block) : nullptr;
    bool whole = bytes && ReadExactly(file, bytes, dibSize);
    if (bytes) GlobalUnlock(block);
    if (!whole && block) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  CloseHandle(file);
  return block;
}

}  // namespace

HPALETTE DibCreatePalette(HGLOBAL dib) {
  if (dib == nullptr) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
  if (bytes == nullptr) return nullptr;
  size_t size = GlobalSize(dib);
  HPALETTE palette = nullptr;
  uint16_t count = DibColorCount(bytes, size);
  if (count > 0 && DibCheck(bytes, size, nullptr)) {
    uint32_t logicalSize = DibLogicalPaletteSize(count);
    HGLOBAL logical = GlobalAlloc(GHND, logicalSize);
    uint8_t* entries = logical ? static_cast<uint8_t*>(GlobalLock(logical)) : nullptr;
    if (entries != nullptr) {
      if (DibFillLogicalPalette(bytes, size, entries, logicalSize) == count) {
        palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(entries));
      }
      GlobalUnlock(logical);
    }
    if (logical) GlobalFree(logical);
  }
  GlobalUnlock(dib);
  return palette;
}

HBITMAP DibReadFile(const char* path, HPALETTE* paletteOut) {
  if (paletteOut) *paletteOut = nullptr;
  if (path == nullptr || path[0] == '\0') return nullptr;
  HANDLE file = OpenPictureFile(path);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD dibSize = 0;
  HGLOBAL block = ReadPackedDib(file, &dibSize);
  if (block == nullptr) return nullptr;

  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  const uint8_t* dib = static_cast<const uint8_t*>(GlobalLock(block));
  DibLayout layout;
  HDC screen = nullptr;
  if (dib != nullptr && DibCheck(dib, dibSize, &layout) && (screen = GetDC(nullptr)) != nullptr) {
    palette = DibCreatePalette(block);
    HPALETTE replaced = nullptr;
    if (palette) replaced = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
    // The header as it stands, its colour table interpreted as RGB values.
    bitmap = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(dib), CBM_INIT,
                            dib + layout.pixelsOffset, reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS);
    if (palette) SelectPalette(screen, replaced, FALSE);
    ReleaseDC(nullptr, screen);
  }
  if (dib != nullptr) GlobalUnlock(block);
  GlobalFree(block);

  // A palette without its bitmap would be nobody's to delete.
  if (bitmap == nullptr && palette != nullptr) {
    DeleteObject(palette);
    palette = nullptr;
  }
  if (paletteOut) {
    *paletteOut = palette;
  } else if (palette) {
    DeleteObject(palette);
  }
  return bitmap;
}

HBITMAP LoadPictureFile(const char* path, HPALETTE* palette) {
  if (!PictureNameAccepted(path)) return nullptr;
  return DibReadFile(path, palette);
}
