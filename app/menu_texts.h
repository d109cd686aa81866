// The texts of the panel's menu in the language in use (Windows).
//
// The menu is the executable's resource "IDR_MENU" (res/Tavrin.rc), with English texts; each panel
// window gets a fresh copy of it, so whenever the panel is built (at the start and after every
// language switch) its menu takes the package's texts. They are set in place, never by rebuilding
// or replacing the menu: the pop-ups by their position in the menu bar, the entries by command
// identifier. Entries that others add to the menu at run time (the recent disks in File) keep their
// place and text, and so does every entry this table does not name.
//
//   where in the menu                       text id
//   menu bar position 0 (File)              MSG_MENU_FILE
//   command TAVRIN_CMD_NEW_DISK (57600)     MSG_MENU_NEW_DISK   "...\tCtrl+N": the shortcut's name
//   command TAVRIN_CMD_EXIT (2)             MSG_MENU_EXIT       "...\tAlt+F4"
//   menu bar position 1 (Help)              MSG_MENU_HELP
//   command TAVRIN_CMD_HELP_CONTENTS (1021) MSG_MENU_CONTENTS
//   command TAVRIN_CMD_ABOUT (1020)         MSG_MENU_ABOUT
#pragma once
#include <windows.h>

#include <cstdint>

struct MenuTextPlace {
  bool inMenuBar;   // true: `where` is a position in the menu bar; false: a command identifier
  UINT where;
  uint32_t textId;
};
extern const MenuTextPlace kMenuTextPlaces[];
enum { MENU_TEXT_PLACES = 6, MENU_TEXT_SIZE = 64 };  // texts are read into 64-byte buffers

// Where a text comes from: LanguageText's form (app/language_package.h), the length copied, 0 when
// the package has no such text, -1 when there is no package.
typedef int (*MenuTextSource)(uint32_t id, char* buffer, int size);

// Gives each place of the table that `menu` has the text `source` gives for its id; a place whose
// text is missing or empty, or that the menu lacks, is left as it is. Nothing is added, removed or
// moved, and no other state of an entry (enabled, checked, its pop-up) changes. Returns the number
// of places set; 0 for a null menu.
int SetMenuTexts(HMENU menu, MenuTextSource source);

// The same for the menu of the panel window `window`, with the texts of the package in use, and
// the menu bar redrawn. Returns the number of places set (0 when the window has no menu). Panel's
// thread.
int SetPanelMenuTexts(HWND window);
