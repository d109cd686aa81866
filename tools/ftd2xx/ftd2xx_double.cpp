// A stand-in for FTDI's D2XX library (ftd2xx.dll) for tests of cable discovery.
//
// It answers the nine entry points the application uses, with FTDI's documented calling convention
// (__stdcall) and undecorated export names, for a set of devices described by a scenario file. The
// scenario is read on the first call after the library was loaded, from the file named by the
// environment variable FTD2XX_SCENARIO, else from "ftd2xx-scenario.txt" beside the library; with
// neither there are no devices. It is read afresh at every count of the devices (the start of every
// search) while none of them is open, so that a test plugs a cable in or pulls it out by rewriting
// the file, even while a program keeps the library loaded. Each line is `key=value` (or the word `device`); a line that begins
// with `#` is a comment. Values run to the end of the line, spaces included.
//
//   countStatus=N        status of FT_ListDevices(FT_LIST_NUMBER_ONLY) (default 0, FT_OK)
//   log=PATH             every call is appended to this file (also FTD2XX_LOG, which takes precedence)
//   device               starts the next device (index 0, 1, ...); the keys below describe it
//   description=TEXT     its description (rest of the line, spaces kept; at most 63 characters)
//   listStatus=N         status of FT_ListDevices by index for it; 1 or 3 mean "opened elsewhere",
//                        which also makes FT_Open answer FT_DEVICE_NOT_OPENED (3)
//   port=N               its COM port number (FT_GetComPortNumber)
//   dsr=follow|never|on  DSR follows DTR, stays off, or stays on (default follow)
//   cts=off|on|follow    CTS stays off, stays on, or follows DTR like DSR does (default off)
//   delay=MS             how long the inputs take to follow a change of DTR (default 0: at once)
//   dtrAtOpen=0|1, rtsAtOpen=0|1   output lines right after FT_Open (defaults 0 and 1)
//   fail=FT_Name[:N]     that entry point answers status N (default 4, FT_IO_ERROR) for this
//                        device; may be repeated
//
// A change of the modem status signals the event given to FT_SetEventNotification with
// FT_EVENT_MODEM_STATUS; a delayed change is applied by a thread of its own, which FT_Close stops.
//
// Log lines: `<entry point> <device index or -> -> <status>[ details]`, for example
//   FT_Open 1 -> 0
//   FT_GetModemStatus 1 -> 0 status=0x20
//   FT_Close 1 -> 0 dtr=0 rts=0
// and `modem <index> status=0x.. [signalled]` whenever the inputs change.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

typedef ULONG FT_STATUS;
typedef PVOID FT_HANDLE;

namespace {

enum : FT_STATUS {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INVALID_PARAMETER = 6,
  FT_INVALID_ARGS = 16,
};

const DWORD kListNumberOnly = 0x80000000u;
const DWORD kListByIndex = 0x40000000u;
const DWORD kOpenByDescription = 2;
const DWORD kEventModemStatus = 2;
const ULONG kCts = 0x10, kDsr = 0x20;

enum InputMode { kOff, kOn, kFollow };

const int kMaxDevices = 16;
const int kMaxFails = 12;
const int kMaxPending = 8;

struct Fail {
  char name[32];
  FT_STATUS status;
};

struct Device;

struct Pending {
  HANDLE thread;
  HMODULE self;  // the thread's own reference to this library
  Device* device;
  int target;          // the DTR value the inputs move to
  unsigned sequence;   // order of the DTR changes; an older change never overrides a newer one
};

struct Device {
  // from the scenario
  char description[64];
  FT_STATUS listStatus;
  LONG port;
  InputMode dsr, cts;
  DWORD delayMs;
  int dtrAtOpen, rtsAtOpen;
  Fail fails[kMaxFails];
  int failCount;
  // while open
  int open;
  int dtr, rts;
  ULONG status;
  DWORD mask;
  HANDLE notify;
  HANDLE cancel;  // manual-reset; set by FT_Close to stop pending changes
  Pending pending[kMaxPending];
  unsigned sequence, applied;
};

struct State {
  int loaded;
  FT_STATUS countStatus;
  char logPath[MAX_PATH];
  Device devices[kMaxDevices];
  int deviceCount;
};

HMODULE g_module;
State g_state;
CRITICAL_SECTION g_lock;  // device state and the log; the change threads take it too

void Log(const char* format, ...) {
  if (!g_state.logPath[0]) return;
  char line[512];
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0 || n > (int)sizeof line - 3) n = (int)sizeof line - 3;
  line[n++] = '\r';
  line[n++] = '\n';
  EnterCriticalSection(&g_lock);
  HANDLE f = CreateFileA(g_state.logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written;
    WriteFile(f, line, (DWORD)n, &written, nullptr);
    CloseHandle(f);
  }
  LeaveCriticalSection(&g_lock);
}

