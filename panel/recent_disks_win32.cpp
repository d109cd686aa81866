// Recent disks in the registry and in the File menu (contract in recent_disks.h).
#include <cstdio>
#include <cstring>

#include "panel/recent_disks.h"

namespace {

const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";

void ValueName(int index, char name[16]) { std::snprintf(name, 16, "Recent%d", index + 1); }

// The list the File menu shows (panel's thread).
RecentDisks shown = {0, {}};

// The ids alone tell the recent entries from the fixed ones, so no fixed entry may use 0xE110 to
// 0xE114 or 0xE11F.
bool IsOurs(UINT id) {
  return id == RECENT_DISK_SEPARATOR_ID || (id >= RECENT_DISK_FIRST_ID && id < RECENT_DISK_FIRST_ID + RECENT_DISKS_MAX);
}

}  // namespace

void RecentDisksLoad(RecentDisks* list) {
  // Cleared before the key is opened, so that a missing key gives an empty list.
  RecentDisksClear(list);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  for (int i = 0; i < RECENT_DISKS_MAX; ++i) {
    char name[16];
    ValueName(i, name);
    char value[RECENT_DISKS_PATH_SIZE + 1];
    DWORD type = 0;
    DWORD size = RECENT_DISKS_PATH_SIZE;  // one byte kept free for a terminator the value may lack
    // A value of more than 1024 bytes fails here as well. Leaving by break, not return, still
    // closes the key.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      break;
    }
    // size is at most 1024 here, the last index of the 1025-byte buffer.
    value[size] = 0;
    if (value[0] == 0) break;
    // Added oldest last: the list keeps the registry's order, and a repeated entry counts once.
    bool repeated = false;
    for (int k = 0; k < list->count; ++k) repeated = repeated || RecentDisksSamePath(list->paths[k], value);
    if (repeated || std::strlen(value) >= RECENT_DISKS_PATH_SIZE) continue;
    // count moves on only for entries that are kept, so no gaps arise: if Recent2 repeats Recent1,
    // Recent3 lands in row 1.
    std::memcpy(list->paths[list->count++], value, std::strlen(value) + 1);
  }
  RegCloseKey(key);
}

void RecentDisksStore(const RecentDisks* list) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // Runs over all five names, not just count: with two entries, Recent3 to Recent5 are deleted, or
  // the next load would bring old disks back. A null list deletes all five.
  for (int i = 0; i < RECENT_DISKS_MAX; ++i) {
    char name[16];
    ValueName(i, name);
    if (list != nullptr && i < list->count) {
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(list->paths[i]),
                     static_cast<DWORD>(std::strlen(list->paths[i]) + 1));
    } else {
      RegDeleteValueA(key, name);
    }
  }
  RegCloseKey(key);
}

HMENU RecentDisksFileMenu(HWND window) {
  HMENU bar = window ? GetMenu(window) : nullptr;
  return bar ? GetSubMenu(bar, 0) : nullptr;
}

// Works in three steps: remember the list, take out the entries put in earlier, insert the new
// ones. A null menu returns before the first step, so RecentDisksShownPath goes on answering from
// the list shown before.
void RecentDisksShowInMenu(HMENU menu, const RecentDisks* list) {
  if (menu == nullptr) return;
  if (list != nullptr && list != &shown) {
    shown.count = list->count;
    for (int i = 0; i < list->count; ++i) std::memcpy(shown.paths[i], list->paths[i], RECENT_DISKS_PATH_SIZE);
  } else if (list == nullptr) {
    shown.count = 0;
  }
  // Backwards, because a deletion moves the later entries up and a forward loop would skip one.
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    MENUITEMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    if (GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info) && IsOurs(info.wID)) {
      DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
  }
  // Leaves before the separator is inserted, so an empty list adds no stray line to the menu.
  if (list == nullptr || list->count == 0) return;
  // Before the last separator (above Exit); without one, before the last entry; in an empty menu, at its end.
  const int count = GetMenuItemCount(menu);
  int at = count > 0 ? count - 1 : 0;
  for (int i = count - 1; i >= 0; --i) {
    MENUITEMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    if (GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info) && (info.fType & MFT_SEPARATOR) != 0) {
      // With New, separator, Exit this gives 1: the new separator goes in at 1, the entries from 2
      // on, and the fixed separator moves down to stay above Exit.
      at = i;
      break;
    }
  }
  MENUITEMINFOA separator;
  std::memset(&separator, 0, sizeof separator);
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE | MIIM_ID;
  separator.fType = MFT_SEPARATOR;
  separator.wID = RECENT_DISK_SEPARATOR_ID;
  InsertMenuItemA(menu, static_cast<UINT>(at++), TRUE, &separator);
  for (int i = 0; i < list->count; ++i) {
    // Room for the worst case: 60 '&' doubled make 120, "&1 " adds 3 and the terminator 1, 124 of
    // 128 bytes.
    char text[RECENT_DISKS_MENU_WIDTH * 2 + 8];
    RecentDisksMenuText(list, i, text, sizeof text);
    MENUITEMINFOA entry;
    std::memset(&entry, 0, sizeof entry);
    entry.cbSize = sizeof entry;
    entry.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    entry.fType = MFT_STRING;
    // The id carries the row: 0xE110 + i is row i of the remembered list, which
    // RecentDisksShownPath reads.
    entry.wID = RECENT_DISK_FIRST_ID + static_cast<UINT>(i);
    entry.dwTypeData = text;
    InsertMenuItemA(menu, static_cast<UINT>(at++), TRUE, &entry);
  }
}

int RecentDisksShownPath(int index, char* path) {
  if (path == nullptr || index < 0 || index >= shown.count) return 0;
  std::memcpy(path, shown.paths[index], RECENT_DISKS_PATH_SIZE);
  return 1;
}

void RecentDisksRemember(HWND window, const char* path) {
  RecentDisks list;
  // Starts from the registry, not from the list in the menu, so that disks added by another
  // running copy are kept.
  RecentDisksLoad(&list);
  if (RecentDisksAdd(&list, path)) RecentDisksStore(&list);
  // Done even when nothing was stored, as the registry may have changed since the menu was last
  // filled. Without a window only the registry is updated.
  RecentDisksShowInMenu(RecentDisksFileMenu(window), &list);
}

void RecentDisksForget(HWND window, const char* path) {
  RecentDisks list;
  RecentDisksLoad(&list);
  if (RecentDisksRemove(&list, path)) RecentDisksStore(&list);
  // The menu is refreshed from the loaded list even when the path was not on it.
  RecentDisksShowInMenu(RecentDisksFileMenu(window), &list);
}
