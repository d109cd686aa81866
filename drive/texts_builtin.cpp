// The drive's status texts in English, for tavrin-drive and the tests: those of the English
// package. The Windows application links its own LoadText, which reads the loaded language package
// instead.
#include <cstring>

#include "drive/texts.h"
#include "lang/en/texts.h"

namespace {
struct Text {
  uint32_t id;
  const char* text;
};
const Text kTexts[] = {
    {TEXT_SERVING, T_3020},          {TEXT_STOPPED, T_3021},
    {TEXT_WAITING, T_3042},          {TEXT_READING_SECTOR, T_3043},    {TEXT_WRITING_SECTOR, T_3044},
    {TEXT_READING_ID, T_3045},       {TEXT_WRITING_ID, T_3046},        {TEXT_SEARCHING, T_3047},
    {TEXT_FORMATTING, T_3048},       {TEXT_ASKING, T_3049},            {TEXT_ACKNOWLEDGING, T_3050},
    {TEXT_CHANGING_SPEED, T_3051},   {TEXT_SKIPPING_LINE, T_3052},     {TEXT_NO_DISK, T_3053},
    {TEXT_NOT_FORMATTED, T_3054},    {TEXT_NO_SUCH_SECTOR, T_3055},    {TEXT_NOT_A_SECTOR, T_3056},
    {TEXT_SECTOR_NOT_FOUND, T_3057}, {TEXT_NOT_UNDERSTOOD, T_3058},    {TEXT_BROKEN_OFF, T_3059},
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
