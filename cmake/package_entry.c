/* The entry point of a language package: a package holds resources only and does nothing when it is
   loaded (the application loads it as a data file, so this never runs there). */
#include <windows.h>
BOOL WINAPI PackageEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
