/*
 * Finds, loads and swaps the resource DLL that supplies the application's texts. A name is turned
 * into a path beside the executable, and the file there is checked as it is loaded;
 * ExchangeLanguagePackage is the one place that stores a new handle. Readers keep the shared lock
 * for the whole string copy, which is what lets UseLanguagePackage free the old handle right after
 * the exchange.
 */
#include "app/language_package.h"

#include <cstring>

#include "app/package_name.h"
#include "drive/texts.h"
#include "framework/dialog/quen_package_check.h"

namespace {

SRWLOCK packageLock = SRWLOCK_INIT;
HMODULE languagePackage = nullptr;  // guarded by packageLock

}  // namespace

namespace {

HMODULE LoadCheckedPackage(const char* name, const QuenPackageNeeds* needs) {
  char file[PACKAGE_FILE_NAME_SIZE];
  if (!PackageFileName(name, file, sizeof file)) return nullptr;
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;  // a cut path names some other file
  char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) return nullptr;
  // Counts the backslash too, so the file name lands just behind it: for C:\T\a.exe the slash is
  // at index 4 and folder is 5.
  size_t folder = static_cast<size_t>(slash - path) + 1;
  size_t length = std::strlen(file);
  if (folder + length + 1 > MAX_PATH) return nullptr;
  std::memcpy(path + folder, file, length + 1);
  return QuenLoadCheckedPackage(path, needs);
}

}  // namespace

HMODULE LoadLanguagePackage(const char* name) { return LoadCheckedPackage(name, nullptr); }

HMODULE LoadPanelPackage(const char* name) { return LoadCheckedPackage(name, &kPanelPackageNeeds); }

HMODULE ExchangeLanguagePackage(HMODULE package) {
  AcquireSRWLockExclusive(&packageLock);
  HMODULE old = languagePackage;
  languagePackage = package;
  ReleaseSRWLockExclusive(&packageLock);
  // No reader can hold the old handle now: each reads it and its text under the shared lock.
  return old;
}

void UseLanguagePackage(HMODULE package) {
  HMODULE old = ExchangeLanguagePackage(package);
  // When the handle already in use is passed again it is not freed, because languagePackage still
  // refers to it.
  if (old != nullptr && old != package) FreeLibrary(old);
}

int LanguageText(uint32_t id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  buffer[0] = 0;
  AcquireSRWLockShared(&packageLock);
  int result = -1;
  if (languagePackage != nullptr) {
    result = LoadStringA(languagePackage, id, buffer, size);
    // LoadStringA gives 0 for a missing string.
    if (result <= 0) {
      buffer[0] = 0;
      result = 0;
    }
  }
  ReleaseSRWLockShared(&packageLock);
  return result;
}

// The drive's texts come from the language package.
int LoadText(uint32_t id, char* buffer, int size) {
  int n = LanguageText(id, buffer, size);
  // Folds -1 into 0, so callers cannot tell a missing package from a missing string.
  return n > 0 ? n : 0;
}
