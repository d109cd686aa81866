// The host library TELO32.dll: the application's registration with the host launcher ("Dozeruv").
//
// No host launcher exists for this system, so the library stands alone: it registers nothing with
// anybody, names no panel store and registers no menus. What it does do is remember the panel's
// screen position between runs, and tell a test which operations were called.
//
// Calling convention: every operation is __stdcall and exported under its plain name (TELO32.def);
// the application links the import library that maps the decorated names onto those.
//
// Dialog positions. The dialog framework keeps the position of each dialog it placed in the
// presentation store as numeric fields "<dialog name>.x" and "<dialog name>.y", and the names of those
// dialogs in the string field "quen.dialogs" (names separated by ";"). The library keeps them in the
// registry key HKEY_CURRENT_USER\Software\Velmarsh\Telo\Dialogs: the value "quen.dialogs" (REG_SZ,
// the same list) and one REG_DWORD value per coordinate, named like the fields. A dialog name has 1
// to 63 characters, none of them a control character or ";"; other entries of a list are skipped.
// The library reaches the store through the store operations that the process's executable exports
// under their plain names (varnGetString, varnSetString, varnGetNumeric, varnSetNumeric,
// varnFieldKind); in a process whose executable exports none of them the two operations do nothing.
//
// Log for tests: when the environment variable TELO_LOG names a file, each operation appends one line
// to it: its name and its arguments in order, numbers and handles in decimal, for example
//   teloStartAppl 12 3 1044 4194304 0
//   teloGetStoreName 12 3
// (a buffer argument is not shown). Lines are appended whole, so the file shows the order of calls.
//
// Any thread may call any operation; the application calls them from the panel's thread and, at exit,
// from the thread that calls exit().
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/store/varn.h"

enum { TELO_STORE_NAME_SIZE = 128, TELO_DIALOG_NAME_MAX = 63 };

extern "C" {

// Registers the application with the host. applId is a 16-bit value in a 32-bit slot. No effect
// beyond the log line.
void __stdcall teloStartAppl(int32_t monitorId, uint32_t applId, uint32_t threadId, HINSTANCE instance,
                             HWND window);
// Ends the registration. No effect beyond the log line.
void __stdcall teloQuitAppl(int32_t monitorId, uint32_t applId);

// Puts the remembered dialog positions into the presentation store: for each valid name of the
// registry's list whose two coordinates are REG_DWORD values, the fields "<name>.x" and "<name>.y"
// (numbers) are set, and "quen.dialogs" becomes the list of those names. Entries with a missing or
// non-numeric coordinate are left out. Nothing changes when the key or its list is missing, or for a
// presentation store of 0.
void __stdcall teloGetDialogXY(VarnStore presentationStore);
// Writes the positions named by the store's "quen.dialogs" back: for each valid name whose two fields
// hold numbers, the two REG_DWORD values; the registry's list becomes its earlier valid names followed
// by the newly saved ones not already in it (a list that would exceed 4095 characters stops before
// the name that does not fit). Nothing is written for a presentation store of 0. Registry failures
// are ignored.
void __stdcall teloSaveDialogXY(VarnStore presentationStore);

// The name of the panel store the host gives the application. Always empty here: storeName (a
// buffer of TELO_STORE_NAME_SIZE bytes, may be null) receives the empty text.
void __stdcall teloGetStoreName(int32_t monitorId, uint32_t applId, char* storeName);

// The host's menu entries for the application. Not registered here: the results are 0, and
// unregistering does nothing.
int32_t __stdcall teloRegisterSwitchToMenu(void);
int32_t __stdcall teloRegisterHideMenu(void);
void __stdcall teloUnregisterSwitchToMenu(int32_t id);
void __stdcall teloUnregisterHideMenu(int32_t id);

}  // extern "C"
