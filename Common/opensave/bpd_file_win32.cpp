// Reading and saving disk image files (contract in opensave.h).
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Common/opensave/opensave.h"

namespace {

const BpdFileOps kPlatformOps = {
    CreateFileA, WriteFile, FlushFileBuffers, CloseHandle, MoveFileExA, DeleteFileA, ReadFile,
};
const BpdFileOps* ops = &kPlatformOps;

// Saves of this process, and the removal of left temporaries, one at a time: a temporary that this
// process left can then only be one whose save has ended.
std::mutex saving;
// The counter in the names of this process's temporaries; under `saving`.
unsigned long lastCounter = 0;

// How many taken names a save passes over before it gives up.
const int kNameTries = 64;
// The largest temporary removed: one disk image.
const uint64_t kLargestTemporary = 84160;
const char kMark[] = "Tavrin-saving-";
const size_t kMarkLength = sizeof kMark - 1;

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The folder that holds `path`: the text before the last separator ("C:\disks" of "C:\disks\a.bpd",
// "\" of "\a.bpd"), "." for a bare name, "C:." for "C:a.bpd". 0 when it does not fit.
int FolderOf(const char* path, char* folder, size_t size) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (IsSeparator(*p)) last = p;
  }
  size_t n = 0;
  const char* tail = "";
  if (last == nullptr) {
    tail = ".";
  } else if (*last == ':') {
    n = static_cast<size_t>(last - path) + 1;
    tail = ".";
  } else {
    n = static_cast<size_t>(last - path);
    // A separator right behind the drive or at the start names the root: keep it.
    if (n == 0 || path[n - 1] == ':') ++n;
  }
  size_t t = std::strlen(tail);
  if (n + t + 1 > size) return 0;
  std::memcpy(folder, path, n);
  std::memcpy(folder + n, tail, t + 1);
  return 1;
}

// The file name at the end of `path`.
const char* NameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  return name;
}

// folder + '\' + name into a buffer of MAX_PATH bytes, without a second separator behind one that
// ends the folder ("C:\", "C:"). 0 when it does not fit.
int Join(const char* folder, const char* name, char* out) {
  size_t f = std::strlen(folder);
  bool separate = f > 0 && !IsSeparator(folder[f - 1]);
  size_t length = f + (separate ? 1 : 0) + std::strlen(name);
  if (length > MAX_PATH - 1) return 0;
  std::memcpy(out, folder, f);
  if (separate) out[f++] = '\\';
  std::strcpy(out + f, name);
  return 1;
}

