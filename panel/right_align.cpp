// Edit fields that select their whole text whenever a value is put in.
#include "panel/control_window.h"
#include "panel/decorations.h"

extern "C" int32_t __stdcall CB_RightAlign(QuenCtl control, int32_t event, int32_t length, char* text) {
  int32_t result = quenCtlDefProc(control, event, length, text);
  if (event == QE_SETVALUE) {
    // Posted, so that the selection is made after the framework has finished with the new text.
    HWND window = PanelControlWindow(control);
    if (window) PostMessageA(window, EM_SETSEL, 0, -1);
  }
  return result;
}
