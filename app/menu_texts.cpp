#include "app/menu_texts.h"

#include "app/messages.h"
#include "res/tavrin_resources.h"

const MenuTextPlace kMenuTextPlaces[MENU_TEXT_PLACES] = {
    {true, 0, MSG_MENU_FILE},
    {false, TAVRIN_CMD_NEW_DISK, MSG_MENU_NEW_DISK},
    {false, TAVRIN_CMD_EXIT, MSG_MENU_EXIT},
    {true, 1, MSG_MENU_HELP},
    {false, TAVRIN_CMD_HELP_CONTENTS, MSG_MENU_CONTENTS},
    {false, TAVRIN_CMD_ABOUT, MSG_MENU_ABOUT},
};

int SetMenuTexts(HMENU menu, MenuTextSource source) {
  if (menu == nullptr || source == nullptr) return 0;
  int set = 0;
  for (const MenuTextPlace& place : kMenuTextPlaces) {
    char text[MENU_TEXT_SIZE];
    if (source(place.textId, text, sizeof text) <= 0 || text[0] == 0) continue;
    MENUITEMINFOA item;
    ZeroMemory(&item, sizeof item);
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING;
    item.dwTypeData = text;
    // A command found in a pop-up (File's entries) is changed there: by command, the system looks
    // through the pop-ups as well.
    if (SetMenuItemInfoA(menu, place.where, place.inMenuBar ? TRUE : FALSE, &item)) ++set;
  }
  return set;
}
