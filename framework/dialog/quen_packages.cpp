// Which language package a dialog tag's key names, and loading it.
//
// The key is looked up first among the packages the application said are in use
// (quenSetPackageInUse), then in section "Package Maps" of the framework's profile file. A package is
// loaded only by its bare name from the executable's own folder, and as a data file, so a name in a
// profile can never make the process run code from elsewhere. Its file is checked before it is
// loaded (quen_package_check.h), so that a cut or foreign file is refused instead of read past its end.
#include <cstring>

#include "framework/dialog/quen_internal.h"
#include "framework/dialog/quen_package_check.h"

namespace {

const int kMaxInUse = 8;
const size_t kPackageSize = 256;  // a package name with ".dll" fits a file name
struct InUse {
  char key[QUEN_NAME_SIZE];
  char package[kPackageSize];
};
InUse inUse[kMaxInUse];
char profileName[MAX_PATH] = "quen.ini";

void Copy(char* dst, size_t size, const char* src) {
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// A bare file name: no folder, drive, device prefix or parent reference.
bool BareName(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n + 4 >= kPackageSize) return false;
  if (std::strpbrk(name, "\\/:")) return false;
  if (std::strstr(name, "..")) return false;
  return true;
}

}  // namespace

void quenSetProfileName(const char* name) {
  if (!name || !*name) name = "quen.ini";
  Copy(profileName, sizeof profileName, name);
}

void quenIniChanged(void) {
  // The map is read from the profile at every dialog, so nothing is kept that could be stale.
}

void quenSetPackageInUse(const char* key, const char* package) {
  if (!key || !*key || std::strlen(key) >= QUEN_NAME_SIZE) return;
  // A name that does not fit is forgotten rather than cut, so that a cut name can never name
  // another package.
  if (package && std::strlen(package) >= kPackageSize) package = nullptr;
  for (InUse& e : inUse) {
    if (e.key[0] && lstrcmpiA(e.key, key) == 0) {
      if (package && *package) {
        Copy(e.package, sizeof e.package, package);
      } else {
        e.key[0] = 0;
      }
      return;
    }
  }
  if (!package || !*package) return;
  for (InUse& e : inUse) {
    if (!e.key[0]) {
      Copy(e.key, sizeof e.key, key);
      Copy(e.package, sizeof e.package, package);
      return;
    }
  }
}

HMODULE QuenLoadCheckedPackage(const char* path, const QuenPackageNeeds* needs) {
  // Readers only: nobody can write, cut or replace the file between the check and the load.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  HMODULE module = nullptr;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= QUEN_PACKAGE_MAX_SIZE) {
    DWORD length = static_cast<DWORD>(size.QuadPart);
    uint8_t* bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, length));
    DWORD read = 0;
    if (bytes && ReadFile(file, bytes, length, &read, nullptr) && read == length &&
        QuenCheckPackage(bytes, length, needs) == QUEN_PACKAGE_USABLE) {
      module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    if (bytes) HeapFree(GetProcessHeap(), 0, bytes);
  }
  CloseHandle(file);
  return module;
}

HMODULE QuenLoadPackage(const char* key, const char* dialog) {
  char package[kPackageSize] = "";
  for (const InUse& e : inUse) {
    if (e.key[0] && lstrcmpiA(e.key, key) == 0) {
      Copy(package, sizeof package, e.package);
      break;
    }
  }
  if (!package[0]) {
    char value[kPackageSize + 1];
    GetPrivateProfileStringA("Package Maps", key, "", value, sizeof value, profileName);
    if (std::strlen(value) >= sizeof package) return nullptr;
    Copy(package, sizeof package, value);
  }
  if (!BareName(package)) return nullptr;

  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return nullptr;
  char* slash = std::strrchr(path, '\\');
  if (!slash) return nullptr;
  size_t folder = static_cast<size_t>(slash + 1 - path);
  if (folder + std::strlen(package) + 4 >= sizeof path) return nullptr;
  std::strcpy(path + folder, package);
  std::strcat(path, ".dll");
  const char* const dialogs[] = {dialog};
  QuenPackageNeeds needs = {dialogs, 1, nullptr, 0};
  return QuenLoadCheckedPackage(path, &needs);
}
