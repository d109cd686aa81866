// The process entry of Tavrin.exe: the start-up runs on this thread, which becomes the panel's.
#include <windows.h>

#include "app/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCode) {
  (void)previousInstance;
  (void)showCode;
  return TavrinStart(instance, commandLine);
}
