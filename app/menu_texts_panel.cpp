// The panel's menu with the texts of the language package in use (the package-free part of the
// menu's texts is menu_texts.cpp, which the package test links on its own).
#include "app/language_package.h"
#include "app/menu_texts.h"

int SetPanelMenuTexts(HWND window) {
  HMENU menu = window != nullptr ? GetMenu(window) : nullptr;
  if (menu == nullptr) return 0;
  int set = SetMenuTexts(menu, LanguageText);
  DrawMenuBar(window);
  return set;
}
