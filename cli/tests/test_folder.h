// A fresh folder under /tmp (or another folder) for one test, removed with everything in it at the end.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

struct TestFolder {
  std::string path;
  explicit TestFolder(const std::string& base = "/tmp") {
    const std::string pattern = base + "/tavrin-cli-test.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) path = name.data();
  }
  ~TestFolder() {
    if (!path.empty()) {
      std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
      if (std::system(command.c_str()) != 0) {
      }
    }
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// Names in a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);

// A byte pattern of that length that differs from position to position.
inline std::vector<unsigned char> Pattern(size_t length, unsigned seed) {
  std::vector<unsigned char> bytes(length);
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<unsigned char>(x >> 16);
  }
  return bytes;
}

// Modification time in nanoseconds, and a way to put it in the past so that a rewrite shows.
inline long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
void SetOldTimes(const std::string& path);
