// Reading and saving disk image files (contract in opensave.h).
#include <cstring>

#include "Common/opensave/opensave.h"

namespace {

const BpdFileOps kPlatformOps = {
    GetTempFileNameA, CreateFileA, WriteFile, FlushFileBuffers, CloseHandle, MoveFileExA, DeleteFileA, ReadFile,
};
const BpdFileOps* ops = &kPlatformOps;

// The folder that holds `path`, as GetTempFileNameA takes it: the text before the last separator
// ("C:\disks" of "C:\disks\a.bpd", "\" of "\a.bpd"), "." for a bare name, "C:." for "C:a.bpd".
// 0 when it does not fit.
int FolderOf(const char* path, char* folder, size_t size) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') last = p;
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
  if (path == nullptr || path[0] == 0 || data == nullptr) return BPD_NOT_CREATED;
  // A read-only file cannot be opened for writing; replacing it by moving another file over it
  // (which some file systems allow) would defeat its protection.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return BPD_NOT_CREATED;
  char folder[MAX_PATH];
  char temporary[MAX_PATH];
  // GetTempFileNameA takes a folder of at most MAX_PATH - 14 characters.
  if (!FolderOf(path, folder, MAX_PATH - 14)) return BPD_NOT_CREATED;
  // Creates the empty temporary file under a name no other file has.
  if (ops->getTempFileName(folder, "tav", 0, temporary) == 0) return BPD_NOT_CREATED;
  temporary[MAX_PATH - 1] = 0;
  HANDLE file = ops->createFile(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ops->deleteFile(temporary);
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
  return BPD_SAVED;
}
