// The two halves of the power switch and the worker thread's entry (contract in power_switch.h).
#include "panel/power_switch.h"

#include <atomic>
#include <cstring>

#include "app/messages.h"
#include "drive/service_loop.h"
#include "drive/texts.h"
#include "panel/disk_recovery.h"
#include "serial/serial_port.h"

HANDLE workerThread = nullptr;
DWORD workerThreadId = 0;

PowerOpenPortFn powerOpenPort = OpenSerialPort;
PowerCreateThreadFn powerCreateThread = CreateThread;
PowerWorkerFn powerWorkerProcedure = DriveWorker;

namespace {

constexpr DWORD kStopWaitMs = 5000;
constexpr uint32_t kBaudRate = 9600;
constexpr int kStatusSize = 64;     // status text 3020: at most 63 characters
constexpr int kOnPortSize = 64;     // Port1 as switching on reads it
constexpr int kOffPortSize = 16;    // Port1 as switching off remembers it
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";
const char kEmptySlot[] = "open.bmp";

// Who closes the worker's port. The panel closes it once the worker has ended; when switching off
// stopped waiting while the worker still ran, the worker's thread entry closes it as it ends. The
// two threads settle it with one exchange each, so the port is closed exactly once and never while
// the worker still uses it.
enum WorkerState : int {
  WORKER_NONE = 0,      // no worker
  WORKER_RUNNING = 1,   // started; the panel closes the port after it ended
  WORKER_ENDED = 2,     // its procedure returned; the panel closes the port
  WORKER_ORPHANED = 3,  // the panel gave up waiting; the thread entry closes the port
};
std::atomic<int> workerState{WORKER_NONE};
// The port of the running worker, for its thread entry.
std::atomic<LineId> workerLine{0};
// The thread of a worker that switching off gave up waiting for, until it has ended.
HANDLE orphanThread = nullptr;
// Each power-on numbers its worker; a worker that lost its line reports its number, so that a
// report that comes late (the drive was switched off, or on again, meanwhile) is told from a
// current one.
std::atomic<uint32_t> workerNumber{0};
// The number of a worker whose line was lost and whose report the panel has not acted on yet; 0
// for none. Kept so that a panel window that is being rebuilt (a change of language) still gets it.
std::atomic<uint32_t> lostWorker{0};
// The panel window that reports go to; null while there is none.
std::atomic<HWND> reportWindow{nullptr};

void Show(HWND owner, UINT style, int32_t textId) { quenDoMessageFmtEx(owner, style, MSG_CAPTION, textId); }

void Clear(VarnStore store, const char* field) { varnSetItem(store, field, nullptr, 0); }

// Waits for a thread to end under the wait cursor, without dispatching messages.
bool WaitEnded(HANDLE thread, DWORD milliseconds) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  DWORD result = WaitForSingleObject(thread, milliseconds);
  SetCursor(previous);
  return result == WAIT_OBJECT_0;
}

// True when no old worker runs any more (waiting for it if need be).
bool OldWorkerGone() {
  if (!orphanThread) return true;
  if (!WaitEnded(orphanThread, kStopWaitMs)) return false;
  CloseHandle(orphanThread);
  orphanThread = nullptr;
  return true;
}

void RememberPort(VarnStore store) {
  char port[kOffPortSize] = "";
  varnGetString(store, "Port1", port, sizeof port);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, "Port1", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                 static_cast<DWORD>(std::strlen(port) + 1));
  RegCloseKey(key);
}

// Switches the drive off as far as the drive itself goes: stops the worker (waiting for it up to
// 5000 ms under the wait cursor; message 3010 when it did not end or there was none), remembers and
// closes the port, lets the PC sleep again and shows the switch off. The slot is left as it is.
void SwitchDriveOff(VarnStore store, HWND dialog) {
  LineId line = static_cast<LineId>(varnGetNumeric(store, "hCom1"));
  powerOn.store(0);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  bool ended = workerThread && WaitEnded(workerThread, kStopWaitMs);
  SetCursor(previous);
  if (!ended) Show(dialog, MSG_STYLE_WARNING, MSG_WORKER_STOP);
  Clear(store, "_Status");

  // Whether this thread closes the port: yes after the worker ended (or when there was none);
  // after a time-out only if the worker ended meanwhile, else its thread entry will.
  bool closeHere = true;
  if (workerThread) {
    int expected = WORKER_RUNNING;
    if (!ended && workerState.compare_exchange_strong(expected, WORKER_ORPHANED)) {
      closeHere = false;
      orphanThread = workerThread;  // kept until it has ended, so that switching on can wait for it
    } else {
      workerState.store(WORKER_NONE);
      CloseHandle(workerThread);
    }
  }
  workerThread = nullptr;

  if (line != 0) {
    RememberPort(store);
    if (closeHere) CloseSerialPort(line);
    Clear(store, "hCom1");
  }

  SetThreadExecutionState(ES_CONTINUOUS);
  varnSetString(store, "sw-top", "sw-top_off.bmp");
  varnSetString(store, "sw-bottom", "sw-bot_off.bmp");
  // A cable that came or went while the drive was on shows in the list now.
  PowerSearchIfChanged(dialog);
}

}  // namespace

