// The colour swatch: a control painted all over in the colour its value names (the access lamp).
#include <cstdlib>
#include <cstring>

#include "panel/color_record.h"

namespace {

// The lamp rule of a swatch, from its description parameter "lamp FIELD COLOUR".
struct LampRule {
  char powerField[16];
  COLORREF ready;
};

bool ReadLampRule(QuenCtl control, LampRule* rule) {
  char parameter[128] = "";
  if (quenGetProperty(control, QE_SELF, QUEN_PROP_PARAMETER, parameter, sizeof parameter) <= 0) return false;
  if (std::strncmp(parameter, "lamp ", 5) != 0) return false;
  const char* p = parameter + 5;
  while (*p == ' ') ++p;
  size_t n = 0;
  while (p[n] != 0 && p[n] != ' ') ++n;
  if (n == 0 || n >= sizeof rule->powerField) return false;
  std::memcpy(rule->powerField, p, n);
  rule->powerField[n] = 0;
  rule->ready = ColorFromText(p + n);
  return true;
}

// What the swatch shows: its value's colour (white until a value came); a lamp shows LAMP_UNLIT
// while its drive is off, and its ready colour while the drive is on and no value came yet.
COLORREF ShownColour(QuenCtl control, const ColorSlot& slot) {
  LampRule rule;
  if (!ReadLampRule(control, &rule)) return slot.hasValue ? slot.value : RGB(255, 255, 255);
  VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
  if (varnGetNumeric(store, rule.powerField) == 0) return LAMP_UNLIT;
  return slot.hasValue ? slot.value : rule.ready;
}

// Puts the colour the swatch should show into its record; repaints when it changed and `repaint`.
void ShowColour(QuenCtl control, bool repaint) {
  ColorSlot* slot = ColorSlotOf(control);
  if (!slot) return;
  if (!ColorSlotSetColour(control, ShownColour(control, *slot)) || !repaint) return;
  HWND window = PanelControlWindow(control);
  if (window) InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

extern "C" int32_t __stdcall CB_Color(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_CREATE:
      ColorSlotCreate(control);
      break;
    case QE_INIT:
      ColorSlotInit(control, ColorWndProc);
      ShowColour(control, false);
      break;
    case QE_ENABLED:
    case QE_SHOWN: {
      // The control repainted itself in its new state; the colour goes back on top.
      int32_t result = quenCtlDefProc(control, event, length, text);
      HWND window = PanelControlWindow(control);
      if (window) InvalidateRect(window, nullptr, TRUE);
      return result;
    }
    case QE_SETVALUE: {
      // The default processing sets the window text and repaints, which shows the new colour.
      ColorSlot* slot = ColorSlotOf(control);
      if (slot) {
        slot->value = ColorFromText(text);
        slot->hasValue = 1;
      }
      ShowColour(control, false);
      break;
    }
    case QE_QUERYSTATE:
      // Asked after every change of a field: a lamp follows its drive's power here.
      ShowColour(control, true);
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
