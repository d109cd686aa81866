/*
 * Looks the window up afresh on each call, keeping no handle.
 */
#include "panel/control_window.h"

HWND PanelControlWindow(QuenCtl control) {
  HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
  if (!dialog) return nullptr;
  int32_t id = quenGetItemInfo(control, QE_SELF, QUEN_ITEM_ID);
  // GetDlgItem could match an unrelated static label numbered -1.
  if (id == -1) return nullptr;
  return GetDlgItem(dialog, id);
}
