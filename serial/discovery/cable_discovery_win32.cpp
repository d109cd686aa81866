// Cable discovery on Windows through FTDI's D2XX library, loaded at run time.
#include "serial/discovery/cable_discovery.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "heap/heap.h"

namespace {

// D2XX's own types and values, as FTDI documents them. Every entry point is __stdcall.
typedef ULONG FT_STATUS;
typedef PVOID FT_HANDLE;

const FT_STATUS FT_OK = 0;
const FT_STATUS FT_INVALID_HANDLE = 1;
const FT_STATUS FT_DEVICE_NOT_OPENED = 3;
const DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
const DWORD FT_LIST_BY_INDEX = 0x40000000u;
const DWORD FT_OPEN_BY_DESCRIPTION = 2;
const DWORD FT_EVENT_MODEM_STATUS = 2;
const ULONG kModemCts = 0x10;
const ULONG kModemDsr = 0x20;

const DWORD kLoopbackWaitMs = 100;
const int kDescriptionSize = 64;
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";

typedef FT_STATUS(WINAPI* ListDevicesFn)(PVOID, PVOID, DWORD);
typedef FT_STATUS(WINAPI* OpenFn)(int, FT_HANDLE*);
typedef FT_STATUS(WINAPI* HandleFn)(FT_HANDLE);
typedef FT_STATUS(WINAPI* ComPortFn)(FT_HANDLE, LPLONG);
typedef FT_STATUS(WINAPI* ModemStatusFn)(FT_HANDLE, ULONG*);
typedef FT_STATUS(WINAPI* EventNotificationFn)(FT_HANDLE, DWORD, PVOID);

// The entry points of the library while a discovery has it loaded; all null otherwise.
struct D2xx {
  ListDevicesFn listDevices;
  OpenFn open;
  HandleFn close;
  ComPortFn getComPortNumber;
  HandleFn setDtr;
  HandleFn clrDtr;
  HandleFn clrRts;
  ModemStatusFn getModemStatus;
  EventNotificationFn setEventNotification;
};

D2xx g_d2xx;

template <typename Fn>
Fn Lookup(HMODULE library, const char* name) {
  // GetProcAddress answers with a generic function pointer; the cast names the documented signature.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Releases the description buffers (up to the first null entry) and the pointer array.
void ReleaseDescriptions(char** descriptions) {
  if (!descriptions) return;
  for (char** p = descriptions; *p; p++) poolFree(0, *p);
  poolFree(0, descriptions);
}

// Reads the last used port name from the registry into name (8 bytes). Returns 1 when it holds a
// terminated name of at most 7 characters.
int ReadRememberedPort(char name[8]) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  DWORD size = 8;
  LONG rc = RegQueryValueExA(key, "Port1", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  // A name longer than 7 characters answers ERROR_MORE_DATA. A text stored without its terminator is
  // terminated after the bytes read; when it fills all 8 bytes there is no room for the terminator,
  // and it is too long to be a remembered port.
  if (rc != ERROR_SUCCESS || size > 8) return 0;
  if (memchr(name, 0, size)) return 1;
  if (size == 8) return 0;
  name[size] = 0;
  return 1;
}

}  // namespace

int LoopbackTest(void* deviceHandle, void* event) {
  const D2xx& d = g_d2xx;
  if (!d.clrDtr || !d.clrRts || !d.getModemStatus || !d.setEventNotification || !d.setDtr) return 0;
  FT_HANDLE h = deviceHandle;
  ULONG status = 0;
  if (d.clrDtr(h) != FT_OK) return 0;
  if (d.clrRts(h) != FT_OK) return 0;
  if (d.getModemStatus(h, &status) != FT_OK) return 0;
  if (d.setEventNotification(h, FT_EVENT_MODEM_STATUS, event) != FT_OK) return 0;
  if (d.setDtr(h) != FT_OK) return 0;
  if (WaitForSingleObject(event, kLoopbackWaitMs) != WAIT_OBJECT_0) return 0;
  if (d.getModemStatus(h, &status) != FT_OK) return 0;
  if ((status & kModemDsr) == 0 || (status & kModemCts) != 0) return 0;
  if (d.clrDtr(h) != FT_OK) return 0;
  if (WaitForSingleObject(event, kLoopbackWaitMs) != WAIT_OBJECT_0) return 0;
  if (d.getModemStatus(h, &status) != FT_OK) return 0;
  if ((status & (kModemDsr | kModemCts)) != 0) return 0;
  return 1;
}

namespace {

// The search of both entries; `replace` makes Ports what was found even when nothing was.
int Discover(VarnStore panelStore, bool replace) {
  int result = -1;
  VarnTable table = varnTableCreate(1, 0);
  varnTableSetRow(table, VARN_ROW_COLUMN_NAME, "Port1", 6);

  HMODULE library = LoadLibraryA("ftd2xx.dll");
  if (!library) {
    varnTableDestroy(table);
    return -1;
  }
  ListDevicesFn listDevices = Lookup<ListDevicesFn>(library, "FT_ListDevices");
  DWORD count = 0;
  if (!listDevices || listDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) {
    FreeLibrary(library);
    varnTableDestroy(table);
    return -1;
  }

  char** descriptions = nullptr;
  if (count != 0) {
    // count + 1 pointers; a count so large that the array's size does not fit is a failure of the
    // library, answered like a missing buffer.
    uint64_t arrayBytes = (static_cast<uint64_t>(count) + 1) * sizeof(char*);
    if (arrayBytes <= 0x7FFFFFC0u)
      descriptions = static_cast<char**>(poolAlloc(0, static_cast<uint32_t>(arrayBytes), __FILE__, __LINE__));
    int ok = descriptions != nullptr;
    for (DWORD i = 0; ok && i < count; i++) {
      char* buffer = static_cast<char*>(poolAlloc(0, kDescriptionSize, __FILE__, __LINE__));
      if (!buffer) {
        ok = 0;
        break;
      }
      descriptions[i] = buffer;
      FT_STATUS st = listDevices(reinterpret_cast<PVOID>(static_cast<UINT_PTR>(i)), buffer,
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
      if (st == FT_OK) {
        buffer[kDescriptionSize - 1] = 0;  // the library terminates it; never read past the buffer
      } else if (st == FT_INVALID_HANDLE || st == FT_DEVICE_NOT_OPENED) {
        strcpy(buffer, "In Use");
      } else {
        ok = 0;
      }
    }
    if (!ok) {
      ReleaseDescriptions(descriptions);
      FreeLibrary(library);
      varnTableDestroy(table);
      return -1;
    }
    descriptions[count] = nullptr;
  }

  g_d2xx.listDevices = listDevices;
  g_d2xx.open = Lookup<OpenFn>(library, "FT_Open");
  g_d2xx.close = Lookup<HandleFn>(library, "FT_Close");
  g_d2xx.getComPortNumber = Lookup<ComPortFn>(library, "FT_GetComPortNumber");
  g_d2xx.setDtr = Lookup<HandleFn>(library, "FT_SetDtr");
  g_d2xx.clrDtr = Lookup<HandleFn>(library, "FT_ClrDtr");
  g_d2xx.clrRts = Lookup<HandleFn>(library, "FT_ClrRts");
  g_d2xx.getModemStatus = Lookup<ModemStatusFn>(library, "FT_GetModemStatus");
  g_d2xx.setEventNotification = Lookup<EventNotificationFn>(library, "FT_SetEventNotification");
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "FtdiEvent");
  const D2xx& d = g_d2xx;
  int usable = d.open && d.close && d.getComPortNumber && d.setDtr && d.clrDtr && d.clrRts && d.getModemStatus &&
               d.setEventNotification && event;

  for (DWORD i = 0; usable && i < count; i++) {
    if (!CableNameMatches(descriptions[i])) continue;
    FT_HANDLE handle = nullptr;
    if (d.open(static_cast<int>(i), &handle) != FT_OK) continue;
    LONG port = 0;
    int passed = 0;
    // D2XX answers FT_OK with port -1 for a device that has no COM port; such a device has no
    // port to offer.
    if (d.getComPortNumber(handle, &port) == FT_OK && port > 0) passed = LoopbackTest(handle, event);
    d.close(handle);
    if (passed) {
      char row[16];
      int n = snprintf(row, sizeof row, "Com%ld", static_cast<long>(port));
      varnTableSetRow(table, VARN_ROW_APPEND, row, n + 1);
    }
  }

  const int found = varnTableRowCount(table);
  if (found > 0) {
    varnSetTable(panelStore, "Ports", table);
    result = 1;
  } else if (replace) {
    varnSetItem(panelStore, "Ports", nullptr, 0);
    result = 0;
  }
  varnTableDestroy(table);

  char remembered[8];
  if (ReadRememberedPort(remembered) &&
      varnTableFindField(panelStore, "Ports", remembered, static_cast<int>(strlen(remembered)), 0, 0) != -1)
    varnSetString(panelStore, "Port1", remembered);

  // One cable and no port of it chosen: there is nothing to choose, so it is chosen.
  if (found == 1) {
    char port[16] = "";
    varnGetString(panelStore, "Port1", port, sizeof port);
    if (!port[0] || varnTableFindField(panelStore, "Ports", port, static_cast<int>(strlen(port)), 0, 0) == -1) {
      char only[16] = "";
      varnTableGetCell(panelStore, "Ports", 0, 0, only, sizeof only);
      varnSetString(panelStore, "Port1", only);
    }
  }

  if (event) CloseHandle(event);
  ReleaseDescriptions(descriptions);
  g_d2xx = D2xx();
  FreeLibrary(library);
  return result;
}

}  // namespace

int DiscoverCablePorts(VarnStore panelStore) { return Discover(panelStore, false); }

int RediscoverCablePorts(VarnStore panelStore) { return Discover(panelStore, true); }