InputMode ParseMode(const char* v, InputMode otherwise) {
  if (!strcmp(v, "off") || !strcmp(v, "never")) return kOff;
  if (!strcmp(v, "on")) return kOn;
  if (!strcmp(v, "follow")) return kFollow;
  return otherwise;
}

void DefaultDevice(Device* d) {
  memset(d, 0, sizeof *d);
  d->dsr = kFollow;
  d->cts = kOff;
  d->rtsAtOpen = 1;
}

void ParseLine(char* line, Device** current) {
  // Values keep their spaces (a description may end in one); only the line end goes.
  size_t len = strlen(line);
  while (len && (line[len - 1] == '\r' || line[len - 1] == '\n')) line[--len] = 0;
  while (*line == ' ' || *line == '\t') line++;
  if (!*line || *line == '#') return;
  if (!strcmp(line, "device")) {
    if (g_state.deviceCount < kMaxDevices) {
      *current = &g_state.devices[g_state.deviceCount++];
      DefaultDevice(*current);
    } else {
      *current = nullptr;
    }
    return;
  }
  char* eq = strchr(line, '=');
  if (!eq) return;
  *eq = 0;
  const char* key = line;
  const char* value = eq + 1;
  if (!strcmp(key, "countStatus")) {
    g_state.countStatus = strtoul(value, nullptr, 0);
    return;
  }
  if (!strcmp(key, "log")) {
    if (!g_state.logPath[0]) lstrcpynA(g_state.logPath, value, MAX_PATH);
    return;
  }
  Device* d = *current;
  if (!d) return;
  if (!strcmp(key, "description")) {
    lstrcpynA(d->description, value, sizeof d->description);
  } else if (!strcmp(key, "listStatus")) {
    d->listStatus = strtoul(value, nullptr, 0);
  } else if (!strcmp(key, "port")) {
    d->port = strtol(value, nullptr, 0);
  } else if (!strcmp(key, "dsr")) {
    d->dsr = ParseMode(value, d->dsr);
  } else if (!strcmp(key, "cts")) {
    d->cts = ParseMode(value, d->cts);
  } else if (!strcmp(key, "delay")) {
    d->delayMs = strtoul(value, nullptr, 0);
  } else if (!strcmp(key, "dtrAtOpen")) {
    d->dtrAtOpen = atoi(value) != 0;
  } else if (!strcmp(key, "rtsAtOpen")) {
    d->rtsAtOpen = atoi(value) != 0;
  } else if (!strcmp(key, "fail") && d->failCount < kMaxFails) {
    Fail* f = &d->fails[d->failCount++];
    f->status = FT_IO_ERROR;
    const char* colon = strchr(value, ':');
    size_t n = colon ? (size_t)(colon - value) : strlen(value);
    if (n >= sizeof f->name) n = sizeof f->name - 1;
    memcpy(f->name, value, n);
    f->name[n] = 0;
    if (colon) f->status = strtoul(colon + 1, nullptr, 0);
  }
}

