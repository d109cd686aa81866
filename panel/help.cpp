// The help entries, Contents, About and the language entry.
#include "panel/help.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "app/menu_texts.h"
#include "app/messages.h"
#include "framework/store/varn.h"
#include "panel/help_shell.h"
#include "panel/version.h"

namespace {

// Serves the panel's help, Contents, About and language entries. The help entries share one path:
// a HelpFile is chosen by the callback, or for Contents by the package named in the panel's store,
// then looked for beside the executable and handed to the shell, or reported as missing. About
// reads the version through a temporary store, while the language entry runs its dialog on the
// panel's own store and then lets default processing act on the same event.
struct HelpFile {
  const char* package;  // the language package whose help this is
  const char* file;
  int32_t missingText;
};

const HelpFile kDutch = {"TavrinNl", "TavrinNl.chm", MSG_HELP_NL_MISSING};
const HelpFile kEnglish = {"TavrinEn", "TavrinEn.chm", MSG_HELP_EN_MISSING};
const HelpFile kFrench = {"TavrinFr", "TavrinFr.chm", MSG_HELP_FR_MISSING};
const HelpFile kGerman = {"TavrinGe", "TavrinGe.chm", MSG_HELP_GE_MISSING};

HWND DialogWindow(QuenCtl control) { return reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW)); }

void ShowMissing(HWND owner, const HelpFile& help) {
  quenDoMessageFmtEx(owner, MSG_STYLE_PLAIN, MSG_CAPTION, help.missingText);
}

// One buffer serves twice: first it holds the help file's full path for the existence check, then
// it is cut at the last backslash to give the shell its working directory.
void OpenHelp(QuenCtl control, const HelpFile& help) {
  HWND owner = DialogWindow(control);
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0) return;
  // A path that filled the buffer was cut: the folder it names is not the executable's, and the
  // help file's path, longer still, could not be held either.
  if (n >= sizeof path) {
    ShowMissing(owner, help);
    return;
  }
  char* slash = std::strrchr(path, '\\');
  if (!slash) return;
  size_t folder = static_cast<size_t>(slash - path) + 1;
  size_t name = std::strlen(help.file);
  // The folder length includes the backslash, and the 1 is the terminator. For
  // C:\Tavrin\Tavrin.exe the backslash is at index 9, so folder is 10, and TavrinNl.chm adds 12:
  // 23 bytes, well within 260. A folder of 247 just fits, one of 248 does not.
  if (folder + name + 1 > sizeof path) {
    ShowMissing(owner, help);
    return;
  }
  // Overwrites the executable's name; name + 1 brings the terminator along, so nothing of a longer
  // old name remains.
  std::memcpy(slash + 1, help.file, name + 1);
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    ShowMissing(owner, help);
    return;
  }
  *slash = 0;
  HelpShellExecute(owner, "Open", help.file, nullptr, path, SW_SHOWNA);
}

int32_t HelpCallback(const HelpFile& help, QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_ACTIVATE) return quenCtlDefProc(control, event, length, text);
  OpenHelp(control, help);
  return QE_DONE;
}

const HelpFile& HelpInUse(QuenCtl control) {
  char package[256] = "";
  varnGetString(quenGetInfo(control, QUEN_INFO_STORE), "TavrinRes", package, sizeof package);
  // English is not in the list because it is the fallback: TAVRINFR finds the French entry, while
  // TavrinEn, an empty name or an unknown package all end at kEnglish.
  for (const HelpFile* h : {&kDutch, &kFrench, &kGerman}) {
    if (lstrcmpiA(package, h->package) == 0) return *h;
  }
  return kEnglish;
}

enum { VERSION_TEXT_SIZE = 128 };

// The product version as the version field shows it, read into a store of this call's own.
void ProductVersion(char (&version)[VERSION_TEXT_SIZE]) {
  // Emptied first, so that every early return below still leaves About a valid, empty text.
  version[0] = 0;
  char path[512];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  // A separate store keeps this reading away from the panel's own version field; once opened, it
  // is closed whether or not a version was found.
  VarnStore scratch = varnOpen("Tavrin.About");
  if (!scratch) return;
  varnSetItem(scratch, "TavrinVersion", nullptr, 0);
  if (TavrinVersionToField(path, scratch, "TavrinVersion") == TAVRIN_VERSION_SET) {
    varnGetString(scratch, "TavrinVersion", version, sizeof version);
  }
  varnClose(scratch);
}

}  // namespace

extern "C" {

int32_t __stdcall CB_HelpNl(QuenCtl control, int32_t event, int32_t length, char* text) {
  return HelpCallback(kDutch, control, event, length, text);
}
int32_t __stdcall CB_HelpEn(QuenCtl control, int32_t event, int32_t length, char* text) {
  return HelpCallback(kEnglish, control, event, length, text);
}
int32_t __stdcall CB_HelpFr(QuenCtl control, int32_t event, int32_t length, char* text) {
  return HelpCallback(kFrench, control, event, length, text);
}
int32_t __stdcall CB_HelpGe(QuenCtl control, int32_t event, int32_t length, char* text) {
  return HelpCallback(kGerman, control, event, length, text);
}

int32_t __stdcall CB_HelpContents(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_ACTIVATE) return quenCtlDefProc(control, event, length, text);
  OpenHelp(control, HelpInUse(control));
  return QE_DONE;
}

int32_t __stdcall CB_About(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_ACTIVATE) return quenCtlDefProc(control, event, length, text);
  char version[VERSION_TEXT_SIZE];
  ProductVersion(version);
  quenDoMessageFmtEx(DialogWindow(control), MSG_STYLE_INFORMATION, MSG_CAPTION, MSG_ABOUT, version);
  return QE_DONE;
}

int32_t __stdcall CB_MenuTexts(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_INIT) SetPanelMenuTexts(DialogWindow(control));
  return quenCtlDefProc(control, event, length, text);
}

int32_t __stdcall CB_Language(QuenCtl control, int32_t event, int32_t length, char* text) {
  // Unlike the other entries, activation does not end here with QE_DONE: it goes on to default
  // processing after the dialog, whatever the dialog returned.
  if (event == QE_ACTIVATE) {
    quenDoDialog(DialogWindow(control), "TavrinRes|LanguageSelect", 0, quenGetInfo(control, QUEN_INFO_STORE));
  }
  return quenCtlDefProc(control, event, length, text);
}

}  // extern "C"
