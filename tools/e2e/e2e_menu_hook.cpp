// tavrin-e2e-menuhook.dll: lets tavrin-e2e-probe read the menu of another program's window. A menu
// can be read only in the process that owns it (Wine refuses a menu handle of another process), so
// the probe hooks this DLL's message hook into the window's thread and posts it the registered
// message kMenuAskMessage; the hook, running in that thread, writes the window's menu into the
// shared memory kMenuTextsMapping and signals kMenuTextsReady. It only reads the menu.
//
// What it writes, one line per entry, in menu order (tab-separated):
//   bar POSITION      -1      0        grayed 0|1  rect    text      an entry of the menu bar
//   bar POSITION      ITEM    id       grayed 0|1  -       text      an entry of that pop-up
// rect: the bar entry's screen rectangle "left top right bottom"; the text escaped (e2e_escape.h).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/e2e/e2e_escape.h"
#include "tools/e2e/e2e_menu_hook.h"

namespace {

std::string Describe(HWND window) {
  std::string out;
  HMENU bar = GetMenu(window);
  if (bar == nullptr) return "error no menu\n";
  char line[512];
  for (int top = 0; top < GetMenuItemCount(bar); ++top) {
    char text[256] = "";
    GetMenuStringA(bar, top, text, sizeof text, MF_BYPOSITION);
    RECT r = {0, 0, 0, 0};
    GetMenuItemRect(window, bar, top, &r);
    UINT state = GetMenuState(bar, top, MF_BYPOSITION);
    std::snprintf(line, sizeof line, "bar\t%d\t-1\t0\t%d\t%ld %ld %ld %ld\t%s\n", top, (state & MF_GRAYED) ? 1 : 0,
                  r.left, r.top, r.right, r.bottom, Escaped(text).c_str());
    out += line;
    HMENU popup = GetSubMenu(bar, top);
    for (int i = 0; popup != nullptr && i < GetMenuItemCount(popup); ++i) {
      char entry[256] = "";
      GetMenuStringA(popup, i, entry, sizeof entry, MF_BYPOSITION);
      UINT s = GetMenuState(popup, i, MF_BYPOSITION);
      std::snprintf(line, sizeof line, "bar\t%d\t%d\t%u\t%d\t-\t%s\n", top, i, GetMenuItemID(popup, i),
                    (s & MF_GRAYED) ? 1 : 0, Escaped(entry).c_str());
      out += line;
    }
  }
  return out;
}

void Answer(HWND window) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kMenuTextsMapping);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kMenuTextsReady);
  if (mapping != nullptr && ready != nullptr) {
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kMenuTextsSize));
    if (view != nullptr) {
      std::string text = Describe(window);
      size_t n = text.size() < kMenuTextsSize - 1 ? text.size() : kMenuTextsSize - 1;
      std::memcpy(view, text.data(), n);
      view[n] = 0;
      UnmapViewOfFile(view);
      SetEvent(ready);
    }
  }
  if (ready != nullptr) CloseHandle(ready);
  if (mapping != nullptr) CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK TavrinE2EMenuHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg->message == RegisterWindowMessageA(kMenuAskMessage) && msg->hwnd != nullptr) {
      Answer(GetAncestor(msg->hwnd, GA_ROOT));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
