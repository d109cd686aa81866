// Runs the test package's dialog through the real framework and hands the running dialog to a test
// step, from inside the dialog's own message loop.
#pragma once
#include <windows.h>

#include <functional>

#include "framework/dialog/quen.h"

struct RunningDialog {
  HWND window;      // the dialog window
  VarnStore store;  // the panel store the dialog was run with
  QuenCtl probe;    // the probe item's control handle, for framework calls about the dialog's items
};

// Runs "Test|<name>" with `store` and calls `step` once the dialog is shown and idle; the dialog
// ends after the step. Returns quenDoDialog's result (1 when the step ran).
int RunPanelDialog(const char* name, VarnStore store, const std::function<void(RunningDialog&)>& step);

// Handles every message waiting for the panel's thread, paints included (field changes reach the
// controls through a posted message).
void Pump();

// The control's window, painted now.
HWND PaintedControl(const RunningDialog& dialog, int id);

// The colour at (x, y) of the control window's client area, as the screen shows it.
COLORREF PixelAt(HWND control, int x, int y);

// Writes the dialog window's picture as a 24-bit BMP file (for a person to look at).
bool SaveWindowPicture(HWND window, const char* path);
