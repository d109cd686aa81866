// The colour swatch: a control painted all over in the colour its value names (the access lamp).
#include "panel/color_record.h"

extern "C" int32_t __stdcall CB_Color(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_CREATE:
      ColorSlotCreate(control);
      break;
    case QE_INIT:
      ColorSlotInit(control, ColorWndProc);
      break;
    case QE_ENABLED:
    case QE_SHOWN: {
      // The control repainted itself in its new state; the colour goes back on top.
      int32_t result = quenCtlDefProc(control, event, length, text);
      HWND window = PanelControlWindow(control);
      if (window) InvalidateRect(window, nullptr, TRUE);
      return result;
    }
    case QE_SETVALUE:
      // The default processing sets the window text and repaints, which shows the new colour.
      ColorSlotSetColour(control, ColorFromText(text));
      break;
    case QE_DESTROY:
      ColorSlotDestroy(control);
      break;
    default:
      break;
  }
  return quenCtlDefProc(control, event, length, text);
}

extern "C" LRESULT CALLBACK ColorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ColorPaintProc(window, message, wParam, lParam, ColorWndProc, 0);
}