// Reads the scenario once per loading of the library.
void Load() {
  if (g_state.loaded) return;
  g_state.loaded = 1;
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("FTD2XX_LOG", g_state.logPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) g_state.logPath[0] = 0;
  n = GetEnvironmentVariableA("FTD2XX_SCENARIO", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    n = GetModuleFileNameA(g_module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    char* slash = strrchr(path, '\\');
    if (!slash) return;
    lstrcpynA(slash + 1, "ftd2xx-scenario.txt", (int)(MAX_PATH - (slash + 1 - path)));
  }
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD size = GetFileSize(f, nullptr);
  if (size == INVALID_FILE_SIZE || size > 1 << 20) {
    CloseHandle(f);
    return;
  }
  char* text = (char*)calloc(size + 1, 1);
  DWORD got = 0;
  if (text && ReadFile(f, text, size, &got, nullptr)) {
    text[got] = 0;
    Device* current = nullptr;
    char* line = text;
    while (line && *line) {
      char* next = strchr(line, '\n');
      if (next) *next++ = 0;
      ParseLine(line, &current);
      line = next;
    }
  }
  free(text);
  CloseHandle(f);
}

Device* FromHandle(FT_HANDLE h) {
  for (int i = 0; i < g_state.deviceCount; i++)
    if (h == (FT_HANDLE)&g_state.devices[i] && g_state.devices[i].open) return &g_state.devices[i];
  return nullptr;
}

int IndexOf(const Device* d) { return (int)(d - g_state.devices); }

// The status the scripted wiring gives for DTR at `dtr`.
ULONG InputsFor(const Device* d, int dtr) {
  ULONG s = 0;
  if (d->dsr == kOn || (d->dsr == kFollow && dtr)) s |= kDsr;
  if (d->cts == kOn || (d->cts == kFollow && dtr)) s |= kCts;
  return s;
}

// Under g_lock: moves the inputs to what DTR at `target` gives and signals a change.
void ApplyLocked(Device* d, int target, unsigned sequence) {
  if (sequence <= d->applied) return;
  d->applied = sequence;
  ULONG now = InputsFor(d, target);
  if (now == d->status) return;
  d->status = now;
  int signal = (d->mask & kEventModemStatus) && d->notify;
  if (signal) SetEvent(d->notify);
  Log("modem %d status=0x%02lX%s", IndexOf(d), now, signal ? " signalled" : "");
}

DWORD WINAPI ChangeThread(void* arg) {
  Pending* p = (Pending*)arg;
  Device* d = p->device;
  HMODULE self = p->self;
  if (WaitForSingleObject(d->cancel, d->delayMs) == WAIT_TIMEOUT) {
    EnterCriticalSection(&g_lock);
    ApplyLocked(d, p->target, p->sequence);
    LeaveCriticalSection(&g_lock);
  }
  if (self) FreeLibraryAndExitThread(self, 0);
  return 0;
}

// Stops and joins every pending change; called without g_lock.
void StopPending(Device* d) {
  SetEvent(d->cancel);
  for (int i = 0; i < kMaxPending; i++) {
    if (d->pending[i].thread) {
      WaitForSingleObject(d->pending[i].thread, INFINITE);
      CloseHandle(d->pending[i].thread);
      d->pending[i].thread = nullptr;
    }
  }
  ResetEvent(d->cancel);
}

// Forgets the scenario read so far, so that the next call reads the file again; only while no
// device is open (an open device's state and handle stay as they are).
void Forget() {
  for (int i = 0; i < g_state.deviceCount; i++)
    if (g_state.devices[i].open) return;
  for (int i = 0; i < g_state.deviceCount; i++) {
    Device* d = &g_state.devices[i];
    if (!d->cancel) continue;
    StopPending(d);
    CloseHandle(d->cancel);
  }
  memset(&g_state, 0, sizeof g_state);
}

void DtrChanged(Device* d) {
  unsigned sequence = ++d->sequence;
  if (d->delayMs == 0) {
    EnterCriticalSection(&g_lock);
    ApplyLocked(d, d->dtr, sequence);
    LeaveCriticalSection(&g_lock);
    return;
  }
  for (int i = 0; i < kMaxPending; i++) {
    Pending* p = &d->pending[i];
    if (p->thread && WaitForSingleObject(p->thread, 0) == WAIT_OBJECT_0) {
      CloseHandle(p->thread);
      p->thread = nullptr;
    }
    if (!p->thread) {
      p->device = d;
      p->target = d->dtr;
      p->sequence = sequence;
      // The thread holds its own reference to this library, so that an application that unloads
      // it without FT_Close does not pull the code away under a running change.
      p->self = nullptr;
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCSTR)&ChangeThread, &p->self);
      p->thread = CreateThread(nullptr, 0, ChangeThread, p, 0, nullptr);
      if (!p->thread && p->self) FreeLibrary(p->self);
      return;
    }
  }
}

