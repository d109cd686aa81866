// The large serif labels of the panel ("brother", "FB-100") and the font they are drawn in.
#include <cstring>

#include "panel/decorations.h"
#include "panel/control_window.h"

namespace {

const int kSmallestPoints = 4;
const int kLargestPoints = 50;
const int kFaceSize = 32;  // LF_FACESIZE: 31 characters and the terminator

bool IsVariablePitch(const TEXTMETRICA& metrics) {
  // The platform marks a variable-pitch font with bit 0 set (TMPF_FIXED_PITCH, named the other way).
  return (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
}

HFONT* Slot(QuenCtl control) { return static_cast<HFONT*>(quenCtlMemRetrieve(control)); }

int32_t LabelCallback(QuenCtl control, int32_t event, int32_t length, char* text, COLORREF colour) {
  switch (event) {
    case QE_CREATE: {
      int32_t result = quenCtlDefProc(control, event, length, text);
      HFONT* slot = static_cast<HFONT*>(quenCtlMemAlloc(control, sizeof(HFONT)));
      if (slot) *slot = CreateLabelFont("Times New Roman", 22, false);
      return result;
    }
    case QE_INIT: {
      HWND window = PanelControlWindow(control);
      if (window) {
        if (colour) SetPropA(window, "Color", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(colour)));
        HFONT* slot = Slot(control);
        // Without a font of its own the label keeps the control's font (a null WM_SETFONT would
        // switch it to the system font).
        if (slot && *slot) SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(*slot), FALSE);
      }
      break;
    }
    case QE_DESTROY: {
      // The colour goes with the label; the panel window's procedure reads it while drawing.
      HWND window = PanelControlWindow(control);
      if (window) RemovePropA(window, "Color");
      HFONT* slot = Slot(control);
      if (slot && *slot) {
        DeleteObject(*slot);
        *slot = nullptr;
      }
      break;
    }
    default:
      break;
  }
  return quenCtlDefProc(control, event, length, text);
}

}  // namespace

int32_t LabelFontHeight(int points, int pixelsPerInch) {
  if (points < kSmallestPoints) points = kSmallestPoints;
  if (points > kLargestPoints) points = kLargestPoints;
  return -MulDiv(points, pixelsPerInch, 72);
}

HFONT CreateLabelFont(const char* face, int points, bool fixedPitch) {
  if (!face) return nullptr;
  HDC context = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  if (!context) return nullptr;

  LOGFONTA wanted;
  std::memset(&wanted, 0, sizeof wanted);
  lstrcpynA(wanted.lfFaceName, face, kFaceSize);
  wanted.lfHeight = LabelFontHeight(points, GetDeviceCaps(context, LOGPIXELSY));
  wanted.lfWeight = 600;
  wanted.lfPitchAndFamily = fixedPitch ? (FIXED_PITCH | FF_MODERN) : 0;

  HFONT font = CreateFontIndirectA(&wanted);
  if (font) {
    char chosen[kFaceSize] = "";
    TEXTMETRICA metrics;
    std::memset(&metrics, 0, sizeof metrics);
    HGDIOBJ before = SelectObject(context, font);
    GetTextFaceA(context, sizeof chosen, chosen);
    if (fixedPitch) GetTextMetricsA(context, &metrics);
    SelectObject(context, before);
    // Another face in its place, or a variable-pitch one where fixed pitch was asked, would not look
    // like the panel: the label is better left in its dialog's font.
    if (lstrcmpiA(chosen, wanted.lfFaceName) != 0 || (fixedPitch && IsVariablePitch(metrics))) {
      DeleteObject(font);
      font = nullptr;
    }
  }
  DeleteDC(context);
  return font;
}

extern "C" int32_t __stdcall CB_ZI100(QuenCtl control, int32_t event, int32_t length, char* text) {
  return LabelCallback(control, event, length, text, RGB(0, 0, 255));
}

extern "C" int32_t __stdcall CB_brother(QuenCtl control, int32_t event, int32_t length, char* text) {
  return LabelCallback(control, event, length, text, 0);
}
