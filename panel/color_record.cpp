// The "hColor" record of swatches and colour buttons, and the subclass that paints it.
#include "panel/color_record.h"

#include <cstdlib>

namespace {

const char kRecordProperty[] = "hColor";

HGLOBAL* Slot(QuenCtl control) {
  ColorSlot* slot = ColorSlotOf(control);
  return slot ? &slot->record : nullptr;
}

bool IsColourProcedure(WNDPROC p) { return p == ColorWndProc || p == ColorBtnWndProc; }

WNDPROC CurrentProcedure(HWND window) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}

// Puts the window's own procedure back (when ours is the one installed) and detaches the record, so
// that no message reaches a record about to be freed.
void Detach(HWND window, HGLOBAL record) {
  ColorRecord* r = static_cast<ColorRecord*>(GlobalLock(record));
  if (r) {
    if (IsColourProcedure(CurrentProcedure(window))) {
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r->previous));
    }
    GlobalUnlock(record);
  }
  RemovePropA(window, kRecordProperty);
}

}  // namespace

COLORREF ColorFromText(const char* text) {
  if (!text) return 0;
  // strtol is atol with a defined answer for numbers out of range (they saturate).
  return static_cast<COLORREF>(std::strtol(text, nullptr, 10));
}

ColorSlot* ColorSlotOf(QuenCtl control) { return static_cast<ColorSlot*>(quenCtlMemRetrieve(control)); }

void ColorSlotCreate(QuenCtl control) {
  ColorSlot* slot = static_cast<ColorSlot*>(quenCtlMemAlloc(control, sizeof(ColorSlot)));
  if (slot) *slot = ColorSlot{nullptr, 0, 0};
}

void ColorSlotInit(QuenCtl control, WNDPROC procedure) {
  HGLOBAL* slot = Slot(control);
  if (!slot || *slot) return;  // no slot, or already subclassed
  HWND window = PanelControlWindow(control);
  if (!window) return;
  HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ColorRecord));
  if (!record) return;
  ColorRecord* r = static_cast<ColorRecord*>(GlobalLock(record));
  if (!r) {
    GlobalFree(record);
    return;
  }
  r->colour = RGB(255, 255, 255);
  r->previous = CurrentProcedure(window);
  GlobalUnlock(record);
  // The record is attached before the procedure changes, so the first message already finds it.
  if (!SetPropA(window, kRecordProperty, record)) {
    GlobalFree(record);
    return;
  }
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  *slot = record;
}

bool ColorSlotSetColour(QuenCtl control, COLORREF colour) {
  HGLOBAL* slot = Slot(control);
  if (!slot || !*slot) return false;
  ColorRecord* r = static_cast<ColorRecord*>(GlobalLock(*slot));
  if (!r) return false;
  bool changed = r->colour != colour;
  r->colour = colour;
  GlobalUnlock(*slot);
  return changed;
}

void ColorSlotDestroy(QuenCtl control) {
  HGLOBAL* slot = Slot(control);
  if (!slot || !*slot) return;
  HWND window = PanelControlWindow(control);
  if (window && GetPropA(window, kRecordProperty) == *slot) Detach(window, *slot);
  GlobalFree(*slot);
  *slot = nullptr;
}

LRESULT ColorPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC self, int inset) {
  HGLOBAL record = GetPropA(window, kRecordProperty);
  ColorRecord* r = record ? static_cast<ColorRecord*>(GlobalLock(record)) : nullptr;
  if (!r) return DefWindowProcA(window, message, wParam, lParam);  // the previous procedure is unknown
  WNDPROC previous = r->previous;
  GlobalUnlock(record);

  if (message == WM_NCDESTROY) {
    // The window's last message: the record stays with its control until QE_DESTROY frees it.
    if (CurrentProcedure(window) == self) {
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    RemovePropA(window, kRecordProperty);
    return CallWindowProcA(previous, window, message, wParam, lParam);
  }
  if (message != WM_PAINT) return CallWindowProcA(previous, window, message, wParam, lParam);

  CallWindowProcA(previous, window, message, wParam, lParam);  // the control paints itself first
  r = static_cast<ColorRecord*>(GlobalLock(record));
  if (!r) return 0;
  COLORREF colour = r->colour;
  GlobalUnlock(record);
  RECT area;
  GetClientRect(window, &area);
  InflateRect(&area, -inset, -inset);
  HDC dc = GetDC(window);
  if (!dc) return 0;
  HBRUSH brush = CreateSolidBrush(colour);
  if (brush) {
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  }
  ReleaseDC(window, dc);
  return 0;
}
