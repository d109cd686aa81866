// Disk image files (".bpd"): the rule that gives a chosen name its extension, the two file dialogs,
// reading an image file and saving one without ever destroying what is on disk. Shared by the disk
// slot (Load, Eject, New disk) and the synchronous emulation.
//
// Paths live in buffers of BPD_PATH_SIZE bytes (at most 1023 characters and a terminator). The save
// dialog hands back at most BPD_PATH_SIZE - 1 - 4 characters, so that the ".bpd" that
// BpdExtensionRule may append always fits behind them.
//
// Panel's thread (or Emulate's caller's thread) only: the dialogs go through the answer seam.
#pragma once
#include <cstddef>
#include <cstdint>

enum { BPD_PATH_SIZE = 1024, BPD_EXTENSION_LENGTH = 4 };

// The extension rule. Finds the last '.' of the whole path; unless it is followed by exactly "bpd"
// in any mix of upper and lower case, appends ".bpd" ("a" and "a.txt" get it, "a.BPD" does not, and
// neither a dot in a folder name such as "my.disks\a" nor a trailing dot counts as the extension).
// `size` is the size of the buffer behind `path` (a terminated text). Returns 1 when the path now
// ends in the extension, 0 when appending would not fit (the path is then unchanged) or path is null.
int BpdExtensionRule(char* path, size_t size);

#ifdef _WIN32
#include <windows.h>

// ---- The file dialogs ----
// Where a file dialog belongs, where it starts and how it names the file type.
struct BpdDialogPlace {
  HWND owner;              // the window the dialog belongs to: the platform disables it while the
                           // dialog is open and opens the dialog over it; null: no owner
  const char* folder;      // the folder it starts in unless `path` names one; null or empty: the
                           // platform's choice
  const char* filterName;  // the file type's name in the one filter (the language package's text);
                           // cut at a '|', which would otherwise end it; null or empty:
                           // "Brother Pattern Disk (*.BPD)"
};
// title: the dialog's caption; path: a buffer of BPD_PATH_SIZE bytes holding the current path (empty:
// the dialog starts on the pattern "*.BPD"). Both show one filter, the file type's name with the
// pattern "*.BPD", and no default extension or hook. Open requires an existing file in an existing
// folder; Save an existing folder only and asks nothing itself (the callers ask before they replace
// a file). Result 1 with the chosen full path in `path`, 0 when the user cancelled or the dialog
// failed (the buffer is then unchanged). `place` null: no owner, no folder, the English name.
int OpenBpdDialogAt(const BpdDialogPlace* place, const char* title, char* path);
int SaveBpdDialogAt(const BpdDialogPlace* place, const char* title, char* path);
// The same without owner window or folder, with the English name (the synchronous emulation's).
int OpenBpdDialog(const char* title, char* path);
int SaveBpdDialog(const char* title, char* path);

// ---- Reading an image file ----
// Opens the file for binary reading (others may read and write it meanwhile). INVALID_HANDLE_VALUE
// when it cannot be opened; GetLastError then tells why.
HANDLE BpdOpenForReading(const char* path);
// The file's length in bytes; 0 from the function when it cannot be learned.
int BpdFileLength(HANDLE file, uint64_t* length);
// Reads `size` bytes from the start of the file into buffer. 1 when all of them arrived; 0 otherwise,
// with the system's last error set, ERROR_HANDLE_EOF when the file ended first and the system
// reported no error of its own.
int BpdReadWhole(HANDLE file, void* buffer, uint32_t size);
void BpdCloseFile(HANDLE file);

// ---- Saving an image file ----
// Writes `size` bytes to the file `path` without ever cutting or losing what the file held: the
// bytes go to a new temporary file beside the target, which is flushed to the disk and then moved
// over the target in one step (replacing it if it exists). After a failure the target is as it was
// and the temporary file is gone. Saves of one process run one at a time.
//
// The temporary is named for what it is, so that a person who finds one left by a save that was
// killed can tell: "<target's name>.Tavrin-saving-<process id, hex>-<counter>.tmp" beside the target
// ("disk.bpd.Tavrin-saving-1f4-3.tmp"), or "Tavrin-saving-<process id, hex>-<counter>.tmp" in the
// target's folder when the long form would not fit in MAX_PATH - 1 characters (no file is created
// when neither fits). It is created with CREATE_NEW, so it never opens or replaces a file that is
// there (a taken name makes the save try the next counter), and is held without any sharing while it
// is written, so no other program can open or delete it meanwhile.
//
// After a successful save the folder is cleaned of the temporaries earlier saves left behind
// (BpdRemoveLeftTemporaries): the target now holds newer data than any of them.
enum BpdSaveResult {
  BPD_SAVED = 1,           // the target now holds the bytes
  BPD_NOT_CREATED = 0,     // no file could be created in the target's folder, or the target is
                           // read-only; GetLastError then tells why
  BPD_NOT_WRITTEN = -1,    // writing, flushing or replacing failed
};
int BpdSaveFile(const char* path, const void* data, uint32_t size);

// Removes from `folder` ("C:\disks", "C:\disks\", "C:\", "." or "C:.") the temporary files that
// saves ended by a kill, a crash or a power cut left behind, and nothing else. A file is removed only
// when all of these hold:
// - its name has the form of a temporary of BpdSaveFile above, whose process id is this process's
//   or that of no running process (another running Tavrin may be between closing its temporary and
//   moving it over the target); or it has the form "tav<1 to 4 hex digits>.tmp" of the temporaries
//   of earlier versions (GetTempFileNameA's) and is empty or exactly one disk image (84160 bytes);
// - it is a plain file (not a folder, link, device; not read-only, hidden or system) of at most
//   84160 bytes;
// - its name is not `keep` (a file name without folder; null: none);
// - it can be deleted: a temporary that a running Tavrin is writing is held without delete sharing,
//   so its deletion fails and it stays.
// Runs one at a time with the saves of this process. Returns the number of files removed (0 also
// when the folder cannot be listed).
int BpdRemoveLeftTemporaries(const char* folder, const char* keep);

// For tests only: the file operations BpdSaveFile, BpdRemoveLeftTemporaries and BpdReadWhole use, to
// inject failures. Null goes back to the platform's own; the table must stay valid while it is in
// use. createFile creates the temporary (CREATE_NEW, no sharing); deleteFile removes it after a
// failure and removes left temporaries.
struct BpdFileOps {
  HANDLE(WINAPI* createFile)(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD attributes, HANDLE templateFile);
  BOOL(WINAPI* writeFile)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
  BOOL(WINAPI* flushFileBuffers)(HANDLE file);
  BOOL(WINAPI* closeHandle)(HANDLE file);
  BOOL(WINAPI* moveFileEx)(LPCSTR from, LPCSTR to, DWORD flags);
  BOOL(WINAPI* deleteFile)(LPCSTR name);
  BOOL(WINAPI* readFile)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
};
const BpdFileOps* BpdPlatformFileOps();
void BpdUseFileOps(const BpdFileOps* ops);
#endif
