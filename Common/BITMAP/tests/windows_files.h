// Files for the Windows tests of the bitmap fields: a temporary folder of the test's own, picture
// files written into it, and the pixels of a screen bitmap read back.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Common/BITMAP/tests/test_pictures.h"

// A folder under the temporary folder, made at construction and removed with the files written
// through it at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // Writes the bytes to <folder>\name and returns the full path.
  std::string Write(const std::string& name, const Bytes& bytes);

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Writes bytes to a file at a full path (true when all were written).
bool WriteWholeFile(const std::string& path, const Bytes& bytes);

// The folder of the running executable, with a trailing backslash.
std::string ExecutableFolder();

// The bitmap's pixels as RGB bytes (8 bits a channel, rows top-down), read back through the screen;
// empty when the platform refuses.
Bytes BitmapRgb(HBITMAP bitmap, int* width, int* height);
