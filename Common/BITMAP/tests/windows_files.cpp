// Files for the Windows tests of the bitmap fields; see windows_files.h.
#include "Common/BITMAP/tests/windows_files.h"

#include <gtest/gtest.h>

#include <cstdio>

// Windows tests get their files and reference pixels here. A TempFolder creates its own directory,
// named from the process id and tick count, and remembers each file put there by Write so that its
// destructor can delete them. WriteWholeFile does the writing and can also be used alone.
// BitmapRgb turns a GDI bitmap into top-down RGB bytes, the order in which pictures can be
// compared byte by byte.
TempFolder::TempFolder() {
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(sizeof temp, temp);
  EXPECT_GT(length, 0u);
  char name[64];
  std::snprintf(name, sizeof name, "tavrin_bitmap_%lu_%lu", GetCurrentProcessId(), GetTickCount());
  path_ = std::string(temp) + name;
  EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_;
}

TempFolder::~TempFolder() {
  // The files go first because RemoveDirectoryA removes only an empty directory. A file placed
  // there without Write keeps the folder in existence.
  for (const std::string& file : files_) DeleteFileA(file.c_str());
  RemoveDirectoryA(path_.c_str());
}

std::string TempFolder::Write(const std::string& name, const Bytes& bytes) {
  std::string file = path_ + "\\" + name;
  EXPECT_TRUE(WriteWholeFile(file, bytes)) << file;
  // The path is recorded even when writing failed, so a partly written file is deleted too.
  files_.push_back(file);
  return file;
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty contents skip WriteFile, as CREATE_ALWAYS has already left an empty file. Otherwise a
  // short write counts as failure.
  bool whole = bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                                 written == bytes.size());
  CloseHandle(file);
  return whole;
}

std::string ExecutableFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  size_t slash = folder.find_last_of("\\/");
  // The separator is kept, so a file name can be appended directly.
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

Bytes BitmapRgb(HBITMAP bitmap, int* width, int* height) {
  Bytes rgb;
  BITMAP info;
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return rgb;
  *width = info.bmWidth;
  *height = info.bmHeight;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = info.bmWidth;
  // With a positive height GetDIBits would deliver the bottom row first.
  format.bmiHeader.biHeight = -info.bmHeight;  // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a row needs no padding, so width * height * 4 bytes are exactly enough.
  std::vector<uint8_t> bgrx(size_t(info.bmWidth) * info.bmHeight * 4);
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), bgrx.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != info.bmHeight) return rgb;
  for (size_t i = 0; i < bgrx.size(); i += 4) {
    rgb.push_back(bgrx[i + 2]);
    rgb.push_back(bgrx[i + 1]);
    rgb.push_back(bgrx[i]);
  }
  return rgb;
}
