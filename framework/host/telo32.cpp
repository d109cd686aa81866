// The host library: log lines for tests, and the dialog positions kept in the registry.
#include "framework/host/telo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/host/dialog_list.h"

namespace {

const char kDialogsKey[] = "Software\\Velmarsh\\Telo\\Dialogs";
// One name serves two places: the string field in the presentation store and the registry value
// that mirrors it.
const char kListName[] = "quen.dialogs";

// ---- Log ----

void Log(const char* format, ...) {
  // Opens, appends and closes on each call, so no file handle or lock is kept between operations,
  // and a change of TELO_LOG takes effect at the next call.
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TELO_LOG", path, sizeof path);
  // 0 means unset or empty. When the path doesn't fit, the call returns the size it needs, so a
  // result of MAX_PATH or more means that path holds nothing usable.
  if (n == 0 || n >= sizeof path) return;
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  // One byte is held back for the newline. vsnprintf reports the length the full text would have
  // had, so a cut line must be clamped to the 510 characters really stored; the newline then
  // replaces the terminator at index 510.
  int length = vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (length > static_cast<int>(sizeof line) - 2) length = static_cast<int>(sizeof line) - 2;
  line[length++] = '\n';
  // FILE_APPEND_DATA without general write access puts each write at the current end of the file.
  // Together with the single WriteFile and the shared write mode, this keeps lines from several
  // threads whole.
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

unsigned long Number(const void* handle) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)); }

// ---- The store, as the executable exports it ----

struct StoreOps {
  int (*getString)(VarnStore, const char*, char*, int);
  int (*setString)(VarnStore, const char*, const char*);
  int32_t (*getNumeric)(VarnStore, const char*);
  int (*setNumeric)(VarnStore, const char*, int32_t);
  int (*fieldKind)(VarnStore, const char*);
};

template <typename F>
bool Find(HMODULE exe, const char* name, F* out) {
  FARPROC p = GetProcAddress(exe, name);
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(p));
  return p != nullptr;
}

// Stops at the first missing export, which leaves the later pointers unset, so ops may be used
// only after a true result. The null module name selects the process's executable, not this
// library.
bool FindStoreOps(StoreOps* ops) {
  HMODULE exe = GetModuleHandleA(nullptr);
  if (exe == nullptr) return false;
  return Find(exe, "varnGetString", &ops->getString) && Find(exe, "varnSetString", &ops->setString) &&
         Find(exe, "varnGetNumeric", &ops->getNumeric) && Find(exe, "varnSetNumeric", &ops->setNumeric) &&
         Find(exe, "varnFieldKind", &ops->fieldKind);
}

// ---- The registry ----

// The list value of the key, checked to be a terminated REG_SZ; empty when missing or unusable.
void ReadList(HKEY key, char list[DIALOG_LIST_SIZE]) {
  list[0] = 0;
  // A stored string may lack its terminator, so a byte is kept free to add one at list[size], at
  // most index 4095. A longer value makes the query fail and reads as an empty list.
  DWORD type = 0, size = DIALOG_LIST_SIZE - 1;
  if (RegQueryValueExA(key, kListName, nullptr, &type, reinterpret_cast<BYTE*>(list), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    list[0] = 0;
    return;
  }
  list[size < DIALOG_LIST_SIZE ? size : DIALOG_LIST_SIZE - 1] = 0;
}

bool ReadCoordinate(HKEY key, const char* valueName, int32_t* out) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return false;
  // The type counts as well as the size: four bytes stored as REG_BINARY are refused.
  if (type != REG_DWORD || size != sizeof value) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// "<name>.x" or "<name>.y"; the name is at most 63 characters, so it always fits.
void CoordinateName(char out[DIALOG_NAME_SIZE + 2], const char* name, char axis) {
  // At worst 63 characters, the dot, the axis letter and the terminator: 66 bytes, exactly the
  // buffer.
  snprintf(out, DIALOG_NAME_SIZE + 2, "%s.%c", name, axis);
}

}  // namespace

