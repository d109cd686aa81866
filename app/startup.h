// Start-up and host registration (Windows): the process entry's work, from the command line to exit.
//
// WinMain (winmain.cpp) calls TavrinStart on the thread that becomes the panel's thread. Start-up
// parses the command line, registers with the host library (framework/host/telo.h), opens the
// presentation store "TeloMain:Telo", creates the dialog framework's base window and runs the main
// procedure through RunMainProcedure; then it destroys the base window and ends the process with
// exit(0), whose exit handler ShellExit deregisters from the host.
//
// Command line: "/m:N" and "/a:N" (the host's identifiers; both become 0 unless both are nonzero),
// "/d" (debug start: the host's command line is read from section "Dozeruv", key "CmdLine" of the
// user's profile, WIN.INI), and up to 25 plain arguments. A line longer than 255 characters is cut.
// The start-up's own questions and errors are shown through the answer seam
// (framework/dialog/quen_answers.h), so a test can answer them.
//
// A running Tavrin announces itself: before anything else, start-up creates (or, when another Tavrin
// already runs, opens) the named mutex kRunningMutexName and keeps its handle until the process ends.
// The installer and the uninstaller (installer/Tavrin.nsi) look for that name to know that Tavrin's
// files are in use. The mutex only announces: nobody waits on it or takes it, and a second Tavrin
// started beside the first starts as the first did.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/command_line.h"
#include "framework/store/varn.h"

// The record appGethAppl fills: little-endian, 6 bytes, no padding.
#pragma pack(push, 1)
struct ApplHandle {
  int32_t monitorId;
  uint16_t applId;
};
#pragma pack(pop)
static_assert(sizeof(ApplHandle) == 6, "ApplHandle is 6 bytes");

// The process's start-up items; all zero before TavrinStart. Panel's thread.
struct Startup {
  CommandLine commandLine;    // the text, the identifiers, the debug flag, the arguments
  uint32_t panelThreadId;
  HINSTANCE instance;
  VarnStore presentationStore;  // "TeloMain:Telo", 0 when it could not be opened
  char storeName[128];          // the panel store's name as the host gives it; empty for none
  int32_t switchToMenuId;       // 0: not registered
  int32_t hideMenuId;           // 0: not registered
  HWND baseWindow;              // the dialog framework's base window; 0 once destroyed
};
extern Startup startup;

// The mutex's name, Local\Tavrin.Running: in the namespace of the user's session, where the installer
// and the uninstaller run. Tavrin.nsi spells the same name; change both together.
extern const wchar_t kRunningMutexName[];

// The work of WinMain. Returns 0 when start-up is refused ("/d" with other arguments, or the user
// declined a debug start without the host); otherwise it does not return: the process ends with
// exit(0).
int TavrinStart(HINSTANCE instance, const char* commandLineText);

// Opens the panel store (the host's store when it names one, else "appmain:Perm"), runs MainProcedure
// with the base window, the argument list beginning with "=MainProcedure" and both stores, and closes
// the panel store. Returns 1; 0 after the message "Application failure" (caption "Startup"), shown
// when the store could not be opened or MainProcedure returned -1. Call once.
int RunMainProcedure(HWND baseWindow);

// The exit handler: destroys the base window if start-up has not, deregisters the menus it
// registered, saves the dialog positions and closes the presentation store, and ends the host
// registration (teloQuitAppl). Registered with atexit once the host registration is done.
void ShellExit(void);

// Writes monitorId and applId into the caller's record. Exported under its plain name.
extern "C" void __stdcall appGethAppl(ApplHandle* record);
