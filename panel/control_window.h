// Finding a panel control's window from inside its callback.
#pragma once
#include <windows.h>

#include "framework/dialog/quen.h"

// The child of the dialog window (quenGetInfo 3) whose identifier is the calling control's window
// identifier (quenGetItemInfo what 2 for QE_SELF). 0 when there is none: no dialog window yet, the
// dialog window already destroyed, or an item without a window.
HWND PanelControlWindow(QuenCtl control);