extern "C" {

void __stdcall teloStartAppl(int32_t monitorId, uint32_t applId, uint32_t threadId, HINSTANCE instance,
                             HWND window) {
  Log("teloStartAppl %ld %lu %lu %lu %lu", static_cast<long>(monitorId), static_cast<unsigned long>(applId),
      static_cast<unsigned long>(threadId), Number(instance), Number(window));
}

void __stdcall teloQuitAppl(int32_t monitorId, uint32_t applId) {
  Log("teloQuitAppl %ld %lu", static_cast<long>(monitorId), static_cast<unsigned long>(applId));
}

void __stdcall teloGetStoreName(int32_t monitorId, uint32_t applId, char* storeName) {
  Log("teloGetStoreName %ld %lu", static_cast<long>(monitorId), static_cast<unsigned long>(applId));
  if (storeName != nullptr) storeName[0] = 0;
}

int32_t __stdcall teloRegisterSwitchToMenu(void) {
  Log("teloRegisterSwitchToMenu");
  return 0;
}

int32_t __stdcall teloRegisterHideMenu(void) {
  Log("teloRegisterHideMenu");
  return 0;
}

void __stdcall teloUnregisterSwitchToMenu(int32_t id) { Log("teloUnregisterSwitchToMenu %ld", static_cast<long>(id)); }

void __stdcall teloUnregisterHideMenu(int32_t id) { Log("teloUnregisterHideMenu %ld", static_cast<long>(id)); }

// Reads the registry list once, then copies name by name into the store while collecting the
// accepted names in placed. The list field is set last, after the coordinates it refers to.
void __stdcall teloGetDialogXY(VarnStore presentationStore) {
  Log("teloGetDialogXY %lu", static_cast<unsigned long>(presentationStore));
  StoreOps ops;
  if (presentationStore == 0 || !FindStoreOps(&ops)) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDialogsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  char list[DIALOG_LIST_SIZE];
  ReadList(key, list);
  if (list[0] != 0) {
    char placed[DIALOG_LIST_SIZE] = "";
    const char* cursor = list;
    char name[DIALOG_NAME_SIZE];
    int r;
    while ((r = DialogListNext(&cursor, name)) != -1) {
      // A repeated name is dropped here, so "A;B;A" becomes "A;B".
      if (r != 1 || DialogListHas(placed, name)) continue;
      char xName[DIALOG_NAME_SIZE + 2], yName[DIALOG_NAME_SIZE + 2];
      CoordinateName(xName, name, 'x');
      CoordinateName(yName, name, 'y');
      int32_t x, y;
      if (!ReadCoordinate(key, xName, &x) || !ReadCoordinate(key, yName, &y)) continue;
      // The name is listed before its fields are set, so no coordinates are stored for a name that
      // the list lacks.
      if (!DialogListAppend(placed, sizeof placed, name)) break;
      ops.setNumeric(presentationStore, xName, x);
      ops.setNumeric(presentationStore, yName, y);
    }
    // With no usable entry the store's own list stays as it was instead of being emptied.
    if (placed[0] != 0) ops.setString(presentationStore, kListName, placed);
  }
  RegCloseKey(key);
}

void __stdcall teloSaveDialogXY(VarnStore presentationStore) {
  Log("teloSaveDialogXY %lu", static_cast<unsigned long>(presentationStore));
  StoreOps ops;
  if (presentationStore == 0 || !FindStoreOps(&ops)) return;
  char storeList[DIALOG_LIST_SIZE];
  // Checked before the key is created, so a run with nothing to save doesn't leave an empty key
  // behind.
  if (ops.getString(presentationStore, kListName, storeList, sizeof storeList) <= 0) return;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDialogsKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;

  // The earlier list, its bad entries dropped, keeps the dialogs that this run did not show.
  char earlier[DIALOG_LIST_SIZE];
  ReadList(key, earlier);
  char merged[DIALOG_LIST_SIZE] = "";
  const char* cursor = earlier;
  char name[DIALOG_NAME_SIZE];
  int r;
  while ((r = DialogListNext(&cursor, name)) != -1) {
    // The append can't run out of room: merged takes only entries of earlier, which has at most
    // 4095 characters, and is the same size.
    if (r == 1 && !DialogListHas(merged, name)) DialogListAppend(merged, sizeof merged, name);
  }

  cursor = storeList;
  while ((r = DialogListNext(&cursor, name)) != -1) {
    if (r != 1) continue;
    char xName[DIALOG_NAME_SIZE + 2], yName[DIALOG_NAME_SIZE + 2];
    CoordinateName(xName, name, 'x');
    CoordinateName(yName, name, 'y');
    // getNumeric returns a bare number with no way to report failure, so the kind of both fields
    // is asked first.
    if (ops.fieldKind(presentationStore, xName) != VARN_KIND_NUMBER ||
        ops.fieldKind(presentationStore, yName) != VARN_KIND_NUMBER)
      continue;
    // A name already listed skips the append but still gets its new coordinates. With "A;B" in the
    // registry and "B;C" in the store, the result is "A;B;C"; B and C are written and A keeps its
    // old values. Leaving the loop here, before the writes, avoids coordinates for an unlisted
    // name.
    if (!DialogListHas(merged, name) && !DialogListAppend(merged, sizeof merged, name)) break;
    // A negative coordinate survives the unsigned type: -8 is stored as 0xFFFFFFF8, and
    // ReadCoordinate casts it back to -8.
    DWORD x = static_cast<DWORD>(ops.getNumeric(presentationStore, xName));
    DWORD y = static_cast<DWORD>(ops.getNumeric(presentationStore, yName));
    RegSetValueExA(key, xName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), sizeof x);
    RegSetValueExA(key, yName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&y), sizeof y);
  }
  // Written after the coordinates, and with its terminator counted in the size, as REG_SZ
  // requires.
  if (merged[0] != 0) {
    RegSetValueExA(key, kListName, 0, REG_SZ, reinterpret_cast<const BYTE*>(merged),
                   static_cast<DWORD>(std::strlen(merged) + 1));
  }
  RegCloseKey(key);
}

}  // extern "C"
