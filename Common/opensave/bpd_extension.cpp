// The ".bpd" extension rule (contract in opensave.h).
#include <cstring>

#include "Common/opensave/opensave.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Comparing stops at the first mismatch, so a text shorter than three characters is never read
// past its terminator.
bool IsBpd(const char* text) {
  return Lower(text[0]) == 'b' && Lower(text[1]) == 'p' && Lower(text[2]) == 'd' && text[3] == 0;
}

}  // namespace

int BpdExtensionRule(char* path, size_t size) {
  if (path == nullptr) return 0;
  const char* dot = std::strrchr(path, '.');
  if (dot != nullptr && IsBpd(dot + 1)) return 1;
  size_t length = std::strlen(path);
  // Adding on the length's side avoids size - 5, which would wrap around for a buffer under five
  // bytes.
  if (size < length + BPD_EXTENSION_LENGTH + 1) return 0;
  std::memcpy(path + length, ".bpd", BPD_EXTENSION_LENGTH + 1);
  return 1;
}