DWORD WINAPI DriveWorkerThread(LPVOID store) {
  const uint32_t number = workerNumber.load();
  DWORD result = powerWorkerProcedure(reinterpret_cast<VarnStore>(store));
  int expected = WORKER_RUNNING;
  if (!workerState.compare_exchange_strong(expected, WORKER_ENDED) && expected == WORKER_ORPHANED) {
    // Switching off has gone on without this worker; the port is this thread's to close.
    CloseSerialPort(workerLine.load());
    workerState.store(WORKER_NONE);
  }
  if (result == DRIVE_WORKER_LINE_LOST) {
    // The cable was pulled: the panel switches the drive off on its own thread.
    lostWorker.store(number);
    HWND window = reportWindow.load();
    if (window) PostMessageA(window, WM_PANEL_LINE_LOST, number, 0);
  }
  return result;
}

void PowerReportsTo(HWND dialog) {
  reportWindow.store(dialog);
  const uint32_t lost = lostWorker.load();
  if (dialog && lost != 0) PostMessageA(dialog, WM_PANEL_LINE_LOST, lost, 0);
}

void PowerReportsGone(HWND dialog) {
  HWND expected = dialog;
  reportWindow.compare_exchange_strong(expected, nullptr);
}

void PowerLineLost(VarnStore store, HWND dialog, WPARAM worker) {
  uint32_t expected = static_cast<uint32_t>(worker);
  if (expected == 0 || !lostWorker.compare_exchange_strong(expected, 0)) return;  // acted on already
  // A report of a worker that is no longer the drive's (switched off, or on again since) is old news.
  if (static_cast<uint32_t>(worker) != workerNumber.load() || workerThread == nullptr ||
      varnGetNumeric(store, "ZI100Power") == 0)
    return;
  SwitchDriveOff(store, dialog);
  Clear(store, "ZI100Power");
  // The disk stays in the slot, changed or not: its recovery copy is brought up to date at once, since
  // the knitter may well pull the PC's plug next.
  PanelRecoveryFlush();
  char status[kStatusSize];
  LoadText(MSG_STATUS_CABLE_LOST, status, sizeof status);
  varnSetString(store, "_Status", status);
}

extern "C" int32_t __stdcall CB_On(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_ACTIVATE) return quenCtlDefProc(control, event, length, text);
  VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
  HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
  if (varnGetNumeric(store, "ZI100Power") != 0) return QE_DONE;

  // The worker of an earlier power-on may still be finishing its last command; a second worker must
  // not serve the drive beside it.
  if (!OldWorkerGone()) {
    quenDoMessageFmtEx(dialog, MSG_STYLE_ERROR, MSG_CAPTION, MSG_WORKER_START, static_cast<int>(ERROR_BUSY));
    return QE_DONE;
  }

  // A port left open by a power-on whose worker could not be started: no worker uses it, so it is
  // closed before a port is opened again (the same port would be refused as busy).
  const LineId leftover = static_cast<LineId>(varnGetNumeric(store, "hCom1"));
  if (leftover != 0 && workerThread == nullptr) {
    CloseSerialPort(leftover);
    Clear(store, "hCom1");
  }

  char port[kOnPortSize] = "";
  varnGetString(store, "Port1", port, sizeof port);
  // No port chosen (several cables, or none yet): the knitter is told where to choose one, rather
  // than that port 0 could not be opened.
  if (PortNameIsBlank(port)) {
    Show(dialog, MSG_STYLE_WARNING, MSG_CHOOSE_PORT);
    return QE_DONE;
  }
  LineId line = 0;
  int32_t code = powerOpenPort(PortNumberOf(port), kBaudRate, SERIAL_FLAG_TRACE, &line);
  if (code != 0) {
    quenDoMessageFmtEx(dialog, MSG_STYLE_ERROR, MSG_CAPTION, MSG_PORT_OPEN, static_cast<int>(code));
    return QE_DONE;
  }
  varnSetNumeric(store, "hCom1", line);

  workerLine.store(line);
  workerState.store(WORKER_RUNNING);
  lostWorker.store(0);
  workerNumber.fetch_add(1);
  HANDLE thread = powerCreateThread(nullptr, 0, DriveWorkerThread, reinterpret_cast<LPVOID>(store), 0,
                                    &workerThreadId);
  if (!thread) {
    DWORD error = GetLastError();
    workerState.store(WORKER_NONE);
    quenDoMessageFmtEx(dialog, MSG_STYLE_ERROR, MSG_CAPTION, MSG_WORKER_START, static_cast<int>(error));
    return QE_DONE;
  }
  workerThread = thread;

  char status[kStatusSize];
  LoadText(TEXT_SERVING, status, sizeof status);
  varnSetString(store, "_Status", status);
  varnSetString(store, "sw-top", "sw-top_on.bmp");
  varnSetString(store, "sw-bottom", "sw-bot_on.bmp");
  varnSetNumeric(store, "ZI100Power", 1);
  // The machine may save at any time while the drive is on: the PC must not go to sleep under it.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // Last: the worker waits for it before it serves anything.
  powerOn.store(1);
  return quenCtlDefProc(control, event, length, text);
}

extern "C" int32_t __stdcall CB_Off(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_ACTIVATE) return quenCtlDefProc(control, event, length, text);
  VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
  HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));

  // A disk in the slot is an image the drive holds, whatever the slot's picture shows.
  if (panelDrive.image.load() != nullptr) {
    Show(dialog, MSG_STYLE_WARNING, MSG_DISK_IN_SLOT);
    return QE_DONE;
  }

  SwitchDriveOff(store, dialog);
  varnSetString(store, "Disk", kEmptySlot);
  quenSetAccess(control, quenGetIndexFromTag(control, "Load"), QUEN_ACCESS_FULL);
  Clear(store, "ZI100Power");
  return quenCtlDefProc(control, event, length, text);
}