// The name of a save's temporary: `path` with ".Tavrin-saving-<pid>-<counter>.tmp" behind it, or
// "Tavrin-saving-<pid>-<counter>.tmp" in `folder` when that does not fit. 0 when neither fits.
int TemporaryName(const char* path, const char* folder, unsigned long counter, char* out) {
  char tail[64];
  std::snprintf(tail, sizeof tail, "%s%lx-%lu.tmp", kMark, static_cast<unsigned long>(GetCurrentProcessId()),
                counter);
  size_t p = std::strlen(path);
  if (p + 1 + std::strlen(tail) <= MAX_PATH - 1) {
    std::memcpy(out, path, p);
    out[p] = '.';
    std::strcpy(out + p + 1, tail);
    return 1;
  }
  return Join(folder, tail, out);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `name` has the form TemporaryName gives ("<name>.Tavrin-saving-<hex>-<decimal>.tmp" or
// the short one), and the process id it carries.
bool IsSavingTemporary(const char* name, DWORD* pid) {
  size_t n = std::strlen(name);
  if (n < 4 || std::strcmp(name + n - 4, ".tmp") != 0) return false;
  size_t end = n - 4;
  size_t i = end;
  while (i > 0 && IsDigit(name[i - 1])) --i;
  if (i == end || end - i > 10 || i == 0 || name[i - 1] != '-') return false;
  size_t hexEnd = i - 1;
  i = hexEnd;
  while (i > 0 && IsHex(name[i - 1])) --i;
  if (i == hexEnd || hexEnd - i > 8 || i < kMarkLength) return false;
  size_t mark = i - kMarkLength;
  if (std::strncmp(name + mark, kMark, kMarkLength) != 0) return false;
  // The short form, or a target's name of at least one character and the dot.
  if (mark != 0 && (mark < 2 || name[mark - 1] != '.')) return false;
  unsigned long id = 0;
  for (size_t k = i; k < hexEnd; ++k) {
    char c = name[k];
    id = id * 16 + static_cast<unsigned long>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  *pid = static_cast<DWORD>(id);
  return true;
}

// Whether `name` has the form of GetTempFileNameA's names with the prefix "tav": "tav", one to
// four hex digits, ".tmp".
bool IsOldTemporary(const char* name) {
  size_t n = std::strlen(name);
  if (n < 8 || n > 11 || std::strncmp(name, "tav", 3) != 0 || std::strcmp(name + n - 4, ".tmp") != 0) return false;
  for (size_t k = 3; k < n - 4; ++k) {
    if (!IsHex(name[k])) return false;
  }
  return true;
}

// Whether a process of that id may be running. Only a clear "no such process" counts as not running.
bool ProcessMayRun(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

const DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE |
                        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_OFFLINE;

// BpdRemoveLeftTemporaries with `saving` held.
int RemoveLeftTemporaries(const char* folder, const char* keep) {
  char pattern[MAX_PATH];
  if (!Join(folder, "*", pattern)) return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  DWORD self = GetCurrentProcessId();
  int removed = 0;
  do {
    const char* name = found.cFileName;
    if ((found.dwFileAttributes & kNotPlain) != 0) continue;
    uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (size > kLargestTemporary) continue;
    if (keep != nullptr && _stricmp(name, keep) == 0) continue;
    DWORD pid = 0;
    if (IsSavingTemporary(name, &pid)) {
      if (pid != self && ProcessMayRun(pid)) continue;
    } else if (!IsOldTemporary(name) || (size != 0 && size != kLargestTemporary)) {
      continue;
    }
    char path[MAX_PATH];
    if (!Join(folder, name, path)) continue;
    if (ops->deleteFile(path)) ++removed;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return removed;
}

}  // namespace

const BpdFileOps* BpdPlatformFileOps() { return &kPlatformOps; }
void BpdUseFileOps(const BpdFileOps* table) { ops = table ? table : &kPlatformOps; }

HANDLE BpdOpenForReading(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int BpdFileLength(HANDLE file, uint64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return 0;
  *length = static_cast<uint64_t>(size.QuadPart);
  return 1;
}

int BpdReadWhole(HANDLE file, void* buffer, uint32_t size) {
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return 0;
  SetLastError(ERROR_SUCCESS);
  uint32_t got = 0;
  while (got < size) {
    DWORD n = 0;
    if (!ops->readFile(file, static_cast<char*>(buffer) + got, size - got, &n, nullptr)) return 0;
    if (n == 0) break;
    got += n;
  }
  if (got == size) return 1;
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_HANDLE_EOF);
  return 0;
}

void BpdCloseFile(HANDLE file) {
  if (file != INVALID_HANDLE_VALUE && file != nullptr) CloseHandle(file);
}

int BpdSaveFile(const char* path, const void* data, uint32_t size) {
  if (path == nullptr || path[0] == 0 || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return BPD_NOT_CREATED;
  }
  // A read-only file cannot be opened for writing; replacing it by moving another file over it
  // (which some file systems allow) would defeat its protection.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetLastError(ERROR_FILE_READ_ONLY);
    return BPD_NOT_CREATED;
  }
  char folder[MAX_PATH];
  if (!FolderOf(path, folder, MAX_PATH)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return BPD_NOT_CREATED;
  }
  std::lock_guard<std::mutex> hold(saving);
  char temporary[MAX_PATH];
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < kNameTries && file == INVALID_HANDLE_VALUE; ++tries) {
    if (!TemporaryName(path, folder, ++lastCounter, temporary)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return BPD_NOT_CREATED;
    }
    // CREATE_NEW never opens or replaces a file that is there; without sharing, no other program
    // can open or delete the file while it is written.
    file = ops->createFile(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // A name that is taken belongs to another file: pass over it. Anything else ends the save;
      // either way there is no file of this save to remove.
      DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return BPD_NOT_CREATED;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_FILE_EXISTS);
    return BPD_NOT_CREATED;
  }
  DWORD written = 0;
  bool done = ops->writeFile(file, data, size, &written, nullptr) && written == size;
  // The bytes must be on the disk before the file takes the target's place.
  done = done && ops->flushFileBuffers(file);
  done = ops->closeHandle(file) && done;
  done = done && ops->moveFileEx(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!done) {
    ops->deleteFile(temporary);
    return BPD_NOT_WRITTEN;
  }
  // The target holds newer bytes than any temporary an earlier save left beside it.
  RemoveLeftTemporaries(folder, NameOf(temporary));
  return BPD_SAVED;
}

int BpdRemoveLeftTemporaries(const char* folder, const char* keep) {
  if (folder == nullptr || folder[0] == 0) return 0;
  std::lock_guard<std::mutex> hold(saving);
  return RemoveLeftTemporaries(folder, keep);
}
