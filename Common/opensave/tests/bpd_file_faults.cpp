/*
 * Swaps entries of the file operation table that BpdSaveFile and BpdReadWhole call, so that a save
 * or a read fails at a chosen step while the untouched steps still work on the real disk. Each
 * guard's constructor copies the platform's table into the shared `faulty`, replaces entries and
 * installs it; the destructor puts the platform's table back. The replacements are plain function
 * pointers without a context argument, so their settings and counts live in globals. Guards
 * therefore must not overlap: a second one rewrites the first one's table, and the end of either
 * restores the platform's operations.
 */
#include "bpd_file_faults.h"

#include <cstdio>

namespace bpdtest {

namespace {

SaveStep failing;
int failures = 0;
// BpdUseFileOps keeps the pointer it is given, so this table needs static storage.
BpdFileOps faulty;

std::vector<std::string> deleted;

HANDLE WINAPI NoCreate(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  ++failures;
  // This error does not mean a taken name, so BpdSaveFile gives up at once instead of trying
  // further counters.
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

HANDLE WINAPI NoOpen(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  ++failures;
  SetLastError(ERROR_SHARING_VIOLATION);
  return INVALID_HANDLE_VALUE;
}

BOOL WINAPI HalfWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  ++failures;
  DWORD half = 0;
  WriteFile(file, data, size / 2, &half, overlapped);
  *written = half;
  // Only the count betrays this failure: of 84160 bytes, 42080 are reported, and the save must
  // compare that with the size.
  if (failing == kShortWrite) return TRUE;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

BOOL WINAPI NoFlush(HANDLE) {
  ++failures;
  SetLastError(ERROR_WRITE_FAULT);
  return FALSE;
}

BOOL WINAPI BadClose(HANDLE file) {
  ++failures;
  // The handle is really closed; it was opened without sharing, so left open it would block the
  // save's removal of the temporary.
  CloseHandle(file);
  SetLastError(ERROR_WRITE_FAULT);
  return FALSE;
}

BOOL WINAPI NoMove(LPCSTR, LPCSTR, DWORD) {
  ++failures;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL WINAPI RecordedDelete(LPCSTR name) {
  deleted.push_back(name);
  return DeleteFileA(name);
}

KillPoint killedAt;

// Failing here sends BpdSaveFile to its cleanup: the real close runs, then KilledDelete keeps the
// temporary, empty or half full.
BOOL WINAPI KilledWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  *written = 0;
  if (killedAt == kKilledWhileWriting) WriteFile(file, data, size / 2, written, overlapped);
  SetLastError(ERROR_OPERATION_ABORTED);
  return FALSE;
}

BOOL WINAPI KilledMove(LPCSTR, LPCSTR, DWORD) {
  SetLastError(ERROR_OPERATION_ABORTED);
  return FALSE;
}

// The process is gone before it could remove anything.
BOOL WINAPI KilledDelete(LPCSTR) {
  SetLastError(ERROR_OPERATION_ABORTED);
  return FALSE;
}

bool readEndsEarly = false;
int readCalls = 0;

// Success with zero bytes is how ReadFile reports the end of a file. Asked for 84160 bytes, the
// first call delivers at most 42080 and the second none, so BpdReadWhole stops short.
BOOL WINAPI BadRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
  *got = 0;
  if (!readEndsEarly) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  // Half of what was asked, then the end of the file.
  if (++readCalls > 1) return TRUE;
  return ReadFile(file, buffer, size / 2, got, overlapped);
}

}  // namespace

InjectedReadFault::InjectedReadFault(bool shortRead) {
  readEndsEarly = shortRead;
  readCalls = 0;
  faulty = *BpdPlatformFileOps();
  faulty.readFile = BadRead;
  BpdUseFileOps(&faulty);
}

InjectedReadFault::~InjectedReadFault() { BpdUseFileOps(nullptr); }

const char* StepName(SaveStep step) {
  switch (step) {
    case kCreateTemporary: return "creating the temporary file";
    case kOpenTemporary: return "opening the temporary file";
    case kWrite: return "writing";
    case kShortWrite: return "a short write";
    case kFlush: return "flushing";
    case kClose: return "closing";
    case kReplace: return "replacing the target";
  }
  return "?";
}

bool IsCreateStep(SaveStep step) { return step == kCreateTemporary || step == kOpenTemporary; }

InjectedFault::InjectedFault(SaveStep step) {
  failing = step;
  failures = 0;
  deleted.clear();
  faulty = *BpdPlatformFileOps();
  faulty.deleteFile = RecordedDelete;
  // Both write steps share HalfWrite, which tells them apart by `failing`.
  switch (step) {
    case kCreateTemporary: faulty.createFile = NoCreate; break;
    case kOpenTemporary: faulty.createFile = NoOpen; break;
    case kWrite:
    case kShortWrite: faulty.writeFile = HalfWrite; break;
    case kFlush: faulty.flushFileBuffers = NoFlush; break;
    case kClose: faulty.closeHandle = BadClose; break;
    case kReplace: faulty.moveFileEx = NoMove; break;
  }
  BpdUseFileOps(&faulty);
}

InjectedFault::~InjectedFault() { BpdUseFileOps(nullptr); }

int InjectedFault::Count() const { return failures; }

const std::vector<std::string>& InjectedFault::Deleted() const { return deleted; }

const char* KillPointName(KillPoint point) {
  switch (point) {
    case kKilledAfterCreating: return "killed after creating the temporary file";
    case kKilledWhileWriting: return "killed while writing";
    case kKilledBeforeReplacing: return "killed before replacing the target";
  }
  return "?";
}

KilledSave::KilledSave(KillPoint point) {
  killedAt = point;
  faulty = *BpdPlatformFileOps();
  if (point == kKilledBeforeReplacing) {
    faulty.moveFileEx = KilledMove;
  } else {
    faulty.writeFile = KilledWrite;
  }
  faulty.deleteFile = KilledDelete;
  BpdUseFileOps(&faulty);
}

KilledSave::~KilledSave() { BpdUseFileOps(nullptr); }

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A folder that cannot be listed gives an empty set, which lets FreshFolder start from one that
  // does not exist yet.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string out;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that it happens even after a short write; it also flushes buffered
  // bytes, so its failure counts.
  return std::fclose(f) == 0 && ok;
}

std::string ProgramFolder() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // The extra byte in the buffer keeps this index valid even when the name is cut at MAX_PATH.
  path[n] = 0;
  std::string s(path);
  return s.substr(0, s.rfind('\\') + 1);
}

std::string FreshFolder(const std::string& name) {
  std::string folder = ProgramFolder() + name;
  for (const std::string& f : FilesIn(folder)) {
    std::string p = folder + "\\" + f;
    // DeleteFileA refuses read-only files, so the attribute is cleared first. What it still cannot
    // delete is tried as a folder, which works only for an empty one.
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(p.c_str())) RemoveDirectoryA(p.c_str());
  }
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

}  // namespace bpdtest
