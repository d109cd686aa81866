// The real panel, run by the real main procedure, while another thread writes the fields that the
// drive's worker and the power switch write (Access, _Status, ZI100Power): the lamp and the status
// line must follow at once, and the lamp is dark while the drive is off. The
// panel is captured from the screen to panel-access.bmp (the screenshot script turns it into PNG).
// Exit code 0 when everything was seen, 1 otherwise; what was seen is printed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "app/main_procedure.h"
#include "framework/dialog/quen.h"
#include "framework/store/varn.h"
#include "lang/layout/panel_ids.h"
#include "panel/decorations.h"

namespace {

const char kTitle[] = "Tavrin - FB-100 disk drive";

// A pixel from the middle of a control, read off the screen.
COLORREF Middle(HWND control) {
  RECT r;
  GetClientRect(control, &r);
  HDC dc = GetDC(control);
  COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
  ReleaseDC(control, dc);
  return c;
}

bool WaitFor(const char* what, bool (*done)(HWND), HWND w) {
  for (int i = 0; i < 500; ++i) {
    if (done(w)) return true;
    Sleep(10);
  }
  std::printf("not seen: %s\n", what);
  return false;
}

bool SaveWindow(HWND window, const char* path) {
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  SelectObject(mem, old);
  DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
  bool ok = false;
  if (FILE* f = std::fopen(path, "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, stride * static_cast<DWORD>(h), 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

VarnStore store;
bool passed = false;

void Drive() {
  HWND panel = nullptr;
  // The window exists before its controls do: wait until it is shown.
  for (int i = 0; i < 3000; ++i) {
    panel = FindWindowA("#32770", kTitle);
    if (panel && IsWindowVisible(panel) && GetDlgItem(panel, IDC_ACCESS)) break;
    panel = nullptr;
    Sleep(10);
  }
  if (!panel) {
    std::printf("the panel did not open\n");
    return;
  }
  HWND lamp = GetDlgItem(panel, IDC_ACCESS);
  HWND status = GetDlgItem(panel, IDC_STATUS);
  bool ok = WaitFor("the lamp dark while the drive is off", [](HWND l) { return Middle(l) == LAMP_UNLIT; }, lamp);
  // What the power switch does when it switches on: the lamp glows dark red before any transfer.
  varnSetNumeric(store, "ZI100Power", 1);
  ok = WaitFor("the lamp dark red once the drive is on", [](HWND l) { return Middle(l) == RGB(64, 0, 0); }, lamp) && ok;
  // What the worker does when the machine writes sector 5.
  varnSetString(store, "_Status", "W5");
  varnSetNumeric(store, "Access", 255);
  ok = WaitFor("the lamp bright red", [](HWND l) { return Middle(l) == RGB(255, 0, 0); }, lamp) && ok;
  ok = WaitFor("W5 on the status line", [](HWND s) {
         char t[16];
         GetWindowTextA(s, t, sizeof t);
         return std::strcmp(t, "W5") == 0;
       }, status) && ok;
  Sleep(200);
  ok = SaveWindow(panel, "panel-access.bmp") && ok;
  varnSetNumeric(store, "Access", 64);
  ok = WaitFor("the lamp dark red", [](HWND l) { return Middle(l) == RGB(64, 0, 0); }, lamp) && ok;
  // Switched off: the lamp goes dark, though Access still says 64.
  varnSetItem(store, "ZI100Power", nullptr, 0);
  ok = WaitFor("the lamp dark again with the drive off", [](HWND l) { return Middle(l) == LAMP_UNLIT; }, lamp) && ok;
  std::printf("lamp and status line followed the worker's fields: %s\n", ok ? "yes" : "no");
  passed = ok;
  PostMessageA(panel, WM_CLOSE, 0, 0);
}

}  // namespace

int main() {
  store = varnOpen("appmain:Perm");
  std::thread driver(Drive);
  HWND base = quenCreateBaseWnd(nullptr, 0, 0);
  const char* args[] = {"=MainProcedure", nullptr};
  int32_t code = MainProcedure(base, 1, args, 0, store);
  driver.join();
  quenDestroyBaseWnd(base);
  varnClose(store);
  std::printf("panel ended with %d\n", static_cast<int>(code));
  return passed && code == 2 ? 0 : 1;
}
