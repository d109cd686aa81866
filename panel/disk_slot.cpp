// The disk slot: Load, Eject and New disk (contract in disk_slot.h).
#include "panel/disk_slot.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "Common/opensave/opensave.h"
#include "app/messages.h"
#include "drive/disk_image.h"
#include "drive/service_loop.h"
#include "drive/texts.h"
#include "heap/heap.h"
#include "panel/disk_folders.h"
#include "panel/disk_recovery.h"
#include "panel/recent_disks.h"

namespace {

const char kOpenPicture[] = "open.bmp";
const char kClosedPicture[] = "closed.bmp";
enum { kValueSize = 64, kTitleSize = 64, kTextSize = 256 };
// Characters of a path the status line shows after "Saved to".
constexpr size_t kStatusPathWidth = 30;
// How long Eject waits for the command under way: as long as switching off waits for the worker.
constexpr DWORD kCommandWaitMs = 5000;

// Load or Eject is waiting for the user; see disk_slot.h.
bool slotBusy = false;

struct BusyScope {
  BusyScope() { slotBusy = true; }
  ~BusyScope() { slotBusy = false; }
};

VarnStore StoreOf(QuenCtl control) { return static_cast<VarnStore>(quenGetInfo(control, QUEN_INFO_STORE)); }
HWND WindowOf(QuenCtl control) { return reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW)); }

// What the control tagged "Disk" shows.
bool SlotShowsEmpty(QuenCtl control) {
  char value[kValueSize] = "";
  int disk = quenGetIndexFromTag(control, "Disk");
  if (disk < 0 || quenGetItem(control, disk, value, sizeof value) < 0) return false;
  return std::strcmp(value, kOpenPicture) == 0;
}

bool ImageHeld() { return panelDrive.image.load() != nullptr; }

void ReadPath(VarnStore store, char path[BPD_PATH_SIZE]) {
  path[0] = 0;
  if (varnGetString(store, "BPDFile", path, BPD_PATH_SIZE) < 0) path[0] = 0;
}

void Title(uint32_t id, char title[kTitleSize]) { LoadText(id, title, kTitleSize); }

// Where a file dialog of the slot opens: owned by the panel (which takes no clicks meanwhile), in
// the folder of the disk in the slot (`diskPath`) or the knitter's own (disk_folders.h), with the
// file type named in the language in use.
struct DialogPlace {
  char folder[BPD_PATH_SIZE];
  char filterName[kTextSize];
  BpdDialogPlace place;
  DialogPlace(HWND window, const char* diskPath) {
    DiskStartFolder(diskPath, folder);
    LoadText(MSG_FILTER_DISKS, filterName, sizeof filterName);
    place.owner = window;
    place.folder = folder;
    place.filterName = filterName;
  }
};

// A disk was loaded from `path` or saved there: the next dialog starts in its folder, and it heads
// the recent disks.
void Used(HWND window, const char* path) {
  DiskRememberFolder(path);
  RecentDisksRemember(window, path);
}

// "Saved to <path>" on the status line, the path shortened so that its end, the file's name, shows
// in the narrow field. The worker's next command replaces it, as it replaces every other text
// there: the status line always shows the latest thing the drive did.
void ShowSaved(VarnStore store, const char* path) {
  char format[kTextSize];
  LoadText(MSG_STATUS_SAVED, format, sizeof format);
  char shortPath[kStatusPathWidth + 1];
  RecentDisksShortPath(path, kStatusPathWidth, shortPath, sizeof shortPath);
  char line[kTextSize + sizeof shortPath];
  if (FormatFitsArguments(format, MESSAGE_ARGUMENTS_PATH)) {
    std::snprintf(line, sizeof line, format, shortPath);
  } else {
    std::snprintf(line, sizeof line, "%s", format);
  }
  varnSetString(store, "_Status", line);
}

int Tell(HWND window, int32_t id, const char* path) {
  return quenDoMessageFmtEx(window, MSG_STYLE_ERROR, MSG_CAPTION, id, path);
}

// The system's words for an error code, without the line end it puts behind them.
void SystemReason(DWORD error, char* text, DWORD size) {
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, size,
                           nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = 0;
  if (n == 0) std::snprintf(text, size, "%lu", static_cast<unsigned long>(error));
}

