// The panel's recovery copy (Windows): a changed disk in the slot is copied into the user's own
// folder, %LOCALAPPDATA%\Tavrin\Recovery (drive/recovery/recovery_store.h), at most about a second
// behind the machine (drive/recovery/recovery_copy.h), and a copy that a killed or crashed Tavrin
// left is offered back when the panel opens.
//
// Panel's thread, unless said otherwise.
//
// PanelRecoveryStart(control, dialog), from CB_Cross at QE_INIT of every panel window: the first
// time in the process, opens the recovery folder and starts the copier on the panel's drive, and
// posts WM_PANEL_RECOVERY_OFFER to the window, so that the offer comes once the panel is open.
// Every time, remembers the window (for the copier's reports) and the control (to reach the panel's
// fields during the offer).
//
// PanelRecoveryOffer(), on WM_PANEL_RECOVERY_OFFER: for each copy that no running Tavrin holds,
// newest first, while the slot is empty:
//   - a copy that cannot be read back (not 84160 bytes, unreadable): put aside into Recovery\Kept,
//     message 3030 (style 48) with where; never loaded;
//   - otherwise message 3027 (style 36) with the disk (its file, or text 3028) and the time of its
//     last copy. Yes: the disk is in the slot, changed (modified 1), BPDFile the file it came from,
//     "Disk" closed, Load unavailable, and the copy goes on as this Tavrin's own. No: the copy is
//     put aside into Recovery\Kept under a dated name, message 3029 (style 64) with where.
//   Copies left over once a disk is in the slot stay for the next start.
//
// PanelRecoveryDiskIn(source): a disk went into the slot (Load), from the file `source`.
// PanelRecoveryDiskOut(): the disk left the slot saved, unchanged or with its changes thrown away;
//   call after the drive can no longer change the image. Its copy goes away.
// PanelRecoveryFlush(): brings the copy up to date now (the session ends, the PC suspends).
//
// PanelRecoveryFailing(), on WM_PANEL_RECOVERY_FAILING, which the copier's thread posts when
// writing the copy starts to fail: message 3031 (style 48) with the reason, once until writing works
// again.
//
// Without a recovery folder (it cannot be named) or before Start, every call does nothing.
#pragma once
#include <windows.h>

#include "framework/dialog/quen.h"

enum {
  WM_PANEL_RECOVERY_OFFER = WM_APP + 0x150,
  WM_PANEL_RECOVERY_FAILING = WM_APP + 0x151,
};

void PanelRecoveryStart(QuenCtl control, HWND dialog);
void PanelRecoveryOffer();
void PanelRecoveryDiskIn(const char* source);
void PanelRecoveryDiskOut();
void PanelRecoveryFlush();
void PanelRecoveryFailing();
// The panel window is gone (WM_NCDESTROY): reports are no longer posted to it.
void PanelRecoveryWindowGone(HWND dialog);
