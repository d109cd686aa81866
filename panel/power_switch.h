// The panel's power switch (Windows): switching the drive on opens the serial port named by Port1 and
// starts the drive's worker thread; switching it off stops the worker, remembers the port in the
// registry and closes the port. Also the panel window's close guard and the port selector's check.
//
// The callbacks are dialog framework callbacks (framework/dialog/quen.h), exported by the executable
// under their plain names; each passes every event it does not finish to quenCtlDefProc with the same
// four arguments and returns that result (QE_DONE where it stops early). Panel's thread only.
//
// Messages go through quenDoMessageFmtEx (app/messages.h), caption 3001, owner the dialog window
// unless said otherwise; the texts come from the language package.
//
// CB_On, at QE_ACTIVATE (pictures are the bitmap fields sw-top and sw-bottom):
//   - ZI100Power nonzero: QE_DONE at once, nothing else happens (the drive is already on).
//   - An old worker still running (a power-off gave up waiting for it, see CB_Off): waits for it up
//     to 5000 ms under the wait cursor; if it still runs, message 3008 (style 16) with ERROR_BUSY
//     and QE_DONE, nothing opened or started: two workers never serve the drive at once.
//   - A port left in hCom1 by a power-on whose worker could not be created (no worker runs) is
//     closed and hCom1 cleared first.
//   - Port1 empty (or blanks only: no port chosen, as with several cables and none remembered):
//     message 3034 (style 48), QE_DONE, nothing opened.
//   - The port number is PortNumberOf(Port1); the port is opened at 9600 baud with the trace on
//     (flags 1; a trace file that cannot be created does not stop the opening, see
//     serial/serial_port.h). A nonzero result: message 3007 (style 16) with that code, QE_DONE,
//     nothing changed.
//   - hCom1 := the port handle; the worker thread is created (DriveWorkerThread, argument the panel
//     store). Failure: message 3008 (style 16) with GetLastError(), QE_DONE; the port stays open with
//     its handle in hCom1 (the next CB_Off or CB_On closes it), the switch stays off.
//   - The new worker is given the next number (see the pulled cable below).
//   - _Status := text 3020; sw-top := "sw-top_on.bmp", sw-bottom := "sw-bot_on.bmp"; ZI100Power := 1;
//     the PC is kept from sleeping (SetThreadExecutionState, ES_CONTINUOUS | ES_SYSTEM_REQUIRED, on
//     the panel's thread); powerOn := 1, last, since the new worker waits for it.
//
// CB_Off, at QE_ACTIVATE:
//   - While the panel's drive holds an image (whatever the slot's picture shows): message 3009
//     (style 48), QE_DONE, nothing changed (no power-off with a disk in the slot).
//   - powerOn := 0; under the wait cursor, waits for the worker up to 5000 ms without dispatching
//     messages. Timed out, or no worker: message 3010 (style 48), and switching off goes on.
//   - _Status cleared; the thread handle closed and workerThread := null.
//   - When hCom1 holds a port: Port1 (16-byte buffer) is written to the registry value "Port1"
//     (REG_SZ) of HKEY_CURRENT_USER\Software\Velmarsh\Tavrin\Settings, failures ignored; the port is
//     closed, but after a time-out only once the old worker no longer uses it: its thread entry closes
//     the port itself when the worker ends; hCom1 cleared.
//   - The PC may sleep again (ES_CONTINUOUS); sw-top := "sw-top_off.bmp", sw-bottom :=
//     "sw-bot_off.bmp", Disk := "open.bmp"; the control
//     tagged "Load" made fully available; ZI100Power cleared. The switch always ends off.
//   - A device change that came while the drive was on starts the cable search now (see below).
//
// The pulled cable. A worker that returns DRIVE_WORKER_LINE_LOST (its line failed while powerOn was
// 1: the cable was pulled) has its thread entry post WM_PANEL_LINE_LOST (wParam: the worker's number)
// to the panel window; a panel window that is being rebuilt gets it when its CB_Cross runs. On it,
// when that worker is still the drive's and the drive is on (a late report of a worker switched off
// or replaced meanwhile does nothing), the panel switches the drive off on its own, as CB_Off does
// (the worker has ended; the port remembered and closed, hCom1, ZI100Power cleared, the pictures
// off), but the slot is left as it is: the disk stays in, changed or not, its recovery copy is
// brought up to date at once (PanelRecoveryFlush), Load keeps its state, and _Status := text 3037
// (the cable was unplugged, the disk stays in the slot, plug it in and switch on again). No message
// box. On then works again, on the same or another port.
//
// CB_Cross, at QE_INIT (then passed on): starts the panel's recovery copy (PanelRecoveryStart),
// and installs PanelWndProc on the dialog window, once per window, with the window property "Varn"
// set to the panel store handle.
//
// PanelWndProc, the panel dialog window's procedure:
//   - WM_CTLCOLORSTATIC: the previous procedure answers first (its brush and background mode stay);
//     then, when the label window (lParam) has a nonzero property "Color", that COLORREF becomes the
//     text colour of the device context (wParam). Returns the previous procedure's result.
//   - WM_CLOSE (the close box, Alt+F4, Esc and the menu's Exit all arrive as WM_CLOSE): while
//     ZI100Power of the store in "Varn" is nonzero, message 3016 (style 48, no owner) and 0: the panel
//     stays. Otherwise WM_CLOSE goes to the previous procedure with wParam IDCANCEL and lParam the
//     window of the dialog's control 2 (null when there is none).
//   - WM_QUERYENDSESSION: while the drive is on, message 3016 (style 48, no owner) and FALSE: the
//     panel refuses the end of the session. Otherwise the previous procedure answers.
//   - WM_ENDSESSION (ending) and WM_POWERBROADCAST with PBT_APMSUSPEND: the recovery copy of a
//     changed disk is brought up to date at once (panel/disk_recovery.h), then the previous
//     procedure answers. WM_PANEL_RECOVERY_OFFER and WM_PANEL_RECOVERY_FAILING: the recovery copy's
//     offer and its report (disk_recovery.h).
//   - WM_PANEL_LINE_LOST: the pulled cable (above).
//   - WM_DEVICECHANGE with DBT_DEVNODES_CHANGED, DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE (a
//     cable plugged in or pulled out): a timer of the window starts (again), and 1 s after the last
//     such notice the cable search runs again, RediscoverCablePorts (serial/discovery), so that the
//     list shows the cables that are there, the lone cable's port chosen; while the drive is on the
//     search waits until it is switched off (the cable is in use). Then the previous procedure
//     answers the notice.
//   - WM_NCDESTROY: the previous procedure is put back and "Varn" removed, then it handles the message.
//   - Everything else goes to the previous procedure unchanged.
//
// CB_Port, at QE_VALIDATE: default processing first; a result whose low byte is 11 is returned as it
// is. Otherwise the typed text (at most 63 characters) is read as a port name by ReadPortName,
// without regard to letter case and blanks, and rejected (low byte 11, the field shows the port it
// had) when:
//   - it is empty or blanks only (no message: the field keeps its port);
//   - it names no port: message 3035 (style 48) with the text typed (cut to 40 characters, "..."
//     behind);
//   - the port is not a row of the table control tagged "Ports": message 3036 (style 48) with the
//     port's name.
// A port of the list is taken as the list writes it: the field's text becomes that name ("COM3 "
// becomes "Com3") before the framework takes it into Port1.
// CB_Port and CB_Ports (the list's callback), at QE_QUERYSTATE: unavailable (21) while ZI100Power is
// nonzero, so that the port cannot change under a drive that is on; otherwise default processing.
//
// CB_TryAgain, the Try again button of the dialog "Cable not found", at QE_ACTIVATE: searches for the
// cable again (DiscoverCablePorts, under the wait cursor). Found: the dialog ends with
// MAIN_END_CABLE_FOUND (app/main_procedure.h), and the main procedure opens the panel. Not found:
// message 3038 (style 48), the dialog stays. QE_DONE either way.
//
// Threads. The worker thread runs DriveWorker (drive/service_loop.h) on the panel's drive and shares
// powerOn with the panel's thread. The port is used by the worker alone until the worker ends; it is
// closed by CB_Off after the worker ended, or by the worker's own thread entry when CB_Off gave up
// waiting first. At most one worker exists at a time.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/dialog/quen.h"
#include "framework/store/varn.h"
#include "serial/line.h"

