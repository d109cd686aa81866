// Tells the screenshot script where Tavrin's windows are and what they say, from another process on
// the same Wine desktop. A window is named by the identifier of a control it holds (1016, the
// panel's Language button; 1101, the Dutch button of the language choice; 2, the Close button of the
// cable-not-found dialog), so that the script needs no title in any language.
//   window_probe title ID          the title of the visible dialog holding control ID (UTF-8)
//   window_probe rect ID           its screen rectangle: "x y width height"
//   window_probe centre ID CONTROL the screen point in the middle of its control CONTROL: "x y"
//   window_probe text ID CONTROL   the text of its control CONTROL (UTF-8), as the control itself tells
//                                  it (the typed name in a file dialog's name field among them)
//   window_probe crect ID CONTROL  the screen rectangle of its control CONTROL: "x y width height"
//   window_probe close ID          asks the window to close, as its close box does
// Exit code 0 when the window (and control) exist, 1 otherwise, 2 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

struct Search {
  int id;
  HWND found;
};

BOOL CALLBACK Holding(HWND window, LPARAM context) {
  Search* s = reinterpret_cast<Search*>(context);
  wchar_t cls[16];
  if (IsWindowVisible(window) && GetClassNameW(window, cls, 16) && std::wcscmp(cls, L"#32770") == 0 &&
      GetDlgItem(window, s->id)) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

void PrintWide(const wchar_t* text, int n) {
  char out[1536];
  int m = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, n, out, sizeof out - 1, nullptr, nullptr) : 0;
  out[m > 0 ? m : 0] = 0;
  std::printf("%s\n", out);
}

void PrintUtf8(HWND window) {
  wchar_t text[512];
  int n = GetWindowTextW(window, text, 512);
  PrintWide(text, n);
}

// An edit or a combo box keeps its text itself, out of sight of GetWindowText from another process:
// the control is asked.
void PrintControlUtf8(HWND control) {
  wchar_t text[512];
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &n)) {
    PrintUtf8(control);
    return;
  }
  PrintWide(text, static_cast<int>(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Search s = {std::atoi(argv[2]), nullptr};
  EnumWindows(Holding, reinterpret_cast<LPARAM>(&s));
  if (!s.found) return 1;
  const char* what = argv[1];
  if (std::strcmp(what, "title") == 0) {
    PrintUtf8(s.found);
    return 0;
  }
  if (std::strcmp(what, "rect") == 0) {
    RECT r;
    GetWindowRect(s.found, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (std::strcmp(what, "close") == 0) {
    PostMessageW(s.found, WM_CLOSE, 0, 0);
    return 0;
  }
  if (argc < 4) return 2;
  HWND control = GetDlgItem(s.found, std::atoi(argv[3]));
  if (!control) return 1;
  if (std::strcmp(what, "centre") == 0) {
    RECT r;
    GetWindowRect(control, &r);
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
  }
  if (std::strcmp(what, "crect") == 0) {
    RECT r;
    GetWindowRect(control, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (std::strcmp(what, "text") == 0) {
    PrintControlUtf8(control);
    return 0;
  }
  return 2;
}
