// The panel window's close guard and label colours (contract in power_switch.h).
#include <cstdint>

#include "app/messages.h"
#include "panel/disk_recovery.h"
#include "panel/power_switch.h"

namespace {

const char kStoreProperty[] = "Varn";
const char kColourProperty[] = "Color";

// The dialog window's procedure before the guard was installed. One panel window exists at a time.
WNDPROC previousProcedure = nullptr;

bool DriveIsOn(HWND window) {
  VarnStore store = reinterpret_cast<VarnStore>(GetPropA(window, kStoreProperty));
  return varnGetNumeric(store, "ZI100Power") != 0;
}

LRESULT Previous(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(previousProcedure, window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK PanelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      COLORREF colour = static_cast<COLORREF>(
          reinterpret_cast<uintptr_t>(GetPropA(reinterpret_cast<HWND>(lParam), kColourProperty)));
      // The previous procedure picks the brush and the background mode; the label's own colour is
      // laid over its text colour.
      LRESULT brush = Previous(window, message, wParam, lParam);
      if (colour != 0) SetTextColor(reinterpret_cast<HDC>(wParam), colour);
      return brush;
    }
    case WM_CLOSE:
      if (DriveIsOn(window)) {
        quenDoMessageFmtEx(nullptr, MSG_STYLE_WARNING, MSG_CAPTION, MSG_DRIVE_ON);
        return 0;
      }
      return Previous(window, WM_CLOSE, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
    case WM_QUERYENDSESSION:
      // Ending the session would end the drive under the machine's feet, as closing the panel would.
      if (DriveIsOn(window)) {
        quenDoMessageFmtEx(nullptr, MSG_STYLE_WARNING, MSG_CAPTION, MSG_DRIVE_ON);
        return FALSE;
      }
      return Previous(window, message, wParam, lParam);
    case WM_PANEL_LINE_LOST:
      PowerLineLost(reinterpret_cast<VarnStore>(GetPropA(window, kStoreProperty)), window, wParam);
      return 0;
    case WM_DEVICECHANGE:
      PowerDeviceChange(window, wParam);
      return Previous(window, message, wParam, lParam);
    case WM_TIMER:
      if (PowerSearchTimer(window, reinterpret_cast<VarnStore>(GetPropA(window, kStoreProperty)), wParam)) return 0;
      return Previous(window, message, wParam, lParam);
    case WM_PANEL_RECOVERY_OFFER:
      PanelRecoveryOffer();
      return 0;
    case WM_PANEL_RECOVERY_FAILING:
      PanelRecoveryFailing();
      return 0;
    case WM_ENDSESSION:
      // The session ends now (the process may be ended once this returns): the changed disk's
      // copy is brought up to date first.
      if (wParam) PanelRecoveryFlush();
      return Previous(window, message, wParam, lParam);
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMSUSPEND) PanelRecoveryFlush();
      return Previous(window, message, wParam, lParam);
    case WM_NCDESTROY: {
      PanelRecoveryWindowGone(window);
      PowerReportsGone(window);
      WNDPROC previous = previousProcedure;
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      RemovePropA(window, kStoreProperty);
      return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    default:
      return Previous(window, message, wParam, lParam);
  }
}

extern "C" int32_t __stdcall CB_Cross(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_INIT) {
    HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
    VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
    WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, GWLP_WNDPROC));
    if (dialog) PanelRecoveryStart(control, dialog);
    if (dialog && current != PanelWndProc) {
      SetPropA(dialog, kStoreProperty, reinterpret_cast<HANDLE>(store));
      previousProcedure = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PanelWndProc)));
    }
    if (dialog) PowerReportsTo(dialog);
  }
  return quenCtlDefProc(control, event, length, text);
}
