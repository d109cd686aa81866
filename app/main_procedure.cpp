#include "app/main_procedure.h"

#include <cstring>

#include "app/language_package.h"
#include "app/messages.h"
#include "app/package_name.h"
#include "framework/dialog/quen.h"
#include "serial/discovery/cable_discovery.h"

namespace {

const char kTavrinIni[] = "Tavrin.ini";
const char kQuenIni[] = "quen.ini";
const char kQuenIniWritten[] = "Quen.ini";  // the same file: profile names are not case-sensitive
const char kPackageKey[] = "TavrinRes";
const char kFallbackPackage[] = "TavrinEn";

enum { PROFILE_VALUE_SIZE = 1024, STORE_VALUE_SIZE = 256 };

char packageInUse[PACKAGE_FILE_NAME_SIZE];  // panel's thread only

// Copies a name that PackageFileName accepted (so it fits) into the name in use, and tells the
// dialog framework, which then finds this package even where "quen.ini" could not be written.
void SetPackageInUse(const char* name) {
  size_t n = std::strlen(name);
  if (n >= sizeof packageInUse) n = sizeof packageInUse - 1;
  std::memcpy(packageInUse, name, n);
  packageInUse[n] = 0;
  quenSetPackageInUse(kPackageKey, packageInUse);
}

void WritePackageMap(const char* name) {
  WritePrivateProfileStringA("Package Maps", kPackageKey, name, kQuenIniWritten);
}

}  // namespace

const char* PackageNameInUse(void) { return packageInUse; }

int CheckPlatform(void) {
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&version)) return 0;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4 ? 1 : 0;
}

void ResetQuenIniPath(void) { quenSetProfileName(kQuenIni); }

extern "C" int32_t __stdcall MainProcedure(HWND parent, int32_t argumentCount, const char** argList,
                                           VarnStore presentationStore, VarnStore panelStore) {
  (void)argumentCount;
  (void)argList;
  varnSetNumeric(panelStore, "Idle", 1);

  char value[PROFILE_VALUE_SIZE];
  GetPrivateProfileStringA("Settings", "Language", "English", value, sizeof value, kTavrinIni);
  if (value[0] != 0) varnSetString(panelStore, "Language", value);

  GetPrivateProfileStringA("Package Maps", kPackageKey, "", value, sizeof value, kQuenIni);
  varnSetString(panelStore, kPackageKey, value);

  packageInUse[0] = 0;
  HMODULE package = value[0] != 0 ? LoadLanguagePackage(value) : nullptr;
  if (package != nullptr) {
    UseLanguagePackage(package);
    SetPackageInUse(value);
  } else {
    package = LoadLanguagePackage(kFallbackPackage);
    if (package != nullptr) {
      UseLanguagePackage(package);
      SetPackageInUse(kFallbackPackage);
      WritePackageMap(kFallbackPackage);
      ResetQuenIniPath();
      quenIniChanged();
      varnSetString(panelStore, kPackageKey, kFallbackPackage);
    }
  }
  if (package == nullptr) {
    quenDoMessageFmtEx(parent, MSG_STYLE_PLAIN, MSG_CAPTION, MSG_NO_PACKAGE);
    return 1;
  }

  if (!CheckPlatform()) {
    quenDoMessageFmtEx(parent, MSG_STYLE_PLAIN, MSG_CAPTION, MSG_PLATFORM);
    return 1;
  }

  if (DiscoverCablePorts(panelStore) != 1) {
    quenDoDialog(parent, "TavrinRes|CableNotFound", presentationStore, panelStore);
    return 1;
  }

  varnSetNumeric(panelStore, "Eject", EJECT_FACE_COLOR);

  for (;;) {
    int32_t endCode = quenDoDialog(parent, "TavrinRes|Emulator", presentationStore, panelStore);
    if (endCode != MAIN_END_LANGUAGE) return endCode;

    char chosen[STORE_VALUE_SIZE] = "";
    varnGetString(panelStore, kPackageKey, chosen, sizeof chosen);
    if (PackageNamesEqual(chosen, packageInUse)) continue;

    HMODULE next = LoadLanguagePackage(chosen);
    if (next == nullptr) {
      varnSetString(panelStore, kPackageKey, packageInUse);
      continue;
    }
    // The worker may be reading a text: the new package is in use before the old one goes.
    UseLanguagePackage(next);
    SetPackageInUse(chosen);
    WritePackageMap(chosen);
    char language[STORE_VALUE_SIZE] = "";
    varnGetString(panelStore, "Language", language, sizeof language);
    WritePrivateProfileStringA("Settings", "Language", language, kTavrinIni);
    ResetQuenIniPath();
    quenIniChanged();
  }
}