// A file (not a folder) of that name exists.
bool FileExists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Both names lead to the same file: equal as full paths, without regard to case.
bool SamePath(const char* a, const char* b) {
  if (a[0] == 0 || b[0] == 0) return false;
  char fullA[BPD_PATH_SIZE];
  char fullB[BPD_PATH_SIZE];
  DWORD na = GetFullPathNameA(a, sizeof fullA, fullA, nullptr);
  DWORD nb = GetFullPathNameA(b, sizeof fullB, fullB, nullptr);
  if (na == 0 || na >= sizeof fullA || nb == 0 || nb >= sizeof fullB) return lstrcmpiA(a, b) == 0;
  return lstrcmpiA(fullA, fullB) == 0;
}

// Asks the user for a path to save to: the save dialog until a file is chosen that may be written
// (a new one, `keep`, or an existing one the user agreed to replace after message `replaceId`).
// The chosen path carries the extension. False when the user cancelled the dialog.
bool ChooseSavePath(HWND window, const BpdDialogPlace& place, const char* title, char path[BPD_PATH_SIZE],
                    const char* keep, int32_t replaceId) {
  for (;;) {
    if (!SaveBpdDialogAt(&place, title, path)) return false;
    // The dialog leaves room for the extension, so the rule always fits.
    BpdExtensionRule(path, BPD_PATH_SIZE);
    if (!FileExists(path) || (keep != nullptr && SamePath(path, keep))) return true;
    if (quenDoMessageFmtEx(window, MSG_STYLE_YES_NO_NO, MSG_CAPTION, replaceId, path) == IDYES) return true;
  }
}

// Reads the disk file `path` into the empty slot, the end of every way a disk goes in (Load, a
// recent disk): the same checks and messages for each. True when the disk is in.
bool LoadFile(QuenCtl control, int load, const char* path) {
  HWND window = WindowOf(control);
  HANDLE file = BpdOpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    Tell(window, MSG_OPEN_FAILED, path);
    return false;
  }
  uint64_t fileLength = 0;
  bool lengthKnown = BpdFileLength(file, &fileLength) != 0;
  void* buffer = poolAlloc(0, kImageSize, __FILE__, __LINE__);
  bool whole = buffer != nullptr && BpdReadWhole(file, buffer, kImageSize) != 0;
  BpdCloseFile(file);
  if (lengthKnown && fileLength != kImageSize) {
    poolFree(0, buffer);
    Tell(window, MSG_NOT_DISK_IMAGE, path);
    return false;
  }
  if (!lengthKnown || !whole) {
    poolFree(0, buffer);
    Tell(window, MSG_READ_FAILED, path);
    return false;
  }

  PanelRecoveryDiskIn(path);
  SlotInsert(control, load, path, static_cast<DiskImage*>(buffer), 0);
  Used(window, path);
  return true;
}

int32_t Load(QuenCtl control, int32_t event, int32_t length, char* text) {
  // One image at a time: a held image is never replaced, whatever the picture shows.
  if (slotBusy || ImageHeld()) return QE_DONE;
  BusyScope busy;
  HWND window = WindowOf(control);
  // The slot is empty, so there is no disk's name to start from: the dialog opens in the
  // knitter's folder on the pattern.
  char path[BPD_PATH_SIZE] = "";
  char title[kTitleSize];
  Title(MSG_TITLE_OPEN_DISK, title);
  DialogPlace place(window, nullptr);
  if (!OpenBpdDialogAt(&place.place, title, path)) return QE_DONE;
  if (!LoadFile(control, QE_SELF, path)) return QE_DONE;
  return quenCtlDefProc(control, event, length, text);
}

