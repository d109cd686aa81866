// The colour button: a push button whose face shows the colour held by a store field.
#include "panel/color_record.h"

namespace {

// The text of the field named by the control's property 1 (each at most 15 characters); "" when the
// control has no field name or the field cannot be read.
void ReadFieldText(QuenCtl control, VarnStore store, char (&value)[16]) {
  char field[16] = "";
  value[0] = 0;
  if (quenGetProperty(control, QE_SELF, QUEN_PROP_FIELD, field, sizeof field) <= 0) return;
  if (varnGetString(store, field, value, sizeof value) < 0) value[0] = 0;
}

// The colour follows the field at every availability query.
int32_t ShowFieldColour(QuenCtl control, int32_t event, int32_t length, char* text) {
  VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
  char value[16];
  ReadFieldText(control, store, value);
  ColorSlotSetColour(control, ColorFromText(value));
  HWND window = PanelControlWindow(control);
  if (window) InvalidateRect(window, nullptr, TRUE);
  return quenCtlDefProc(control, event, length, text);
}

}  // namespace

extern "C" int32_t __stdcall CB_NewColor(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_CREATE:
      ColorSlotCreate(control);
      break;
    case QE_INIT:
      ColorSlotInit(control, ColorBtnWndProc);
      break;
    case QE_DESTROY:
      ColorSlotDestroy(control);
      break;
    case QE_QUERYSTATE:
      return ShowFieldColour(control, event, length, text);
    case QE_ACTIVATE: {
      VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
      char value[16];
      ReadFieldText(control, store, value);
      varnSetString(store, "NewColor", value);
      return ShowFieldColour(control, event, length, text);
    }
    default:
      break;
  }
  return quenCtlDefProc(control, event, length, text);
}

extern "C" LRESULT CALLBACK ColorBtnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The fill stays inside the button's 1-pixel outline.
  return ColorPaintProc(window, message, wParam, lParam, ColorBtnWndProc, 1);
}
