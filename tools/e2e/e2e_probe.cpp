// tavrin-e2e-probe: tells a test script where the windows of other programs under the same Wine are
// and what they show, so that the script can click on a control as a person would (at the
// control's place on the screen) and see the effect (a text that changed, a dialog that opened).
//
// It reads: window rectangles, window texts, the rows of list boxes, enabled states, owners, the
// folder a file dialog shows and the window under a point. It never sends input, moves a window or
// changes a control; the one notice it sends is the system's own word that devices came or went, as
// Windows sends it when a cable is plugged in or pulled out.
//
// Commands come on standard input, one a line; each answer is one or more lines and ends with a line
// "end". Numbers are decimal; window handles are the numbers of the HWNDs; rectangles are screen
// coordinates "left top right bottom" (right and bottom exclusive).
//   top                one line per top-level window (visible or not), in Z order from the top:
//                      hwnd, process id, visible 0|1, class, rect, title (tab-separated)
//   children HWND      one line per descendant of the window: hwnd, parent, control id, class,
//                      visible 0|1, enabled 0|1, rect, text (tab-separated; line breaks in the
//                      text as \n)
//   items HWND         one line per row of a list box: index, selected 0|1, rect of the row, text
//   at X Y             the window under the point and its top-level window: hwnd, root
//   menu HWND          the menu of the top-level window, read in its own thread through the hook of
//                      tavrin-e2e-menuhook.dll (beside the probe; e2e_menu_hook.cpp gives the lines)
//   devices-changed    sends WM_DEVICECHANGE with DBT_DEVNODES_CHANGED to every top-level window
//                      (HWND_BROADCAST), as Windows does when a device comes or goes: "sent"
//   owner HWND         the window's owner and whether that owner takes input: owner hwnd (0: none),
//                      enabled 0|1
//   folder HWND        the folder an open file dialog shows (CDM_GETFOLDERPATH, answered into a
//                      buffer in the dialog's own process and read back from there)
//   client HWND        the window's client area on the screen: rect
//   quit               ends the probe (so does the end of input)
// A command that cannot be answered gives "error TEXT" before its "end".
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/e2e/e2e_escape.h"
#include "tools/e2e/e2e_menu_hook.h"

namespace {

// Bounded: a window of a program that is busy (a modal loop that does not dispatch) must not hang
// the probe.
const UINT kSendTimeoutMs = 1000;

std::string Rect(const RECT& r) {
  char b[64];
  std::snprintf(b, sizeof b, "%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
  return b;
}

unsigned long Number(HWND w) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w)); }

HWND Window(const char* text) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!text[0] || (*end && *end != ' ' && *end != '\n' && *end != '\r')) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
}

// The text a window shows: asked of the window (edit fields keep theirs in their own buffer),
// within the time limit, else what the system holds for it.
std::string Text(HWND w) {
  char text[2048] = "";
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &got)) {
    GetWindowTextA(w, text, sizeof text);
  }
  text[sizeof text - 1] = '\0';
  return Escaped(text);
}

BOOL CALLBACK TopWindow(HWND w, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[128] = "", title[512] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  RECT r;
  GetWindowRect(w, &r);
  std::printf("%lu\t%lu\t%d\t%s\t%s\t%s\n", Number(w), static_cast<unsigned long>(pid), IsWindowVisible(w) ? 1 : 0,
              cls, Rect(r).c_str(), Escaped(title).c_str());
  return TRUE;
}

BOOL CALLBACK ChildWindow(HWND w, LPARAM) {
  char cls[128] = "";
  GetClassNameA(w, cls, sizeof cls);
  RECT r;
  GetWindowRect(w, &r);
  std::printf("%lu\t%lu\t%d\t%s\t%d\t%d\t%s\t%s\n", Number(w), Number(GetParent(w)), GetDlgCtrlID(w), cls,
              IsWindowVisible(w) ? 1 : 0, IsWindowEnabled(w) ? 1 : 0, Rect(r).c_str(), Text(w).c_str());
  return TRUE;
}

void Items(HWND list) {
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &count) ||
      static_cast<LRESULT>(count) == LB_ERR) {
    std::printf("error no list box\n");
    return;
  }
  for (DWORD_PTR i = 0; i < count; ++i) {
    // Asked in UTF-16: across processes Wine hands a list box's row over in that form only.
    wchar_t wide[512] = L"";
    char text[1024] = "";
    DWORD_PTR length = 0, selected = 0, ok = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length);
    if (length < sizeof wide / sizeof wide[0]) {
      SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, kSendTimeoutMs, &ok);
      wide[sizeof wide / sizeof wide[0] - 1] = L'\0';
      WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    }
    SendMessageTimeoutA(list, LB_GETSEL, i, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &selected);
    RECT r = {0, 0, 0, 0};
    SendMessageTimeoutA(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r), SMTO_ABORTIFHUNG, kSendTimeoutMs, &ok);
    POINT a = {r.left, r.top}, b = {r.right, r.bottom};
    ClientToScreen(list, &a);
    ClientToScreen(list, &b);
    RECT s = {a.x, a.y, b.x, b.y};
    std::printf("%lu\t%d\t%s\t%s\n", static_cast<unsigned long>(i), static_cast<LRESULT>(selected) > 0 ? 1 : 0,
                Rect(s).c_str(), Escaped(text).c_str());
  }
}

