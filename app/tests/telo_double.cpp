// A host library that gives what a real host would: a panel store name and menu ids, from the
// environment (TELO_DOUBLE_STORE, TELO_DOUBLE_MENUS="switch,hide"). It logs to TELO_LOG as TELO32
// does, so the start-up test reads both the same way.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Log(const char* format, long a = 0, long b = 0) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TELO_LOG", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  FILE* f = fopen(path, "ab");
  if (!f) return;
  fprintf(f, format, a, b);
  fputc('\n', f);
  fclose(f);
}

int32_t MenuId(int which) {
  char value[64];
  DWORD n = GetEnvironmentVariableA("TELO_DOUBLE_MENUS", value, sizeof value);
  if (n == 0 || n >= sizeof value) return 0;
  const char* comma = std::strchr(value, ',');
  return which == 0 ? std::atoi(value) : (comma ? std::atoi(comma + 1) : 0);
}

}  // namespace

extern "C" {

void __stdcall teloStartAppl(int32_t monitorId, uint32_t applId, uint32_t, HINSTANCE, HWND) {
  Log("teloStartAppl %ld %ld (double)", static_cast<long>(monitorId), static_cast<long>(applId));
}
void __stdcall teloQuitAppl(int32_t monitorId, uint32_t applId) {
  Log("teloQuitAppl %ld %ld", static_cast<long>(monitorId), static_cast<long>(applId));
}
void __stdcall teloGetDialogXY(uintptr_t) { Log("teloGetDialogXY"); }
void __stdcall teloSaveDialogXY(uintptr_t) { Log("teloSaveDialogXY"); }
void __stdcall teloGetStoreName(int32_t monitorId, uint32_t applId, char* storeName) {
  Log("teloGetStoreName %ld %ld", static_cast<long>(monitorId), static_cast<long>(applId));
  DWORD n = GetEnvironmentVariableA("TELO_DOUBLE_STORE", storeName, 128);
  if (n == 0 || n >= 128) storeName[0] = 0;
}
int32_t __stdcall teloRegisterSwitchToMenu(void) {
  Log("teloRegisterSwitchToMenu");
  return MenuId(0);
}
int32_t __stdcall teloRegisterHideMenu(void) {
  Log("teloRegisterHideMenu");
  return MenuId(1);
}
void __stdcall teloUnregisterSwitchToMenu(int32_t id) { Log("teloUnregisterSwitchToMenu %ld", static_cast<long>(id)); }
void __stdcall teloUnregisterHideMenu(int32_t id) { Log("teloUnregisterHideMenu %ld", static_cast<long>(id)); }

}  // extern "C"
