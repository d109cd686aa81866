#include "app/main_procedure.h"

#include <cstring>

#include "app/first_language.h"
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
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";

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

// A profile value as it was, to be put back when a choice is undone.
struct SavedProfileValue {
  bool present;
  char value[PROFILE_VALUE_SIZE];
};

void SaveProfileValue(const char* section, const char* key, const char* file, SavedProfileValue* saved) {
  // A missing key gives the default: two different defaults tell a missing key from any value.
  char other[PROFILE_VALUE_SIZE];
  GetPrivateProfileStringA(section, key, "0", saved->value, sizeof saved->value, file);
  GetPrivateProfileStringA(section, key, "1", other, sizeof other, file);
  saved->present = std::strcmp(saved->value, other) == 0;
}

void RestoreProfileValue(const char* section, const char* key, const char* file, const SavedProfileValue& saved) {
  WritePrivateProfileStringA(section, key, saved.present ? saved.value : nullptr, file);
}

// The package in use before a language switch, kept until the panel has been built from the new one.
struct Previous {
  HMODULE package;  // null: nothing to go back to
  char name[PACKAGE_FILE_NAME_SIZE];
  char language[STORE_VALUE_SIZE];  // the field Language as that panel had it
  SavedProfileValue map;            // "quen.ini" and "Tavrin.ini" as they were
  SavedProfileValue languageProfile;
};

// The panel could not be built from the package just chosen: the package used before is in use
// again, and the profiles and fields are as they were before the choice.
void GoBack(Previous* previous, VarnStore panelStore) {
  HMODULE failed = ExchangeLanguagePackage(previous->package);
  if (failed != nullptr && failed != previous->package) FreeLibrary(failed);
  previous->package = nullptr;
  SetPackageInUse(previous->name);
  RestoreProfileValue("Package Maps", kPackageKey, kQuenIniWritten, previous->map);
  RestoreProfileValue("Settings", "Language", kTavrinIni, previous->languageProfile);
  ResetQuenIniPath();
  quenIniChanged();
  varnSetString(panelStore, kPackageKey, previous->name);
  varnSetString(panelStore, "Language", previous->language);
}

// Loads the fallback package and makes it the one in use, as at a start without a usable map.
HMODULE UseFallbackPackage(VarnStore panelStore) {
  HMODULE package = LoadPanelPackage(kFallbackPackage);
  if (package == nullptr) return nullptr;
  UseLanguagePackage(package);
  SetPackageInUse(kFallbackPackage);
  WritePackageMap(kFallbackPackage);
  ResetQuenIniPath();
  quenIniChanged();
  varnSetString(panelStore, kPackageKey, kFallbackPackage);
  return package;
}

// The language the installer recorded (first_language.h); false when there is none.
bool InstallLanguage(uint32_t* language) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG r = RegQueryValueExA(key, kInstallLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
  *language = value;
  return true;
}

