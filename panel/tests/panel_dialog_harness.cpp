/*
 * Runs a modal dialog and, from a thread timer served by its message loop, calls the test's step
 * and then ends the dialog. File-level variables carry the step and the running dialog between
 * RunPanelDialog, the probe item and the timer callback, so one dialog can run at a time. The
 * probe supplies the window at QE_INIT, and until then the timer does nothing. The remaining
 * helpers deliver messages, force paints and read pixels for the step.
 */
#include "panel_dialog_harness.h"

#include <cstdio>
#include <cstring>

namespace {

const std::function<void(RunningDialog&)>* pendingStep = nullptr;
RunningDialog running;

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!pendingStep || !running.window) return;  // not up yet: the timer comes again
  // Stopped before Pump, which could otherwise dispatch the timer again and start the step a
  // second time.
  KillTimer(nullptr, timer);
  Pump();
  (*pendingStep)(running);
  quenEndDialog(running.window, 1);
}

}  // namespace

// The windowless probe item: tells the harness which window is the dialog's.
extern "C" __declspec(dllexport) int32_t __stdcall T_Probe(QuenCtl control, int32_t event, int32_t length,
                                                            char* text) {
  if (event == QE_INIT) {
    running.window = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
    running.probe = control;
  }
  return quenCtlDefProc(control, event, length, text);
}

int RunPanelDialog(const char* name, VarnStore store, const std::function<void(RunningDialog&)>& step) {
  quenSetPackageInUse("Test", "PanelTest");
  running.window = nullptr;
  running.probe = nullptr;
  running.store = store;
  // Only the address is kept; the step outlives its use because quenDoDialog returns after the
  // dialog has ended.
  pendingStep = &step;
  // A thread timer: the step runs from the dialog's message loop once the dialog is up.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, RunStep);
  char tag[80];
  std::snprintf(tag, sizeof tag, "Test|%s", name);
  int result = quenDoDialog(nullptr, tag, 0, store);
  // Needed when the dialog ended or failed before the step ran; otherwise the callback has already
  // stopped the timer.
  KillTimer(nullptr, timer);
  pendingStep = nullptr;
  running.window = nullptr;
  return result;
}

void Pump() {
  MSG msg;
  // The limit keeps a window that repaints without end from hanging the test.
  for (int round = 0; round < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

HWND PaintedControl(const RunningDialog& dialog, int id) {
  HWND control = GetDlgItem(dialog.window, id);
  if (control) UpdateWindow(control);
  return control;
}

COLORREF PixelAt(HWND control, int x, int y) {
  HDC dc = GetDC(control);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(control, dc);
  return c;
}

bool SaveWindowPicture(HWND window, const char* path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A positive height means rows from the bottom up, the order a BMP file stores, so the bits can
  // be written as they are.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap && memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    // Finishes any batched drawing before the bits are read directly.
    GdiFlush();
    // Rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes, stored as 304.
    DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER file;
    std::memset(&file, 0, sizeof file);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * static_cast<DWORD>(h);
    if (FILE* f = std::fopen(path, "wb")) {
      ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
           std::fwrite(bits, stride * static_cast<DWORD>(h), 1, f) == 1;
      ok = std::fclose(f) == 0 && ok;
    }
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}
