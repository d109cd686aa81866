/*
 * Runs one modal dialog at a time and acts on it from inside its own message loop. RunPanel blocks
 * in quenDoDialog while a thread timer polls for the window; RunStep then calls the caller's step
 * and arms a second timer, whose callback ends the dialog. Timer callbacks carry no context, so
 * step, window and end timer travel in file-level variables, and runs must not nest.
 */
#include "power_panel_harness.h"

#include <cstring>

#include "app/language_package.h"
#include "framework/dialog/quen.h"
#include "lang/layout/panel_ids.h"

namespace {

const char kPackage[] = "TavrinEn";

HMODULE texts = nullptr;
const std::function<void(HWND)>* pendingStep = nullptr;
HWND running = nullptr;
UINT_PTR endTimer = 0;

BOOL CALLBACK FindPanel(HWND window, LPARAM) {
  char cls[16];
  // #32770 is the system's class for every standard dialog, message boxes included, so the
  // IDC_CLOSE_GUARD control is what singles out the panel.
  if (GetClassNameA(window, cls, sizeof cls) && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(window) &&
      GetDlgItem(window, IDC_CLOSE_GUARD)) {
    running = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK EndPanel(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  endTimer = 0;
  if (running && IsWindow(running)) quenEndDialog(running, 1);
}

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!pendingStep) return;
  EnumThreadWindows(GetCurrentThreadId(), FindPanel, 0);
  if (!running) return;  // not up yet: the timer comes again
  // Stopped before Pump, which dispatches WM_TIMER too and would re-enter here with pendingStep
  // still set.
  KillTimer(nullptr, timer);
  Pump();
  const std::function<void(HWND)>* step = pendingStep;
  pendingStep = nullptr;
  (*step)(running);
  endTimer = SetTimer(nullptr, 0, 10, EndPanel);
}

}  // namespace

bool LoadPanelPackage() {
  HMODULE package = LoadLanguagePackage(kPackage);
  if (!package) return false;
  UseLanguagePackage(package);
  quenSetPackageInUse("TavrinRes", kPackage);
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  char* slash = n ? std::strrchr(path, '\\') : nullptr;
  if (!slash) return false;
  // Replaces the file name only: C:\t\a.exe becomes C:\t\TavrinEn.dll.
  std::strcpy(slash + 1, "TavrinEn.dll");
  texts = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return texts != nullptr;
}

std::string PackageText(UINT id) {
  char text[1024] = "";
  LoadStringA(texts, id, text, sizeof text);
  return text;
}

int RunPanel(VarnStore store, const std::function<void(HWND panel)>& step) {
  running = nullptr;
  pendingStep = &step;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, RunStep);
  int result = quenDoDialog(nullptr, "TavrinRes|Emulator", 0, store);
  // Covers a dialog that ended before RunStep found it; the timer would otherwise keep firing.
  KillTimer(nullptr, timer);
  // An end timer that the panel did not live to see must not reach the next panel.
  if (endTimer) KillTimer(nullptr, endTimer);
  endTimer = 0;
  pendingStep = nullptr;
  running = nullptr;
  return result;
}

void Pump() {
  MSG msg;
  // The cap ends the loop even when handlers keep posting new messages.
  for (int round = 0; round < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void Press(HWND panel, int id) {
  Pump();
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
  Pump();
}

std::string ControlText(HWND panel, int id) {
  Pump();
  char text[256] = "";
  GetWindowTextA(GetDlgItem(panel, id), text, sizeof text);
  return text;
}

std::string PixelsOf(HWND control) {
  // Paints any invalid region now, since GetPixel reads what is already drawn.
  UpdateWindow(control);
  RECT r;
  GetClientRect(control, &r);
  std::string pixels;
  HDC dc = GetDC(control);
  for (int y = 0; y < r.bottom; ++y) {
    for (int x = 0; x < r.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // Four bytes per pixel, so a 10 by 2 area gives 80 bytes.
      pixels.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
  }
  ReleaseDC(control, dc);
  return pixels;
}
