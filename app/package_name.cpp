/*
 * Checks package names, turns them into file names and lists what a panel package must hold.
 * PackageFileName tests the name before it copies anything, so a name with path parts leaves out
 * empty.
 */
#include "app/package_name.h"

#include <cstring>

#include "app/messages.h"

namespace {
const char* const kPanelDialogs[] = {"Emulator", "CableNotFound", "LanguageSelect"};
const uint32_t kPanelTexts[] = {MSG_CAPTION};
}  // namespace

// The 3 and the 1 are the lengths of the arrays above; change them together.
const QuenPackageNeeds kPanelPackageNeeds = {kPanelDialogs, 3, kPanelTexts, 1};

int PackageNameIsBare(const char* name) {
  if (name == nullptr || name[0] == 0) return 0;
  if (std::strpbrk(name, "\\/:") != nullptr) return 0;
  if (std::strstr(name, "..") != nullptr) return 0;
  return 1;
}

int PackageFileName(const char* name, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  out[0] = 0;
  if (!PackageNameIsBare(name)) return 0;
  const char extension[] = ".dll";
  size_t n = std::strlen(name);
  // sizeof extension is 5 with the terminator, so a size of 256 allows names up to 251 characters.
  if (n + sizeof extension > size) return 0;
  std::memcpy(out, name, n);
  std::memcpy(out + n, extension, sizeof extension);
  return 1;
}

int PackageNamesEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return 0;
    // x equals y here, so one test shows that both names ended together.
    if (x == 0) return 1;
  }
}