// No language has been chosen yet: the package of the installer's or the display language, made the
// one in use and written to the map as the fallback's would be. The field Language takes its name
// unless "Tavrin.ini" holds a language key (whose value the field then has); "Tavrin.ini" is not
// written. Null when that package does not load (the fallback is then taken).
HMODULE UseFirstStartPackage(VarnStore panelStore) {
  uint32_t installed = 0;
  bool hasInstalled = InstallLanguage(&installed);
  const FirstLanguage& first = FirstStartLanguage(hasInstalled, installed, GetUserDefaultUILanguage());
  HMODULE package = LoadPanelPackage(first.package);
  if (package == nullptr) return nullptr;
  UseLanguagePackage(package);
  SetPackageInUse(first.package);
  WritePackageMap(first.package);
  ResetQuenIniPath();
  quenIniChanged();
  varnSetString(panelStore, kPackageKey, first.package);
  SavedProfileValue language;
  SaveProfileValue("Settings", "Language", kTavrinIni, &language);
  if (!language.present) varnSetString(panelStore, "Language", first.language);
  return package;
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
  return PlatformMayRun(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

int PlatformMayRun(unsigned long platformId, unsigned long major, unsigned long minor) {
  if (platformId != VER_PLATFORM_WIN32_NT) return 0;
  return major > 6 || (major == 6 && minor >= 1) ? 1 : 0;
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
  // A package named by the map that does not load, or lacks what the panel needs, is passed over.
  // Without a map no language has been chosen yet: the installer's or the display language's.
  HMODULE package = value[0] != 0 ? LoadPanelPackage(value) : nullptr;
  if (package != nullptr) {
    UseLanguagePackage(package);
    SetPackageInUse(value);
  } else {
    if (value[0] == 0) package = UseFirstStartPackage(panelStore);
    if (package == nullptr) package = UseFallbackPackage(panelStore);
  }
  if (package == nullptr) {
    quenDoMessageFmtEx(parent, MSG_STYLE_PLAIN, MSG_CAPTION, MSG_NO_PACKAGE);
    return 1;
  }

  if (!CheckPlatform()) {
    quenDoMessageFmtEx(parent, MSG_STYLE_PLAIN, MSG_CAPTION, MSG_PLATFORM);
    return 1;
  }

  // No cable: "Cable not found" instead of the panel, whose Try again opens the panel once found.
  if (DiscoverCablePorts(panelStore) != 1 &&
      quenDoDialog(parent, "TavrinRes|CableNotFound", presentationStore, panelStore) != MAIN_END_CABLE_FOUND) {
    return 1;
  }

  varnSetNumeric(panelStore, "Eject", EJECT_FACE_COLOR);

  Previous previous;
  previous.package = nullptr;
  bool panelShown = false;  // a panel has been built since the start
  for (;;) {
    char language[STORE_VALUE_SIZE] = "";
    varnGetString(panelStore, "Language", language, sizeof language);
    int32_t endCode = quenDoDialog(parent, "TavrinRes|Emulator", presentationStore, panelStore);
    if (endCode == MAIN_PANEL_NOT_BUILT) {
      // The drive may be serving and may hold a changed disk: the program must not end here. The
      // panel reopens in the package used before the switch; at the start, when the map's package
      // gave no panel, in the fallback package.
      if (previous.package != nullptr) {
        GoBack(&previous, panelStore);
        quenDoMessageFmtEx(parent, MSG_STYLE_PLAIN, MSG_CAPTION, MSG_NO_PACKAGE);
        continue;
      }
      if (!panelShown && !PackageNamesEqual(packageInUse, kFallbackPackage) &&
          UseFallbackPackage(panelStore) != nullptr) {
        continue;
      }
      return endCode;
    }
    panelShown = true;
    if (previous.package != nullptr) {  // the panel was built from the package chosen
      FreeLibrary(previous.package);
      previous.package = nullptr;
    }
    if (endCode != MAIN_END_LANGUAGE) return endCode;

    char chosen[STORE_VALUE_SIZE] = "";
    varnGetString(panelStore, kPackageKey, chosen, sizeof chosen);
    if (PackageNamesEqual(chosen, packageInUse)) continue;

    HMODULE next = LoadPanelPackage(chosen);
    if (next == nullptr) {
      // Nothing is written: the panel reopens in the package in use, after saying the chosen one
      // could not be loaded.
      varnSetString(panelStore, kPackageKey, packageInUse);
      quenDoMessageFmtEx(parent, MSG_STYLE_PLAIN, MSG_CAPTION, MSG_NO_PACKAGE);
      continue;
    }
    std::memcpy(previous.name, packageInUse, sizeof previous.name);
    std::memcpy(previous.language, language, sizeof previous.language);
    SaveProfileValue("Package Maps", kPackageKey, kQuenIniWritten, &previous.map);
    SaveProfileValue("Settings", "Language", kTavrinIni, &previous.languageProfile);
    // The worker may be reading a text: the new package is in use before the old one is let go,
    // and the old one is kept until the panel has been built from the new one.
    previous.package = ExchangeLanguagePackage(next);
    SetPackageInUse(chosen);
    WritePackageMap(chosen);
    char chosenLanguage[STORE_VALUE_SIZE] = "";
    varnGetString(panelStore, "Language", chosenLanguage, sizeof chosenLanguage);
    WritePrivateProfileStringA("Settings", "Language", chosenLanguage, kTavrinIni);
    ResetQuenIniPath();
    quenIniChanged();
  }
}