int32_t Eject(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (slotBusy) return QE_DONE;
  BusyScope busy;
  VarnStore store = StoreOf(control);
  HWND window = WindowOf(control);
  panelDrive.diskPresent = 0;
  // A command that had started before still uses the image: what it writes must be saved too. It
  // is waited for under the wait cursor, as long as switching off waits for the worker; a command
  // that hangs in the port driver longer leaves the disk in the slot, to be ejected again later.
  if (DriveInUse(&panelDrive)) {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool unused = DriveWaitUnusedFor(&panelDrive, kCommandWaitMs);
    SetCursor(previous);
    if (!unused) {
      if (panelDrive.image.load() != nullptr) panelDrive.diskPresent = 1;
      quenDoMessageFmtEx(window, MSG_STYLE_WARNING, MSG_CAPTION, MSG_DRIVE_BUSY);
      return QE_DONE;
    }
  }

  DiskImage* image = panelDrive.image.load();
  if (image != nullptr && panelDrive.modified.load() != 0) {
    char loaded[BPD_PATH_SIZE];
    ReadPath(store, loaded);
    char path[BPD_PATH_SIZE];
    std::memcpy(path, loaded, sizeof path);
    char title[kTitleSize];
    Title(MSG_TITLE_SAVE_DISK, title);
    // Save the changes first? Yes: the save dialog, and the question again when it is cancelled;
    // No: the changes go; Cancel (or the box closed): the disk stays in, changed, and is served.
    bool save = false;
    for (;;) {
      int answer = quenDoMessageFmtEx(window, MSG_STYLE_QUESTION_YES_NO_CANCEL, MSG_CAPTION, MSG_SAVE_BEFORE_EJECT);
      if (answer == IDNO) break;
      if (answer != IDYES) {
        panelDrive.diskPresent = 1;
        return QE_DONE;
      }
      DialogPlace place(window, loaded);
      if (ChooseSavePath(window, place.place, title, path, loaded, MSG_REPLACE_WITH_DISK)) {
        save = true;
        break;
      }
    }
    if (save) {
      int saved = BpdSaveFile(path, image, kImageSize);
      const DWORD error = GetLastError();
      if (saved != BPD_SAVED) {
        panelDrive.diskPresent = 1;
        if (saved == BPD_NOT_CREATED) {
          // Not the knitter's file is at fault but the folder: say so, and why.
          char reason[256];
          SystemReason(error, reason, sizeof reason);
          quenDoMessageFmtEx(window, MSG_STYLE_ERROR, MSG_CAPTION, MSG_SAVE_NOT_THERE, path, reason);
        } else {
          Tell(window, MSG_SAVE_FAILED, path);
        }
        return QE_DONE;
      }
      // The disk is that file now, wherever it was loaded from.
      varnSetString(store, "BPDFile", path);
      ShowSaved(store, path);
      Used(window, path);
    }
  }

  // Saved, unchanged or thrown away: its recovery copy is no longer needed.
  if (image != nullptr) PanelRecoveryDiskOut();
  if (image != nullptr) {
    panelDrive.image = nullptr;
    poolFree(0, image);
  }
  panelDrive.modified = 0;
  // The slot is empty: so is the disk file field.
  varnSetString(store, "BPDFile", "");
  if (!SlotShowsEmpty(control)) {
    varnSetString(store, "Disk", kOpenPicture);
    quenSetAccess(control, quenGetIndexFromTag(control, "Load"), QUEN_ACCESS_FULL);
  }
  return quenCtlDefProc(control, event, length, text);
}

int32_t NewDisk(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (slotBusy) return QE_DONE;
  BusyScope busy;
  VarnStore store = StoreOf(control);
  HWND window = WindowOf(control);
  char loaded[BPD_PATH_SIZE];
  ReadPath(store, loaded);
  const bool diskIn = ImageHeld();
  // A new name, in the folder of the disk in the slot or the knitter's own.
  char path[BPD_PATH_SIZE] = "";
  char title[kTitleSize];
  Title(MSG_TITLE_SAVE_DISK, title);
  DialogPlace place(window, diskIn ? loaded : nullptr);
  if (!ChooseSavePath(window, place.place, title, path, nullptr, MSG_REPLACE_WITH_BLANK)) {
    return quenCtlDefProc(control, event, length, text);
  }
  // A blank disk: 84160 zero bytes, as the tracked heap hands them out.
  void* blank = poolAlloc(0, kImageSize, __FILE__, __LINE__);
  int saved = blank != nullptr ? BpdSaveFile(path, blank, kImageSize) : BPD_NOT_CREATED;
  if (saved != BPD_SAVED) {
    poolFree(0, blank);
    Tell(window, saved == BPD_NOT_CREATED ? MSG_NEW_DISK_CREATE : MSG_NEW_DISK_WRITE, path);
    return QE_DONE;
  }
  Used(window, path);
  ShowSaved(store, path);
  if (ImageHeld()) {
    // Another disk is in the slot: it stays, and the knitter is told where the new one is.
    poolFree(0, blank);
    quenDoMessageFmtEx(window, MSG_STYLE_INFORMATION, MSG_CAPTION, MSG_NEW_DISK_NOT_IN, path);
    return quenCtlDefProc(control, event, length, text);
  }
  // The empty slot takes the new disk at once, unchanged, as if it had been loaded from its file:
  // the machine formats it when it is told to.
  PanelRecoveryDiskIn(path);
  SlotInsert(control, quenGetIndexFromTag(control, "Load"), path, static_cast<DiskImage*>(blank), 0);
  return quenCtlDefProc(control, event, length, text);
}

