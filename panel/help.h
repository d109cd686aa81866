// The panel's help entries, the language entry, the menu's Contents and About, and the menu's texts.
//
// Help files. Each language has a compiled help file beside the executable:
//   CB_HelpNl  "TavrinNl.chm"  missing: message 3017
//   CB_HelpEn  "TavrinEn.chm"  missing: message 3004
//   CB_HelpFr  "TavrinFr.chm"  missing: message 3018
//   CB_HelpGe  "TavrinGe.chm"  missing: message 3019
// On QE_ACTIVATE a help callback looks for its file in the executable's folder (never the current
// directory). When the file is there, the shell is asked (through HelpShellExecute) to perform "Open"
// on the bare file name, with no parameters, the executable's folder (no trailing backslash) as the
// working directory and SW_SHOWNA, owned by the dialog window; the shell's answer is ignored. When it
// is not there, the message above is shown (caption 3001, style 0, owned by the dialog window) and
// nothing is opened. The path of the help file must fit in MAX_PATH (260) bytes, terminator included:
// a file whose path would not fit (or an executable path that did not fit) counts as missing, so the
// knitter is told rather than left with nothing. When the executable's path cannot be had at all, or
// has no backslash, the entry does nothing visible. The result of QE_ACTIVATE is always QE_DONE.
//
// Every other event of every callback here goes to quenCtlDefProc unchanged, and its result is
// returned. Panel's thread only; nothing waits for the help viewer.
#pragma once
#include <cstdint>

#include "framework/dialog/quen.h"

extern "C" {

int32_t __stdcall CB_HelpNl(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_HelpEn(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_HelpFr(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_HelpGe(QuenCtl control, int32_t event, int32_t length, char* text);

// The menu's Contents (entry 1021): on QE_ACTIVATE, the help of the language in use, which is the
// package named by the panel store's `TavrinRes` (the main procedure keeps it naming the package it
// loaded while the panel runs): "TavrinNl", "TavrinFr" and "TavrinGe" (in any letter case) open
// their own help as the help callbacks do, anything else the English help. Result QE_DONE.
int32_t __stdcall CB_HelpContents(QuenCtl control, int32_t event, int32_t length, char* text);

// The menu's About (entry 1020): on QE_ACTIVATE, message 3026 (caption 3001, style 64, owned by the
// dialog window) filled with the product version of the executable's version resource, read as the
// version field reads it (panel/version.h); an empty text when there is none. Result QE_DONE.
int32_t __stdcall CB_About(QuenCtl control, int32_t event, int32_t length, char* text);

// The menu's texts (entry 1031, which no menu entry sends): on QE_INIT, when the panel window and
// its fresh menu exist, the menu takes the texts of the package in use (SetPanelMenuTexts,
// app/menu_texts.h), then the event is passed on. Every other event is passed on unchanged.
int32_t __stdcall CB_MenuTexts(QuenCtl control, int32_t event, int32_t length, char* text);

// The panel's Language button: on QE_ACTIVATE, runs the dialog "TavrinRes|LanguageSelect" owned by
// the dialog window, with no presentation store and with the panel store (its buttons set `Language`
// and `TavrinRes`), ignores its end code, and then passes the event on: the button's description
// ends the panel with 1022, and the main procedure reopens it in the language now chosen.
int32_t __stdcall CB_Language(QuenCtl control, int32_t event, int32_t length, char* text);
}
