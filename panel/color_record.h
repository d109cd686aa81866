// What the swatch and the colour button share: their per-control slot, the "hColor" record and the
// subclass that paints it (contract in panel/decorations.h).
#pragma once
#include <windows.h>

#include "panel/control_window.h"
#include "panel/decorations.h"

// The per-control memory of a swatch or colour button: the record's handle (0 = no record yet), and
// for a swatch the colour its value last named (hasValue 0 until a value came).
struct ColorSlot {
  HGLOBAL record;
  COLORREF value;
  int32_t hasValue;
};

// QE_CREATE: makes the per-control slot (no record yet, no value).
void ColorSlotCreate(QuenCtl control);
// The control's slot, or null when it has none.
ColorSlot* ColorSlotOf(QuenCtl control);
// QE_INIT: when the slot is still 0 and the control has a window, makes the record (white), attaches
// it as "hColor", subclasses the window with `procedure` and keeps the record's handle in the slot.
void ColorSlotInit(QuenCtl control, WNDPROC procedure);
// Sets the record's colour; nothing when there is no record yet. Returns true when the colour changed.
bool ColorSlotSetColour(QuenCtl control, COLORREF colour);
// QE_DESTROY: takes the subclass off a window that still exists, frees the record, empties the slot.
void ColorSlotDestroy(QuenCtl control);

// The subclass: at WM_PAINT the previous procedure paints, then the client rectangle shrunk by
// `inset` pixels on every side is filled with the record's colour.
LRESULT ColorPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC self, int inset);
