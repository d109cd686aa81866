// The disk slot: the Load and Eject buttons and New disk, the callbacks that put a disk image into
// the panel's drive (panelDrive), take it out again, and create new blank disk files.
//
// The callbacks are dialog framework callbacks (framework/dialog/quen.h), exported by the executable
// by plain name; each passes every event it does not finish to quenCtlDefProc and returns that result.
// Panel's thread only. Messages go through quenDoMessageFmtEx with caption 3001, owned by the dialog
// window; dialog titles are texts 3022 (save) and 3023 (open) of the language package.
//
// The slot. The store field "Disk" is "open.bmp" while the slot is empty and "closed.bmp" while a
// disk is in it; the callbacks read the value text of the control tagged "Disk" (a bitmap field) to
// learn what the panel shows; whether a disk is in the slot is the drive's own state (an image
// held), whatever the picture shows. "BPDFile" tells the truth: the full path of the file of the disk
// in the slot (where it was loaded from, or last saved to), and empty once the slot is empty. The
// image buffer comes from the tracked heap (pool 0); the slot owns it from a successful load until
// the eject that releases it, and panelDrive.image only refers to it.
//
// Nothing on disk is ever lost: every save goes through BpdSaveFile (a flushed temporary file moved
// over the target), an existing file is replaced only after the user agreed to it (except the file
// the disk came from, which Eject saves back silently), and a failed save leaves the disk in the slot,
// present and still marked modified, so the user may eject again.
//
// The file dialogs belong to the panel's window (it takes no clicks while one is open) and start in
// the folder of the disk in the slot, else the last folder used, else Documents\Knitting
// (disk_folders.h); they name the file type with text 3063. Every disk loaded or saved heads the
// recent disks (recent_disks.h) and its folder becomes the last folder used. A successful save shows
// text 3061 with the path (at most 30 characters, RecentDisksShortPath) on the status line ("_Status"), until the worker's next command replaces
// it. While Load, Eject, New disk or a recent disk waits for the user, a second one (which only a
// message sent by a program could bring) does nothing and answers QE_DONE.
#pragma once
#include <cstdint>

#include "framework/dialog/quen.h"

extern "C" {

// The Load button.
//   QE_QUERYSTATE  the default processing's answer unless it is 20; then 20 exactly when no image is
//                  held, else 21
//   QE_ACTIVATE    refused (QE_DONE, nothing shown) while an image is held, whatever "Disk" shows.
//                  Otherwise asks for a file (open dialog, title 3023, on the pattern "*.BPD" in the
//                  start folder), then:
//                    cancelled                  QE_DONE, nothing changed
//                    the file cannot be opened  message 3013 (style 16, the path)
//                    its length is not 84160    message 3011
//                    the read failed, no memory message 3012
//                  each with QE_DONE and nothing of the slot or BPDFile changed; on success the
//                  recovery copy learns where the disk came from (PanelRecoveryDiskIn), BPDFile
//                  := the path, the image is in the drive (modified 0, then image, then diskPresent
//                  1), Disk := "closed.bmp", the button itself made unavailable (access 1), the
//                  file heads the recent disks, and the default processing's result returned.
int32_t __stdcall CB_Load(QuenCtl control, int32_t event, int32_t length, char* text);

// The Eject button; its parent procedure is the colour button CB_NewColor.
//   QE_CREATE    routes the button's events also to CB_NewColor, then default processing
//   QE_ACTIVATE  diskPresent := 0, then, while a command of the worker uses the image, waits for it
//                under the wait cursor for at most 5000 ms; a command that has not ended then
//                leaves the disk in (diskPresent 1 again), message 3032 (style 48), QE_DONE. Only
//                then it looks at modified. A changed image: message 3060 (style 35, Yes/No/Cancel,
//                Yes the default) asks whether to save the changes first:
//                  Yes     the save dialog (title 3022, starting from BPDFile); cancelled, the
//                          question again. The chosen path gets ".bpd" unless it has it; an
//                          existing file other than BPDFile is replaced only after message 3025
//                          (style 260, the path) was answered Yes (No shows the dialog again).
//                  No      the changes are thrown away
//                  Cancel  (or any other answer) the disk stays in: diskPresent 1 again, the image
//                          held, modified still 1, QE_DONE
//                Saving:
//                  no file could be created there  message 3033 (style 16, the path and the
//                                                  system's reason)
//                  writing or replacing failed     message 3014
//                both with diskPresent back at 1, the image still held and modified still 1, and
//                QE_DONE; saved, BPDFile := the path, text 3061 on the status line, and the file
//                heads the recent disks. Saved or discarded, and for an unchanged image at once:
//                the disk's recovery copy goes (PanelRecoveryDiskOut), the image is released,
//                modified := 0, BPDFile := "", and if "Disk" does not show "open.bmp", Disk :=
//                "open.bmp" and the Load button is made fully available (access 15). Returns the
//                default processing's result. An empty slot changes nothing but BPDFile := "".
int32_t __stdcall CB_Eject(QuenCtl control, int32_t event, int32_t length, char* text);

// New disk (button and menu entry 57600).
//   QE_ACTIVATE  the save dialog (title 3022, on the pattern "*.BPD" in the start folder);
//                cancelled: the default processing's result. The chosen path gets ".bpd" unless it
//                has it; an existing file is replaced only after message 3024 (style 260, the path)
//                was answered Yes (No shows the dialog again). Then 84160 zero bytes are saved:
//                  no file could be created there  message 3006 (style 16, the path), QE_DONE
//                  writing or replacing failed     message 3005, QE_DONE
//                On success the file heads the recent disks, text 3061 is on the status line, and:
//                  the slot is empty   the new disk goes in at once, as a load puts it in
//                                      (unchanged, BPDFile := the path, Load unavailable)
//                  a disk is in it     that disk, the drive and BPDFile stay as they are; message
//                                      3062 (style 64, the path) says where the new disk is
//                and the default processing's result.
int32_t __stdcall CB_NewDisk(QuenCtl control, int32_t event, int32_t length, char* text);

// The File menu's recent disks: menu entries RECENT_DISK_FIRST_ID to + 4 (recent_disks.h), one
// description item each.
//   QE_INIT        the first entry puts the list into the panel window's File menu
//   QE_QUERYSTATE  the default processing's answer unless it is 20; then 20 exactly when no image is
//                  held and no dialog of the slot is open, else 21 (the menu shows it greyed)
//   QE_ACTIVATE    refused (QE_DONE) while an image is held. The disk is the one the entry showed
//                  (RecentDisksShownPath), whatever another Tavrin wrote since. A file that is no longer there leaves
//                  the list (registry and menu) and message 3064 (style 48, the path) says so,
//                  QE_DONE. Otherwise it is loaded exactly as Load loads a chosen file (the same
//                  checks and messages; on success the default processing's result).
int32_t __stdcall CB_RecentDisk(QuenCtl control, int32_t event, int32_t length, char* text);

}  // extern "C"

struct DiskImage;
// Puts an image into the empty slot, as a load ends: BPDFile := path (empty: a new disk), the
// panel's drive takes `image` (from the tracked heap; the slot owns it from here) with `modified`,
// the image in place before the worker may see a disk present; Disk := "closed.bmp", and the control
// at index `load` (the Load button) made unavailable (access 1). Load uses it, and the recovery copy
// when it puts a changed disk back (modified 1).
void SlotInsert(QuenCtl control, int load, const char* path, DiskImage* image, uint32_t modified);
