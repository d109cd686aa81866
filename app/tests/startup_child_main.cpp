// The main procedure of the start-up test program: instead of the panel, it writes what start-up gave
// it to the host library's log (TELO_LOG), between the host's own lines, so that the test sees the
// order of everything. It also watches the base window with a hook, to log when it is destroyed.
//
// Environment (all optional):
//   APP_CHILD_RESULT=N     the result it returns (default 2, the panel closed)
//   APP_CHILD_EXIT=1       it ends the process with exit(0) itself, as a callback could
//   APP_CHILD_PLACE=X,Y    it places the dialog "Emulator" at X,Y in the presentation store
//   APP_CHILD_SHOW=NAME    it logs the presentation store's fields NAME.x and NAME.y
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "framework/store/varn.h"

namespace {

HWND watched = nullptr;
HHOOK hook = nullptr;

std::string Env(const char* name) {
  char value[512];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return (n > 0 && n < sizeof value) ? std::string(value, n) : std::string();
}

void LogLine(const std::string& line) {
  std::string path = Env("TELO_LOG");
  if (path.empty()) return;
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

// The name of the store behind `handle`, found by writing a mark through it and reading it back
// through a fresh opening of each candidate name.
std::string StoreName(VarnStore handle) {
  if (handle == 0) return "0";
  varnSetString(handle, "startup.mark", "here");
  for (const char* name : {"TeloMain:Telo", "appmain:Perm"}) {
    VarnStore other = varnOpenShared(name);
    char mark[8] = "";
    if (other != 0) varnGetString(other, "startup.mark", mark, sizeof mark);
    if (other != 0) varnClose(other);
    if (std::strcmp(mark, "here") == 0) {
      varnSetString(handle, "startup.mark", "");
      return name;
    }
  }
  return "other";
}

LRESULT CALLBACK WatchDestroy(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == watched) LogLine("base window destroyed");
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

extern "C" int32_t __stdcall MainProcedure(HWND parent, int32_t argumentCount, const char** argList,
                                           VarnStore presentationStore, VarnStore panelStore) {
  std::string line = "MainProcedure " + std::to_string(argumentCount);
  for (int i = 0; argList[i] != nullptr; ++i) line += std::string(i ? "|" : " ") + argList[i];
  line += std::string(" parent=") + (IsWindow(parent) ? "window" : "none");
  line += " presentation=" + StoreName(presentationStore);
  line += " panel=" + StoreName(panelStore);
  LogLine(line);
  LogLine("ids thread=" + std::to_string(GetCurrentThreadId()) +
          " instance=" + std::to_string(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr))) +
          " presentation=" + std::to_string(presentationStore));

  // Six bytes written, the seventh untouched.
  unsigned char bytes[8];
  std::memset(bytes, 0xCD, sizeof bytes);
  appGethAppl(reinterpret_cast<ApplHandle*>(bytes));
  char text[80];
  snprintf(text, sizeof text, "appGethAppl %02x %02x %02x %02x %02x %02x | %02x", bytes[0], bytes[1], bytes[2],
           bytes[3], bytes[4], bytes[5], bytes[6]);
  LogLine(text);

  std::string show = Env("APP_CHILD_SHOW");
  if (!show.empty()) {
    char list[256] = "";
    varnGetString(presentationStore, "quen.dialogs", list, sizeof list);
    LogLine("remembered " + std::string(list) + " " +
            std::to_string(varnGetNumeric(presentationStore, (show + ".x").c_str())) + "," +
            std::to_string(varnGetNumeric(presentationStore, (show + ".y").c_str())));
  }
  std::string place = Env("APP_CHILD_PLACE");
  if (!place.empty()) {
    varnSetString(presentationStore, "quen.dialogs", "Emulator");
    varnSetNumeric(presentationStore, "Emulator.x", std::atoi(place.c_str()));
    varnSetNumeric(presentationStore, "Emulator.y", std::atoi(place.c_str() + place.find(',') + 1));
  }

  watched = parent;
  hook = SetWindowsHookExA(WH_CBT, WatchDestroy, nullptr, GetCurrentThreadId());

  if (Env("APP_CHILD_EXIT") == "1") {
    LogLine("exit from the main procedure");
    exit(0);
  }
  std::string result = Env("APP_CHILD_RESULT");
  return result.empty() ? 2 : std::atoi(result.c_str());
}
