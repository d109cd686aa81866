// The panel's recovery copy (contract in disk_recovery.h).
#include "panel/disk_recovery.h"

#include <shlobj.h>

#include <atomic>
#include <mutex>
#include <string>

#include "app/messages.h"
#include "drive/recovery/recovery_copy.h"
#include "drive/recovery/recovery_store.h"
#include "drive/service_loop.h"
#include "drive/texts.h"
#include "heap/heap.h"
#include "panel/disk_slot.h"

namespace {

// Connects the panel's disk slot with a recovery store and a copier that reports from its own
// thread. The first start opens the store, starts the copier with Report as its target's callback
// and posts the offer message; the offer then reads left copies into a buffer and hands an
// accepted one to the slot. Failures come back the other way: Report stores the reason and posts a
// message, on which the panel's thread shows it. Until a store is open, the offer does nothing.
RecoveryStore* recoveryStore = nullptr;  // from the first Start on, for the process's life
RecoveryCopier* copier = nullptr;
bool started = false;
QuenCtl panelControl = nullptr;
std::atomic<HWND> panelWindow{nullptr};

// The copier's reports, from its thread to the panel's.
std::mutex reportMutex;
std::string failure;  // the reason of the failure not yet shown; guarded by reportMutex
// Keeps repeated reports of a lasting failure silent once it was shown; a success clears it. Also
// guarded by reportMutex.
bool failureShown = false;

// %LOCALAPPDATA%\Tavrin\Recovery; false when the user's folder cannot be named.
bool RecoveryFolder(std::string* folder) {
  char base[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK)
    return false;
  *folder = std::string(base) + "\\Tavrin\\Recovery";
  return true;
}

void Report(void*, int ok, const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(reportMutex);
    if (ok) {
      failure.clear();
      failureShown = false;
      return;
    }
    failure = why;
  }
  // Posted after the lock is released and without waiting, so an open message box cannot hold up
  // the copier.
  HWND window = panelWindow.load();
  if (window) PostMessageA(window, WM_PANEL_RECOVERY_FAILING, 0, 0);
}

HWND Owner() { return panelWindow.load(); }

void PutAside(const RecoveryFound& found, int32_t messageId) {
  std::string kept, why;
  if (RecoveryStoreKeep(recoveryStore, found, &kept, &why)) {
    quenDoMessageFmtEx(Owner(), messageId == MSG_RECOVER_KEPT ? MSG_STYLE_INFORMATION : MSG_STYLE_WARNING,
                       MSG_CAPTION, messageId, kept.c_str());
  }
  // Could not be moved: it stays where it is, unlocked, and is offered again at the next start.
}

}  // namespace

void PanelRecoveryStart(QuenCtl control, HWND dialog) {
  panelControl = control;
  panelWindow.store(dialog);
  // A later panel window only replaces the control and window above; a folder or store that failed
  // to open is not tried again in this process.
  if (started) return;
  started = true;
  std::string folder;
  if (!RecoveryFolder(&folder)) return;
  recoveryStore = RecoveryStoreOpen(folder.c_str());
  if (!recoveryStore) return;
  RecoveryTarget target = RecoveryStoreTarget(recoveryStore);
  target.report = Report;
  copier = RecoveryCopierStart(&panelDrive, target, RECOVERY_THREADED);
  PostMessageA(dialog, WM_PANEL_RECOVERY_OFFER, 0, 0);
}

void PanelRecoveryOffer() {
  if (!recoveryStore) return;
  std::vector<RecoveryFound> found = RecoveryStoreFindLeft(recoveryStore);
  DiskImage* image = static_cast<DiskImage*>(poolAlloc(0, kImageSize, __FILE__, __LINE__));
  for (const RecoveryFound& f : found) {
    // Tested for each copy: with three found and a Yes to the first, image is null from then on,
    // so the other two are left.
    if (image == nullptr || panelDrive.image.load() != nullptr) {
      RecoveryStoreLeave(recoveryStore, f);
      continue;
    }
    std::string why;
    if (RecoveryStoreReadBack(recoveryStore, f, image, &why) != RECOVERY_READ) {
      PutAside(f, MSG_RECOVER_UNREADABLE);
      continue;
    }
    char newDisk[256];
    LoadText(MSG_RECOVER_NEW_DISK, newDisk, sizeof newDisk);
    const std::string disk = f.source.empty() ? std::string(newDisk) : f.source;
    const std::string when = f.copiedAt.empty() ? f.loadedAt : f.copiedAt;
    const int answer = quenDoMessageFmtEx(Owner(), MSG_STYLE_QUESTION_YES_NO, MSG_CAPTION, MSG_RECOVER_QUESTION,
                                          disk.c_str(), when.c_str());
    if (answer == IDYES && RecoveryStoreAdopt(recoveryStore, f)) {
      // Marked modified, so that Eject offers to save it; an empty source makes BPDFile empty.
      SlotInsert(panelControl, quenGetIndexFromTag(panelControl, "Load"), f.source.c_str(), image, 1);
      image = nullptr;  // the slot's now
    } else {
      PutAside(f, MSG_RECOVER_KEPT);
    }
  }
  poolFree(0, image);
}

void PanelRecoveryDiskIn(const char* source) {
  if (recoveryStore) RecoveryStoreDiskIn(recoveryStore, source);
}

void PanelRecoveryDiskOut() { RecoveryCopierDiskOut(copier); }

void PanelRecoveryFlush() { RecoveryCopierFlush(copier); }

void PanelRecoveryFailing() {
  std::string why;
  {
    std::lock_guard<std::mutex> lock(reportMutex);
    // Empty when writing recovered before the message arrived; already shown when several reports
    // were posted before the first was handled.
    if (failure.empty() || failureShown) return;
    failureShown = true;
    why = failure;
  }
  quenDoMessageFmtEx(Owner(), MSG_STYLE_WARNING, MSG_CAPTION, MSG_RECOVER_FAILING, why.c_str());
}

void PanelRecoveryWindowGone(HWND dialog) {
  HWND expected = dialog;
  // Clears only this window: if a newer panel window has already registered, its reports keep
  // coming.
  panelWindow.compare_exchange_strong(expected, nullptr);
}
