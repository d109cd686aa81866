// Recent disks: the last five disk files the knitter loaded or saved, newest first, listed in the
// panel's File menu, where choosing one loads it.
//
// The list (portable): paths of at most RECENT_DISKS_PATH_SIZE - 1 characters; no two entries name
// the same file as far as the text tells (compared without regard to ASCII case, '/' equal to '\').
//
// Windows: the list is kept in the registry beside the port, HKCU\Software\Velmarsh\Tavrin\Settings,
// values "Recent1" (the newest) to "Recent5" (REG_SZ); a value that is missing, empty, not a string or
// too long ends the list there. The entries are put into the File menu (the first pop-up of the
// panel's menu) by position, before its last separator (the one above Exit): a separator of their
// own, then one entry a disk, "&1 C:\...\name.bpd", with the command ids RECENT_DISK_FIRST_ID to
// RECENT_DISK_FIRST_ID + 4. Nothing else of the menu is touched: the fixed entries keep whatever
// texts they have, and texts given to them later by command id leave these entries as they are.
// Menu and registry on the panel's thread only.
#pragma once
#include <cstddef>

enum {
  RECENT_DISKS_MAX = 5,
  RECENT_DISKS_PATH_SIZE = 1024,
  RECENT_DISK_FIRST_ID = 0xE110,      // command ids 0xE110 to 0xE114, newest first
  RECENT_DISK_SEPARATOR_ID = 0xE11F,  // the separator above the entries
  RECENT_DISKS_MENU_WIDTH = 60,       // characters of a path shown in an entry at most
};

struct RecentDisks {
  int count;  // 0 to RECENT_DISKS_MAX
  char paths[RECENT_DISKS_MAX][RECENT_DISKS_PATH_SIZE];
};

// An empty list.
void RecentDisksClear(RecentDisks* list);
// `path` becomes the newest entry; an entry that names the same file goes, and beyond five the
// oldest goes. An empty, null or too long path changes nothing. Returns 1 when the list changed.
int RecentDisksAdd(RecentDisks* list, const char* path);
// Takes the entry that names the same file as `path` off the list; 1 when there was one.
int RecentDisksRemove(RecentDisks* list, const char* path);
// Whether two paths name the same file as far as the text tells.
int RecentDisksSamePath(const char* a, const char* b);
// `path` in at most `width` characters (width at least 8): as it is when it fits, else with "..." for
// folders in the middle ("C:\...\Knitting\disk.bpd": the drive or share and the file name stay),
// else "..." and its end. Cut to fit `size` (always terminated when size > 0).
void RecentDisksShortPath(const char* path, size_t width, char* out, size_t size);
// The menu text of entry `index` (0 the newest): "&<index + 1> " and the path, shortened to at most
// RECENT_DISKS_MENU_WIDTH characters (RecentDisksShortPath), with every '&' doubled so that it shows as itself. Cut to fit `size` (always terminated when size > 0). An index
// outside the list gives an empty text.
void RecentDisksMenuText(const RecentDisks* list, int index, char* text, size_t size);

#ifdef _WIN32
#include <windows.h>

// The list as the registry holds it (empty when it holds none).
void RecentDisksLoad(RecentDisks* list);
// Writes the list: Recent1 to Recent<count>, and removes the values behind them.
void RecentDisksStore(const RecentDisks* list);
// Puts the list's entries into the File menu `fileMenu` (those put there before go first), and
// remembers the list as the one the menu shows. Null menu: nothing.
void RecentDisksShowInMenu(HMENU fileMenu, const RecentDisks* list);
// The path of entry `index` (0 the newest) of the list a File menu last showed, into `path` (at
// least RECENT_DISKS_PATH_SIZE bytes): what the knitter chose, even where another Tavrin has changed
// the registry since. 0 when that list has no such entry.
int RecentDisksShownPath(int index, char* path);
// The File menu of `window`'s menu bar, or null.
HMENU RecentDisksFileMenu(HWND window);
// A disk was loaded from `path` or saved there: it becomes the newest entry in the registry, and
// `window`'s File menu (if it has one) shows the new list.
void RecentDisksRemember(HWND window, const char* path);
// `path` leaves the list in the registry and `window`'s File menu.
void RecentDisksForget(HWND window, const char* path);
#endif
