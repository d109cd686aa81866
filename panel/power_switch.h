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
//   - The port number is PortNumberOf(Port1); the port is opened at 9600 baud with the trace on
//     (flags 1). A nonzero result: message 3007 (style 16) with that code, QE_DONE, nothing changed.
//   - hCom1 := the port handle; the worker thread is created (DriveWorkerThread, argument the panel
//     store). Failure: message 3008 (style 16) with GetLastError(), QE_DONE; the port stays open with
//     its handle in hCom1 (the next CB_Off or CB_On closes it), the switch stays off.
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
//   - WM_NCDESTROY: the previous procedure is put back and "Varn" removed, then it handles the message.
//   - Everything else goes to the previous procedure unchanged.
//
// CB_Port, at QE_VALIDATE: default processing first; a result whose low byte is 11 is returned as it
// is. Otherwise the typed text, cut to 7 characters, is looked up in the table control tagged
// "Ports"; when it is not a row there the result is returned with its low byte replaced by 11.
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
}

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
