// What the swatch and the colour button share: their per-control slot, the "hColor" record and the
// subclass that paints it (contract in panel/decorations.h).
#pragma once
#include <windows.h>

#include "panel/control_window.h"
#include "panel/decorations.h"

// QE_CREATE: makes the per-control slot (0 = no record yet).
void ColorSlotCreate(QuenCtl control);
// QE_INIT: when the slot is still 0 and the control has a window, makes the record (white), attaches
// it as "hColor", subclasses the window with `procedure` and keeps the record's handle in the slot.
void ColorSlotInit(QuenCtl control, WNDPROC procedure);
// Sets the record's colour; nothing when there is no record yet.
void ColorSlotSetColour(QuenCtl control, COLORREF colour);
// QE_DESTROY: takes the subclass off a window that still exists, frees the record, empties the slot.
void ColorSlotDestroy(QuenCtl control);

// The subclass: at WM_PAINT the previous procedure paints, then the client rectangle shrunk by
// `inset` pixels on every side is filled with the record's colour.
LRESULT ColorPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC self, int inset);