FT_STATUS Failing(const Device* d, const char* name) {
  for (int i = 0; i < d->failCount; i++)
    if (!strcmp(d->fails[i].name, name)) return d->fails[i].status;
  return FT_OK;
}

FT_STATUS SetLine(FT_HANDLE h, const char* name, int* line, int value) {
  Load();
  Device* d = FromHandle(h);
  if (!d) {
    Log("%s - -> %lu", name, (ULONG)FT_INVALID_HANDLE);
    return FT_INVALID_HANDLE;
  }
  FT_STATUS st = Failing(d, name);
  if (st == FT_OK) {
    int changed = *line != value;
    *line = value;
    if (changed && line == &d->dtr) DtrChanged(d);
  }
  Log("%s %d -> %lu", name, IndexOf(d), st);
  return st;
}

}  // namespace

extern "C" {

FT_STATUS WINAPI FT_ListDevices(PVOID arg1, PVOID arg2, DWORD flags) {
  if (flags == kListNumberOnly) Forget();
  Load();
  if (flags == kListNumberOnly) {
    if (!arg1) return FT_INVALID_PARAMETER;
    FT_STATUS st = g_state.countStatus;
    if (st == FT_OK) *(DWORD*)arg1 = (DWORD)g_state.deviceCount;
    Log("FT_ListDevices - -> %lu count=%d", st, g_state.deviceCount);
    return st;
  }
  if (flags == (kListByIndex | kOpenByDescription)) {
    DWORD index = (DWORD)(UINT_PTR)arg1;
    if (index >= (DWORD)g_state.deviceCount) {
      Log("FT_ListDevices %lu -> %lu", index, (ULONG)FT_DEVICE_NOT_FOUND);
      return FT_DEVICE_NOT_FOUND;
    }
    if (!arg2) return FT_INVALID_PARAMETER;
    Device* d = &g_state.devices[index];
    FT_STATUS st = d->listStatus;
    if (st == FT_OK) lstrcpynA((char*)arg2, d->description, 64);
    Log("FT_ListDevices %lu -> %lu \"%s\"", index, st, st == FT_OK ? d->description : "");
    return st;
  }
  Log("FT_ListDevices - -> %lu flags=0x%08lX", (ULONG)FT_INVALID_ARGS, flags);
  return FT_INVALID_ARGS;
}

FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* handle) {
  Load();
  if (!handle) return FT_INVALID_PARAMETER;
  if (deviceNumber < 0 || deviceNumber >= g_state.deviceCount) {
    Log("FT_Open %d -> %lu", deviceNumber, (ULONG)FT_DEVICE_NOT_FOUND);
    return FT_DEVICE_NOT_FOUND;
  }
  Device* d = &g_state.devices[deviceNumber];
  FT_STATUS st = Failing(d, "FT_Open");
  if (st == FT_OK && (d->open || d->listStatus == FT_INVALID_HANDLE || d->listStatus == FT_DEVICE_NOT_OPENED))
    st = FT_DEVICE_NOT_OPENED;
  if (st == FT_OK) {
    if (!d->cancel) d->cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d->open = 1;
    d->dtr = d->dtrAtOpen;
    d->rts = d->rtsAtOpen;
    d->status = InputsFor(d, d->dtr);
    d->mask = 0;
    d->notify = nullptr;
    d->applied = d->sequence;
    *handle = (FT_HANDLE)d;
  }
  Log("FT_Open %d -> %lu", deviceNumber, st);
  return st;
}

