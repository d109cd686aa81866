// Where the disk slot's file dialogs start (contract in disk_folders.h).
#include "panel/disk_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace {

const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";
const char kLastFolder[] = "LastFolder";
const char kKnitting[] = "Knitting";

bool IsFolder(const char* path) {
  if (path == nullptr || path[0] == 0) return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Leaves `folder` untouched on refusal, so the caller can go straight on to its next candidate.
// The length test keeps room for the terminator that strcpy adds.
bool Take(const char* candidate, char* folder) {
  if (!IsFolder(candidate) || std::strlen(candidate) >= BPD_PATH_SIZE) return false;
  std::strcpy(folder, candidate);
  return true;
}

bool ReadLastFolder(char* folder) {
  folder[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  // One byte is held back because a registry string may be stored without its terminator; even at
  // full size, `folder[size]` is then the buffer's last byte.
  DWORD size = BPD_PATH_SIZE - 1;
  LONG rc = RegQueryValueExA(key, kLastFolder, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  // A failed query or a value of another type can leave bytes in the buffer, so it is emptied
  // again.
  if (rc != ERROR_SUCCESS || type != REG_SZ) {
    folder[0] = 0;
    return false;
  }
  folder[size] = 0;
  return folder[0] != 0;
}

}  // namespace

void DiskFolderOf(const char* path, char* folder) {
  folder[0] = 0;
  if (path == nullptr) return;
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  if (last == nullptr) return;
  // The separator's index is the folder's length: 8 for "C:\disks\a.bpd", giving "C:\disks"; 2 for
  // "C:\a.bpd", which the root rule raises to 3.
  size_t n = static_cast<size_t>(last - path);
  // The root keeps its separator: "C:\" and "\".
  if (n == 0 || (n == 2 && path[1] == ':')) ++n;
  // A folder that does not fit gives the empty result, not a truncated path.
  if (n >= BPD_PATH_SIZE) return;
  std::memcpy(folder, path, n);
  folder[n] = 0;
}

void DiskStartFolder(const char* diskPath, char* folder) {
  char candidate[BPD_PATH_SIZE];
  DiskFolderOf(diskPath, candidate);
  if (Take(candidate, folder)) return;
  if (ReadLastFolder(candidate) && Take(candidate, folder)) return;
  char documents[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents) == S_OK) {
    size_t n = std::strlen(documents);
    // `sizeof kKnitting` is 9 with its terminator; the 1 is for the separator.
    if (n + 1 + sizeof kKnitting < sizeof candidate) {
      std::memcpy(candidate, documents, n);
      if (n > 0 && documents[n - 1] != '\\') candidate[n++] = '\\';
      std::strcpy(candidate + n, kKnitting);
      // The result can be ignored: Take checks the folder again, and Documents itself comes next.
      if (!IsFolder(candidate)) CreateDirectoryA(candidate, nullptr);
      if (Take(candidate, folder)) return;
    }
    if (Take(documents, folder)) return;
  }
  folder[0] = 0;
}

void DiskRememberFolder(const char* path) {
  char folder[BPD_PATH_SIZE];
  DiskFolderOf(path, folder);
  // A bare file name keeps the folder remembered earlier.
  if (folder[0] == 0) return;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // The size of a REG_SZ value counts the terminator.
  RegSetValueExA(key, kLastFolder, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                 static_cast<DWORD>(std::strlen(folder) + 1));
  RegCloseKey(key);
}
