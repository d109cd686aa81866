// The recovery store's file calls on Windows (contract in recovery_files.h).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "drive/recovery/recovery_files.h"

namespace {

std::string Reason(const std::string& what, DWORD error) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
  return what + ": " + text;
}

int Replace(const char* path, const void* data, uint32_t size, std::string* why) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".saving-%lu-%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                counter.fetch_add(1));
  const std::string temporary = std::string(path) + suffix;
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = Reason(std::string("no file could be made beside ") + path, GetLastError());
    return 0;
  }
  DWORD written = 0;
  bool done = WriteFile(file, data, size, &written, nullptr) && written == size;
  // On the disk before it takes the old file's place.
  done = done && FlushFileBuffers(file);
  DWORD error = GetLastError();
  done = CloseHandle(file) && done;
  if (done && !MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    done = false;
    error = GetLastError();
  }
  if (!done) {
    DeleteFileA(temporary.c_str());
    *why = Reason(std::string(path) + " could not be written", error ? error : ERROR_WRITE_FAULT);
    return 0;
  }
  return 1;
}

int Read(const char* path, void* buffer, uint32_t capacity, uint64_t* length, std::string* why) {
  *length = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = Reason(std::string(path) + " could not be opened", GetLastError());
    return 0;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    *why = Reason(std::string(path) + " could not be read", GetLastError());
    CloseHandle(file);
    return 0;
  }
  *length = static_cast<uint64_t>(size.QuadPart);
  uint32_t got = 0;
  while (got < capacity) {
    DWORD n = 0;
    if (!ReadFile(file, static_cast<char*>(buffer) + got, capacity - got, &n, nullptr)) {
      *why = Reason(std::string(path) + " could not be read", GetLastError());
      CloseHandle(file);
      return 0;
    }
    if (n == 0) break;
    got += n;
  }
  CloseHandle(file);
  return 1;
}

int Remove(const char* path) { return DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0; }

int Move(const char* from, const char* to, std::string* why) {
  // Without MOVEFILE_REPLACE_EXISTING: an existing file is never replaced.
  if (!MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) {
    *why = Reason(std::string(from) + " could not be moved to " + to, GetLastError());
    return 0;
  }
  return 1;
}

int MakeFolders(const char* path, std::string* why) {
  // Each folder on the way, from the top; one that exists already, or that cannot be made because
  // it is a root or a share, is passed over: only the whole path's existence counts.
  const std::string p = path;
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '\\' && p[i] != '/') continue;
    CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
  }
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *why = Reason(std::string("the folder ") + path + " could not be made", error);
    return 0;
  }
  return 1;
}

void List(const char* folder, std::vector<std::string>* names) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((std::string(folder) + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names->push_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

// The lock is the open file itself: opened for this process alone (no sharing), so that another
// process cannot open it while it is held, and removed by the system when the handle is closed,
// also when the process is killed.
intptr_t Lock(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  return reinterpret_cast<intptr_t>(file);
}

void Unlock(intptr_t handle, const char*) {
  if (handle != 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

RecoveryTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return RecoveryTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

uint32_t ProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

const RecoveryFiles kWin32Files = {'\\', Replace, Read, Remove, Move, MakeFolders, List, Lock, Unlock, Now, ProcessId};

}  // namespace

const RecoveryFiles* RecoveryPlatformFiles() { return &kWin32Files; }
