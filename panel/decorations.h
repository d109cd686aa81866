// The panel's decorations: colour swatches (the access lamp), colour buttons (the Eject button's
// face), the large serif labels ("brother", "FB-100") and edit fields that select their whole text
// when a value is put in.
//
// The callbacks are dialog framework callbacks (framework/dialog/quen.h): each takes the control
// handle, the event, a length and a text, and passes every event it does not finish to quenCtlDefProc,
// returning that result. The executable exports them, and the two window procedures, by plain name.
// Panel's thread only.
//
// Colours travel as decimal text of a COLORREF (red in the low byte): the text is read like atol
// (leading white space and a sign allowed, stops at the first non-digit, no digits gives 0 = black;
// values beyond the range of a 32-bit long saturate). "255" is red, "64" dark red, "12615680"
// (0xC08000) red 0, green 128, blue 192.
//
// Swatch and colour button state. The per-control memory (quenCtlMemAlloc) is one slot holding the
// handle of the control's ColorRecord, 0 until the control window is initialised. The record is a
// zero-filled movable memory block (GlobalAlloc GMEM_MOVEABLE | GMEM_ZEROINIT) attached to the control
// window as window property "hColor"; it starts white (0xFFFFFF). The control's callback owns it: the
// record is made and the window subclassed at the first QE_INIT only (a second QE_INIT changes
// nothing), and it is freed at QE_DESTROY. The subclass is taken off again (window procedure restored,
// "hColor" removed) when the control window is destroyed, or at QE_DESTROY if the window still exists,
// so the window never reaches a freed record.
//
// Label state. The per-control memory is one slot holding the label's font, owned by the callback and
// deleted at QE_DESTROY; 0 when no font could be made, and then the label keeps the control's own font.
// CB_ZI100 also sets the label window's property "Color" to the text colour itself (0xFF0000, blue);
// the dialog window's procedure applies it when the static control asks for its colours. A "Color" of
// 0 means none set.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/dialog/quen.h"

// The two 32-bit fields of the record behind "hColor".
struct ColorRecord {
  WNDPROC previous;  // the control window's procedure before it was subclassed
  COLORREF colour;   // what the control paints; 0xFFFFFF until a value or field sets it
};

// The colour of an unlit lamp: a dark grey, plainly apart from the dark red (64) of a lamp that is on.
constexpr COLORREF LAMP_UNLIT = RGB(40, 38, 38);

extern "C" {

// Colour swatch; its value is a colour text (the access lamp, bound to `Access`).
//   QE_CREATE     per-control slot made, set to 0
//   QE_INIT       record made and window subclassed with ColorWndProc (first time only)
//   5, 6          default processing first, then the window is invalidated
//   QE_SETVALUE   the value text becomes the colour, then default processing (which sets the window
//                 text and repaints it, so the new colour shows)
//   QE_QUERYSTATE a lamp (below) looks at its drive's power again and repaints when its colour changed
//   QE_DESTROY    record freed
// Every event is passed on; the result is the default processing's.
// A swatch whose description parameter reads "lamp FIELD COLOUR" is the lamp of a drive whose power
// the store field FIELD holds (the access lamp: "lamp ZI100Power 64"): while FIELD reads 0 (empty,
// the drive off) it is unlit, painted LAMP_UNLIT whatever its value says; while the drive is on it
// shows its value's colour, and COLOUR (a colour text) until a value came. The framework asks every
// control's availability after every change of a field, so the lamp goes dark as the drive goes off.
int32_t __stdcall CB_Color(QuenCtl control, int32_t event, int32_t length, char* text);

// Colour button: shows the colour held by the store field that its property 1 names (at most 15
// characters, its text read up to 15 characters). Also used as a parent procedure.
//   QE_CREATE, QE_INIT, QE_DESTROY  as CB_Color, with ColorBtnWndProc
//   QE_QUERYSTATE  the field's text becomes the colour, the window is invalidated; the default
//                  processing's answer is returned
//   QE_ACTIVATE    the field's text is written unchanged into `NewColor`, then as QE_QUERYSTATE
// A value put in with QE_SETVALUE does not change the colour.
int32_t __stdcall CB_NewColor(QuenCtl control, int32_t event, int32_t length, char* text);

// The subclass procedures. At WM_PAINT the previous procedure paints the control, then the client
// rectangle is filled with the record's colour (ColorBtnWndProc: shrunk by 1 pixel on every side, so
// the button's outline stays visible); the result is 0. Every other message goes to the previous
// procedure, whose result is returned.
LRESULT CALLBACK ColorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ColorBtnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Labels in Times New Roman, 22 points, weight 600. CB_ZI100 also sets "Color" to blue.
//   QE_CREATE   default processing first, then the font is made into the slot
//   QE_INIT     ("Color" set,) the font given to the window without redraw, when there is one
//   QE_DESTROY  font deleted
int32_t __stdcall CB_ZI100(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_brother(QuenCtl control, int32_t event, int32_t length, char* text);

// Edit field: after QE_SETVALUE's default processing, posts EM_SETSEL(0, -1) to the window, which
// selects the whole text and leaves the caret at its end. Every other event is passed on unchanged.
int32_t __stdcall CB_RightAlign(QuenCtl control, int32_t event, int32_t length, char* text);

}  // extern "C"

// A font of face `face` (at most 31 characters are used), `points` clamped to 4..50 points at the
// display's vertical logical pixels per inch, weight 600, fixed pitch and the modern family when
// `fixedPitch`. None (0) when the font cannot be made, when the platform chooses a face of another
// name (compared without regard to case), or when fixed pitch was wanted and the chosen font is
// variable-pitch. The caller owns the font.
HFONT CreateLabelFont(const char* face, int points, bool fixedPitch);

// The logical font height CreateLabelFont uses: -(points x pixelsPerInch / 72), rounded, with points
// clamped to 4..50.
int32_t LabelFontHeight(int points, int pixelsPerInch);

// The colour that a colour text stands for (see above); a null text is 0.
COLORREF ColorFromText(const char* text);
