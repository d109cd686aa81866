// Message boxes and the invisible base window of the dialog framework (contract in quen.h).
#include <cstdio>

#include "framework/dialog/quen.h"
#include "framework/dialog/quen_answers.h"

int quenDoMessage(HWND parent, UINT style, const char* caption, const char* text) {
  return QuenMessageBox(parent, text ? text : "", caption ? caption : "", style);
}

int quenDoMessageVFmt(HWND parent, UINT style, const char* caption, const char* format, va_list arguments) {
  char text[1024];
  text[0] = 0;
  if (format) std::vsnprintf(text, sizeof text, format, arguments);
  return quenDoMessage(parent, style, caption, text);
}

namespace {
const char kBaseClass[] = "QuenBaseWindow";
}

HWND quenCreateBaseWnd(HWND owner, int, VarnStore) {
  HINSTANCE exe = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  if (!GetClassInfoA(exe, kBaseClass, &wc)) {
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = exe;
    wc.lpszClassName = kBaseClass;
    if (!RegisterClassA(&wc)) return nullptr;
  }
  // A popup that is never shown: it owns the dialogs without appearing anywhere itself.
  return CreateWindowExA(0, kBaseClass, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr, exe, nullptr);
}

void quenDestroyBaseWnd(HWND window) {
  if (window && IsWindow(window)) DestroyWindow(window);
}