// The window's menu as its own thread reads it: the hook is set on that thread only, for one
// question, and removed again.
void Menu(HWND window) {
  static HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMenuTextsSize,
                                             kMenuTextsMapping);
  static HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, kMenuTextsReady);
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  char* slash = n > 0 && n < sizeof path ? std::strrchr(path, '\\') : nullptr;
  if (!mapping || !ready || !slash || std::strlen(kMenuHookDll) + (slash - path) + 2 > sizeof path) {
    std::printf("error no shared memory for the answer\n");
    return;
  }
  std::strcpy(slash + 1, kMenuHookDll);
  static HMODULE dll = LoadLibraryA(path);
  HOOKPROC proc = dll ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll, kMenuHookProc))) : nullptr;
  if (!proc) {
    std::printf("error no menu hook in %s\n", path);
    return;
  }
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, proc, dll, thread);
  if (!hook) {
    std::printf("error the hook could not be set (%lu)\n", GetLastError());
    return;
  }
  ResetEvent(ready);
  PostMessageA(window, RegisterWindowMessageA(kMenuAskMessage), 0, 0);
  if (WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0) {
    const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kMenuTextsSize));
    if (view) {
      std::fputs(view, stdout);
      UnmapViewOfFile(view);
    }
  } else {
    std::printf("error the window's thread did not answer\n");
  }
  UnhookWindowsHookEx(hook);
}

// The folder a file dialog shows. The dialog writes the answer into memory of its own process, so
// the buffer is taken there and read back.
void Folder(HWND dialog) {
  DWORD pid = 0;
  GetWindowThreadProcessId(dialog, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) {
    std::printf("error the dialog's process cannot be opened\n");
    return;
  }
  const SIZE_T size = 1024;
  void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  DWORD_PTR got = 0;
  char folder[1024] = "";
  SIZE_T read = 0;
  if (!remote) {
    std::printf("error no memory in the dialog's process\n");
  } else if (!SendMessageTimeoutA(dialog, CDM_GETFOLDERPATH, size, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG,
                                  kSendTimeoutMs, &got) ||
             static_cast<LRESULT>(got) <= 0) {
    std::printf("error not a file dialog\n");
  } else if (!ReadProcessMemory(process, remote, folder, sizeof folder - 1, &read)) {
    std::printf("error the answer cannot be read\n");
  } else {
    folder[sizeof folder - 1] = '\0';
    std::printf("%s\n", Escaped(folder).c_str());
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

}  // namespace

int main() {
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    char* nl = std::strpbrk(line, "\r\n");
    if (nl) *nl = '\0';
    if (std::strcmp(line, "quit") == 0) break;
    if (std::strcmp(line, "top") == 0) {
      EnumWindows(TopWindow, 0);
    } else if (std::strncmp(line, "children ", 9) == 0) {
      HWND w = Window(line + 9);
      if (w && IsWindow(w)) {
        EnumChildWindows(w, ChildWindow, 0);
      } else {
        std::printf("error no such window\n");
      }
    } else if (std::strncmp(line, "items ", 6) == 0) {
      HWND w = Window(line + 6);
      if (w && IsWindow(w)) {
        Items(w);
      } else {
        std::printf("error no such window\n");
      }
    } else if (std::strncmp(line, "menu ", 5) == 0) {
      HWND w = Window(line + 5);
      if (w && IsWindow(w)) {
        Menu(w);
      } else {
        std::printf("error no such window\n");
      }
    } else if (std::strncmp(line, "at ", 3) == 0) {
      long x = 0, y = 0;
      if (std::sscanf(line + 3, "%ld %ld", &x, &y) == 2) {
        POINT p = {x, y};
        HWND w = WindowFromPoint(p);
        std::printf("%lu\t%lu\n", Number(w), Number(w ? GetAncestor(w, GA_ROOT) : nullptr));
      } else {
        std::printf("error usage: at X Y\n");
      }
    } else if (std::strcmp(line, "devices-changed") == 0) {
      const WPARAM kDevNodesChanged = 0x0007;  // DBT_DEVNODES_CHANGED
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(HWND_BROADCAST, WM_DEVICECHANGE, kDevNodesChanged, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &ignored);
      std::printf("sent\n");
    } else if (std::strncmp(line, "owner ", 6) == 0) {
      HWND w = Window(line + 6);
      if (w && IsWindow(w)) {
        HWND owner = GetWindow(w, GW_OWNER);
        std::printf("%lu\t%d\n", Number(owner), owner && IsWindowEnabled(owner) ? 1 : 0);
      } else {
        std::printf("error no such window\n");
      }
    } else if (std::strncmp(line, "folder ", 7) == 0) {
      HWND w = Window(line + 7);
      if (w && IsWindow(w)) {
        Folder(w);
      } else {
        std::printf("error no such window\n");
      }
    } else if (std::strncmp(line, "client ", 7) == 0) {
      HWND w = Window(line + 7);
      RECT r;
      if (w && IsWindow(w) && GetClientRect(w, &r)) {
        POINT a = {r.left, r.top}, b = {r.right, r.bottom};
        ClientToScreen(w, &a);
        ClientToScreen(w, &b);
        RECT s = {a.x, a.y, b.x, b.y};
        std::printf("%s\n", Rect(s).c_str());
      } else {
        std::printf("error no such window\n");
      }
    } else {
      std::printf("error unknown command\n");
    }
    std::printf("end\n");
    std::fflush(stdout);
  }
  return 0;
}
