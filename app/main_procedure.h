// The main procedure (Windows): what the application does between start-up and exit. It loads the
// language package, checks the platform, looks for the cable's ports and runs the panel dialog,
// rebuilding it after a change of language. Panel's thread only.
//
// Packages are taken only when they hold what the panel needs (LoadPanelPackage): a package named by
// "quen.ini" that does not is passed over for the fallback "TavrinEn" at the start, and a language
// chosen whose package does not is refused with message 3002, nothing written. Once the panel has
// been shown the drive may be serving, so a panel that cannot be built from a newly chosen package
// never ends the program: the package used before is taken back with the profiles as they were, and
// the panel reopens in it after message 3002.
//
// A start without a map ("quen.ini" names no package, or an empty one) is one where no language
// has been chosen yet: the panel opens in the language the installer recorded, else in the user's
// display language (app/first_language.h); that package is written to the map as the fallback's
// would be, and the field Language takes its language's name unless "Tavrin.ini" has a Language key
// ("Tavrin.ini" is not written). When that package does not load, the fallback is taken. A map, once written, decides every later start; the language chosen
// in the panel rewrites it.
//
// Profiles, named without a directory so that they are the ones in the Windows folder:
//   "Tavrin.ini"  [Settings]     Language=<language name>       (default "English")
//   "quen.ini"    [Package Maps] TavrinRes=<language package>   (the dialog framework's map)
// Registry, read only: the installer's language, REG_DWORD "InstallLanguage" under
//   HKCU\Software\Velmarsh\Tavrin\Settings.
// Panel store fields written: Idle (1), Language, TavrinRes, Eject (0xC08000, the Eject button's face).
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/store/varn.h"

enum {
  MAIN_END_LANGUAGE = 1022,       // panel end code: rebuild the panel in the language now chosen
  MAIN_END_CABLE_FOUND = 1023,    // "Cable not found" end code: Try again found the cable
  MAIN_PANEL_NOT_BUILT = -1,      // quenDoDialog's answer when the dialog could not be built
  EJECT_FACE_COLOR = 0xC08000,    // red 0, green 128, blue 192
};

// Runs the application's panel. argumentCount and argList (beginning with "=MainProcedure") are not
// used. Returns 1 when the panel was not shown (no language package: message 3002; the platform check
// failed: message 3003; no cable: the dialog "TavrinRes|CableNotFound" instead, unless its Try again
// found the cable: then the panel opens), otherwise the panel's
// end code (2 when the user closed it; -1 when the dialog could not be built at the start, neither
// from the map's package nor from the fallback, or after a switch neither from the chosen package nor
// from the one used before).
// Exported under its plain name.
extern "C" int32_t __stdcall MainProcedure(HWND parent, int32_t argumentCount, const char** argList,
                                           VarnStore presentationStore, VarnStore panelStore);

// 1 when the platform is Windows 7 (NT 6.1) or later, else 0 (also when the version query fails):
// the executable itself needs calls that older Windows lack. PlatformMayRun is the rule alone.
int CheckPlatform(void);
int PlatformMayRun(unsigned long platformId, unsigned long major, unsigned long minor);

// Makes the dialog framework read its profile by the bare name "quen.ini", the file the application
// reads and writes.
void ResetQuenIniPath(void);

// The name of the language package in use ("TavrinEn"), empty before one is loaded.
const char* PackageNameInUse(void);
