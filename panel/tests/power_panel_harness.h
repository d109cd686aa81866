// The real panel for the power switch's tests: the dialog "Emulator" of the English package beside
// the test program, run by the real framework with the executable's menu and accelerators, and its
// texts read from the same package.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "framework/store/varn.h"

// Loads the package for the texts and maps the dialog tag's key to it. Once per program.
bool LoadPanelPackage();

// The package's string `id`.
std::string PackageText(UINT id);

// Runs "TavrinRes|Emulator" with `store` and calls `step` with the panel's window from the panel's
// message loop once it is shown and idle. After the step the panel is ended with code 1, through a
// timer, so that input the step posted is handled by the panel's own loop first. Returns
// quenDoDialog's result: 1, or the panel's own end code when it closed before that (2 when closed).
int RunPanel(VarnStore store, const std::function<void(HWND panel)>& step);

// Handles every message waiting for the panel's thread (not through the dialog's own loop: keys
// posted to the panel need the loop's IsDialogMessage and are handled after the step).
void Pump();

// Presses a button of the panel as a click does (BM_CLICK), then handles what it caused.
void Press(HWND panel, int id);

// The window text of a control, after pending field changes reached it.
std::string ControlText(HWND panel, int id);

// Every pixel of a control's client area as the screen shows it, row by row.
std::string PixelsOf(HWND control);