extern "C" {
int32_t __stdcall CB_On(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_Off(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_Cross(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_Port(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_Ports(QuenCtl control, int32_t event, int32_t length, char* text);
int32_t __stdcall CB_TryAgain(QuenCtl control, int32_t event, int32_t length, char* text);
}

// Posted by a worker's thread entry to the panel window when the worker lost its line; wParam is
// the worker's number.
enum { WM_PANEL_LINE_LOST = WM_APP + 0x160 };

// Not exported; installed by CB_Cross.
LRESULT CALLBACK PanelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The worker thread of the panel's drive: its handle (null when there is none) and the identifier the
// system gave it. Written by CB_On and CB_Off on the panel's thread.
extern HANDLE workerThread;
extern DWORD workerThreadId;

// The worker thread's entry: runs the worker procedure (DriveWorker) with the panel store handle
// that `store` carries and returns its result. When the power-off stopped waiting for it, it closes
// the worker's port before it returns.
DWORD WINAPI DriveWorkerThread(LPVOID store);

// The port number that a port name gives: the decimal value of the text behind its first three
// characters, read like atol (leading white space and a sign allowed, digits up to the first
// non-digit, saturated to the 32-bit range); 0 for a null text, a text of three characters or fewer,
// or no digits.
int32_t PortNumberOf(const char* portName);

// Reads a typed port name without regard to letter case and blanks: "COM3", "com3", "Com3 ",
// " c o m 3" and "Com03" all name Com3. Writes the port's name as the port list writes it ("Com" and
// the number in decimal without leading zeros) into out and returns 1; returns 0 with out empty for
// a text that names no port: no "Com" at its start, no number behind it, anything but digits
// there, port 0, or a number above 999999999, or when out (size bytes) cannot hold the name.
int ReadPortName(const char* typed, char* out, int size);
// 1 for a null text or one of blanks only (no port chosen), else 0.
int PortNameIsBlank(const char* name);

// ---- Between the window procedure, the callbacks and the worker's thread entry (panel's thread) ----
// The panel window that pulled-cable reports go to (CB_Cross), and its end (WM_NCDESTROY).
void PowerReportsTo(HWND dialog);
void PowerReportsGone(HWND dialog);
// WM_PANEL_LINE_LOST: the pulled cable, as described above.
void PowerLineLost(VarnStore store, HWND dialog, WPARAM worker);
// WM_DEVICECHANGE: true when the notice starts the cable search timer.
bool PowerDeviceChange(HWND dialog, WPARAM change);
// WM_TIMER: true when it was the cable search's timer (and the search ran, or waits for Off).
bool PowerSearchTimer(HWND dialog, VarnStore store, WPARAM timer);
// After switching off: starts the search timer when a device change came while the drive was on.
void PowerSearchIfChanged(HWND dialog);

// ---- Seams for tests ----
// What CB_On opens the port with and creates the worker thread with, and the procedure the worker
// thread runs: OpenSerialPort, CreateThread and DriveWorker unless a test installed others. Set them
// on the panel's thread while no worker runs.
typedef int32_t (*PowerOpenPortFn)(int32_t portNumber, uint32_t baudRate, uint32_t flags, LineId* handleOut);
typedef HANDLE(WINAPI* PowerCreateThreadFn)(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                                            LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                            LPDWORD threadId);
typedef uint32_t (*PowerWorkerFn)(VarnStore store);
extern PowerOpenPortFn powerOpenPort;
extern PowerCreateThreadFn powerCreateThread;
extern PowerWorkerFn powerWorkerProcedure;
