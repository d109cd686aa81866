// The drive's status texts in English, for tavrin-drive and the tests. The Windows application
// links its own LoadText, which reads the loaded language package instead.
#include <cstring>

#include "drive/texts.h"

namespace {
struct Text {
  uint32_t id;
  const char* text;
};
const Text kTexts[] = {
    {TEXT_SERVING, "Drive ready"},
    {TEXT_STOPPED, "Drive stopped"},
};
}  // namespace

int LoadText(uint32_t id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = 0;
  for (const Text& t : kTexts) {
    if (t.id != id) continue;
    size_t n = std::strlen(t.text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, t.text, n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return 0;
}
