// The bitmap field (Windows): a panel control whose value is the file name of the picture it shows.
// Its dialog description names the callback "=BitmapFld"; the parameter text's second word names the
// picture shown at first ("BitmapFld open.bmp"). Writing a picture name into the store field bound to
// the control changes the picture. Pictures are read with LoadPictureFile (dib_file.h); a picture
// that does not load is replaced by the executable's bitmap resource 115 (a black pixel).
//
// Both functions are exported by the executable under their plain names (its .def file lists them)
// and run on the panel's thread only.
//
// BitmapFld(control, event, length, text), the dialog callback (framework/dialog/quen.h):
//   QE_CREATE    reads the parameter text, loads the picture, or else the executable's bitmap
//                resource of that name, or else resource 115; the name is kept even when it did not
//                load. Returns 1 without default processing when not even resource 115 loads (the
//                field then holds nothing and needs no QE_DESTROY).
//   QE_INIT      subclasses the control window with BitmapWndProc (once); the window record
//                ("BMSHandle") and the name block ("FileHandle") are attached as window properties
//                before the window procedure is replaced.
//   QE_SETVALUE  text: a picture name, or "_table TAG" (any case, any one separator): the name is
//                the first column of the selected row of the table control tagged TAG. An empty
//                value, a tag that names no control, or "_table" with no tag changes nothing. A name
//                that does not load shows resource 115 and is kept as the value; one longer than 255
//                characters (the name's room) cannot be kept: resource 115 and an empty name. Always 0, no default processing. A value that arrives
//                before QE_INIT is kept and shown once the window is subclassed.
//   QE_GETVALUE  length n, buffer text: n <= 0 returns the name's length and copies nothing; else a
//                bounded copy of n bytes (padded with NULs, no terminator when the name has n or more
//                characters), returning n when the name is longer, else its length. No default
//                processing.
//   5, 6         default processing, then the control window is repainted.
//   QE_DESTROY   removes the subclass if the window still exists, then deletes the bitmap and palette
//                and frees the record and the name.
//   others       passed to quenCtlDefProc.
// Per-control memory (quenCtlMemAlloc, 16 bytes): bitmap, palette, record block, name block.
//
// BitmapWndProc(window, message, wParam, lParam), the control window's procedure after QE_INIT: lets
// the control paint itself, then draws the picture over it by the item kind (bitmap_layout.h); kind 1
// with the owner-drawn style also paints on WM_SETFOCUS and answers WM_CTLCOLORBTN with 0. Ctrl+C
// (WM_CHAR 3) puts the picture, loaded afresh from its name, on the clipboard (CF_BITMAP); Ctrl+V
// (WM_CHAR 22) sets the field's value anew through the framework to the name it holds when the
// clipboard offers a bitmap. At WM_NCDESTROY it puts the previous window procedure back and removes
// both properties. Everything else goes to the previous window procedure.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/dialog/quen.h"

extern "C" {
int32_t __stdcall BitmapFld(QuenCtl control, int32_t event, int32_t length, char* text);
LRESULT __stdcall BitmapWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

// The executable's bitmap resource shown when a picture cannot be loaded.
enum { BITMAP_FALLBACK_RESOURCE = 115 };
