#include "app/startup.h"

#include <cstdlib>
#include <cstring>

#include "app/main_procedure.h"
#include "framework/dialog/quen.h"
#include "framework/dialog/quen_answers.h"
#include "framework/host/telo.h"

Startup startup;

const wchar_t kRunningMutexName[] = L"Local\\Tavrin.Running";

namespace {

const char kMustBeAlone[] = "/d option must be used alone";
const char kNoHostQuestion[] = "Debugging while Dozeruv is not running.  \nContinue?";

// Creates the mutex that tells the installer Tavrin runs. Another Tavrin already holding it gives the
// same mutex (ERROR_ALREADY_EXISTS), which is as good: the name exists while either runs. The handle
// is never closed; the process's end closes it. A mutex that cannot be made stops nothing: Tavrin runs,
// and only the installer's question is lost.
void AnnounceRunning() {
  static HANDLE running = nullptr;
  if (running == nullptr) running = CreateMutexW(nullptr, FALSE, kRunningMutexName);
}

}  // namespace

int TavrinStart(HINSTANCE instance, const char* commandLineText) {
  AnnounceRunning();
  CommandLine& line = startup.commandLine;
  startup.panelThreadId = GetCurrentThreadId();
  startup.instance = instance;
  line.monitorId = 0;
  line.applId = 0;
  startup.baseWindow = nullptr;

  SetCommandLineText(&line, commandLineText);
  ParseCommandLine(&line);

  if (line.debugMode) {
    if (line.monitorId != 0 || line.applId != 0 || line.argumentCount != 0) {
      QuenMessageBox(nullptr, kMustBeAlone, "ERROR", MB_ICONERROR);
      return 0;
    }
    GetProfileStringA("Dozeruv", "CmdLine", "", line.buffer, COMMAND_LINE_SIZE);
    ParseCommandLine(&line);
  }

  if (line.monitorId == 0 || line.applId == 0) {
    line.monitorId = 0;
    line.applId = 0;
    if (line.debugMode && QuenMessageBox(nullptr, kNoHostQuestion, "WARNING", MB_YESNO | MB_ICONQUESTION) == IDNO)
      return 0;
  }

  teloStartAppl(line.monitorId, line.applId, startup.panelThreadId, instance, nullptr);
  startup.presentationStore = varnOpen("TeloMain:Telo");
  if (startup.presentationStore != 0) teloGetDialogXY(startup.presentationStore);
  teloGetStoreName(line.monitorId, line.applId, startup.storeName);
  startup.switchToMenuId = teloRegisterSwitchToMenu();
  startup.hideMenuId = teloRegisterHideMenu();
  atexit(ShellExit);

  startup.baseWindow = quenCreateBaseWnd(nullptr, 0, startup.presentationStore);
  RunMainProcedure(startup.baseWindow);
  quenDestroyBaseWnd(startup.baseWindow);
  startup.baseWindow = nullptr;  // so that ShellExit does not destroy it (or a window now reusing its handle)
  exit(0);
}

int RunMainProcedure(HWND baseWindow) {
  CommandLine& line = startup.commandLine;
  PutMainProcedureFirst(&line);
  VarnStore panelStore =
      startup.storeName[0] != 0 ? varnOpenShared(startup.storeName) : varnOpen("appmain:Perm");
  int32_t result = -1;
  if (panelStore != 0) {
    result = MainProcedure(baseWindow, line.argumentCount, line.argList, startup.presentationStore, panelStore);
    varnClose(panelStore);
  }
  if (result == -1) {
    quenDoMessage(baseWindow, MB_ICONERROR, "Startup", "Application failure");
    return 0;
  }
  return 1;
}

void ShellExit(void) {
  if (startup.baseWindow != nullptr) {
    HWND window = startup.baseWindow;
    startup.baseWindow = nullptr;
    if (IsWindow(window)) quenDestroyBaseWnd(window);
  }
  if (startup.switchToMenuId != 0) teloUnregisterSwitchToMenu(startup.switchToMenuId);
  if (startup.hideMenuId != 0) teloUnregisterHideMenu(startup.hideMenuId);
  if (startup.presentationStore != 0) {
    teloSaveDialogXY(startup.presentationStore);
    varnClose(startup.presentationStore);
    startup.presentationStore = 0;
  }
  teloQuitAppl(startup.commandLine.monitorId, startup.commandLine.applId);
}

extern "C" void __stdcall appGethAppl(ApplHandle* record) {
  ApplHandle values;
  values.monitorId = startup.commandLine.monitorId;
  values.applId = startup.commandLine.applId;
  std::memcpy(record, &values, sizeof values);
}