FT_STATUS WINAPI FT_Close(FT_HANDLE h) {
  Load();
  Device* d = FromHandle(h);
  if (!d) {
    Log("FT_Close - -> %lu", (ULONG)FT_INVALID_HANDLE);
    return FT_INVALID_HANDLE;
  }
  StopPending(d);
  FT_STATUS st = Failing(d, "FT_Close");
  EnterCriticalSection(&g_lock);
  d->open = 0;
  d->notify = nullptr;
  d->mask = 0;
  LeaveCriticalSection(&g_lock);
  Log("FT_Close %d -> %lu dtr=%d rts=%d", IndexOf(d), st, d->dtr, d->rts);
  return st;
}

FT_STATUS WINAPI FT_GetComPortNumber(FT_HANDLE h, LPLONG port) {
  Load();
  Device* d = FromHandle(h);
  if (!d || !port) {
    Log("FT_GetComPortNumber - -> %lu", (ULONG)FT_INVALID_HANDLE);
    return FT_INVALID_HANDLE;
  }
  FT_STATUS st = Failing(d, "FT_GetComPortNumber");
  if (st == FT_OK) *port = d->port;
  Log("FT_GetComPortNumber %d -> %lu port=%ld", IndexOf(d), st, st == FT_OK ? d->port : -1L);
  return st;
}

FT_STATUS WINAPI FT_SetDtr(FT_HANDLE h) {
  Device* d = FromHandle(h);
  return SetLine(h, "FT_SetDtr", d ? &d->dtr : nullptr, 1);
}

FT_STATUS WINAPI FT_ClrDtr(FT_HANDLE h) {
  Device* d = FromHandle(h);
  return SetLine(h, "FT_ClrDtr", d ? &d->dtr : nullptr, 0);
}

FT_STATUS WINAPI FT_ClrRts(FT_HANDLE h) {
  Device* d = FromHandle(h);
  return SetLine(h, "FT_ClrRts", d ? &d->rts : nullptr, 0);
}

FT_STATUS WINAPI FT_GetModemStatus(FT_HANDLE h, ULONG* status) {
  Load();
  Device* d = FromHandle(h);
  if (!d || !status) {
    Log("FT_GetModemStatus - -> %lu", (ULONG)FT_INVALID_HANDLE);
    return FT_INVALID_HANDLE;
  }
  FT_STATUS st = Failing(d, "FT_GetModemStatus");
  EnterCriticalSection(&g_lock);
  ULONG now = d->status;
  LeaveCriticalSection(&g_lock);
  if (st == FT_OK) *status = now;
  Log("FT_GetModemStatus %d -> %lu status=0x%02lX", IndexOf(d), st, now);
  return st;
}

FT_STATUS WINAPI FT_SetEventNotification(FT_HANDLE h, DWORD mask, PVOID param) {
  Load();
  Device* d = FromHandle(h);
  if (!d) {
    Log("FT_SetEventNotification - -> %lu", (ULONG)FT_INVALID_HANDLE);
    return FT_INVALID_HANDLE;
  }
  FT_STATUS st = Failing(d, "FT_SetEventNotification");
  if (st == FT_OK) {
    EnterCriticalSection(&g_lock);
    d->mask = mask;
    d->notify = (HANDLE)param;
    LeaveCriticalSection(&g_lock);
  }
  Log("FT_SetEventNotification %d -> %lu mask=%lu", IndexOf(d), st, mask);
  return st;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    InitializeCriticalSection(&g_lock);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    DeleteCriticalSection(&g_lock);
  }
  return TRUE;
}

}  // extern "C"