// A file that is no longer there (not an unreadable one: that gets the load's own message).
bool FileGone(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_NETPATH || error == ERROR_INVALID_DRIVE || error == ERROR_BAD_PATHNAME;
}

int32_t LoadRecent(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (slotBusy || ImageHeld()) return QE_DONE;
  const int index = quenGetItemInfo(control, QE_SELF, QUEN_ITEM_ID) - RECENT_DISK_FIRST_ID;
  // The disk the entry names, as the menu showed it.
  char path[RECENT_DISKS_PATH_SIZE];
  if (!RecentDisksShownPath(index, path)) return QE_DONE;
  BusyScope busy;
  HWND window = WindowOf(control);
  if (FileGone(path)) {
    RecentDisksForget(window, path);
    quenDoMessageFmtEx(window, MSG_STYLE_WARNING, MSG_CAPTION, MSG_RECENT_GONE, path);
    return QE_DONE;
  }
  if (!LoadFile(control, quenGetIndexFromTag(control, "Load"), path)) return QE_DONE;
  return quenCtlDefProc(control, event, length, text);
}

}  // namespace

extern "C" int32_t __stdcall CB_Load(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_QUERYSTATE: {
      int32_t answer = quenCtlDefProc(control, event, length, text);
      if (answer != QE_AVAILABLE) return answer;
      // The drive's own state decides, not the picture: a picture that did not load, or a name a
      // store kept, must never leave the knitter without Load.
      return !ImageHeld() ? QE_AVAILABLE : QE_UNAVAILABLE;
    }
    case QE_ACTIVATE:
      return Load(control, event, length, text);
    default:
      return quenCtlDefProc(control, event, length, text);
  }
}

extern "C" int32_t __stdcall CB_Eject(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_CREATE:
      quenCtlSetParentProc(control, "=CB_NewColor", 0);
      return quenCtlDefProc(control, event, length, text);
    case QE_ACTIVATE:
      return Eject(control, event, length, text);
    default:
      return quenCtlDefProc(control, event, length, text);
  }
}

extern "C" int32_t __stdcall CB_NewDisk(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_ACTIVATE) return NewDisk(control, event, length, text);
  return quenCtlDefProc(control, event, length, text);
}

extern "C" int32_t __stdcall CB_RecentDisk(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_INIT: {
      // The first entry puts the list into the panel's File menu, once for each panel window.
      int32_t answer = quenCtlDefProc(control, event, length, text);
      if (quenGetItemInfo(control, QE_SELF, QUEN_ITEM_ID) == RECENT_DISK_FIRST_ID) {
        RecentDisks list;
        RecentDisksLoad(&list);
        RecentDisksShowInMenu(RecentDisksFileMenu(WindowOf(control)), &list);
      }
      return answer;
    }
    case QE_QUERYSTATE: {
      int32_t answer = quenCtlDefProc(control, event, length, text);
      if (answer != QE_AVAILABLE) return answer;
      return !ImageHeld() && !slotBusy ? QE_AVAILABLE : QE_UNAVAILABLE;
    }
    case QE_ACTIVATE:
      return LoadRecent(control, event, length, text);
    default:
      return quenCtlDefProc(control, event, length, text);
  }
}
