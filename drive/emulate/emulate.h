// The synchronous emulation: Emulate serves the knitting machine on its caller's thread, without the
// panel's power switch and disk slot, with a drive state of its own, until the user presses Esc or
// closes the caller's window.
//
// Emulate(window, unused, unused, unused, store): `window` is the caller's window, whose messages it
// handles between blocks (PumpMessages); `store` is the panel store. It opens the line of the port
// that Port1 names ("Com" and the number; 9600 baud, traced), publishes it in hCom1, asks for a disk
// image file (open dialog, title 3023, starting from BPDFile), reads its first 84160 bytes, clears
// Idle, raises DTR then RTS, shows text 3020 in _Status and serves: before every read and after every
// received block it pumps the window's messages and leaves on Esc or the close command; each block
// is shown in _Status in words before it is served and a refusal in words after it, and after about
// two seconds without a block the waiting words, as the worker shows them (status_words.h); the
// status keeps the last of these between blocks. When it stops it shows text
// 3021 and, if the machine changed the image, offers the save dialog (title 3022) until the image is
// saved (the chosen path with ".bpd" unless it has it, written through a flushed temporary file, so a
// failed save never cuts a file) or the user cancels, which discards the changes. Then it stores
// Port1 in the registry value "Port1" of HKEY_CURRENT_USER\Software\Velmarsh\Tavrin\Settings.
// At the end, on every path: Idle := 1; an opened line gets DTR then RTS dropped, is closed and hCom1
// cleared; the image buffer (from the tracked heap) is released. It shows no message of its own.
//
// Results (and the store field Erc):
//   1           served and ended normally (Erc unchanged)
//   2           the open dialog was cancelled (Erc unchanged)
//   0           the image file could not be opened or 84160 bytes not read from it: Erc := the
//               system's error code (ERROR_HANDLE_EOF for a file that ended early)
//   -102..-109  the line could not be opened (OpenSerialPort's code, also in Erc); a trace that
//               cannot be written never keeps the line shut
//   -102        also when the panel's drive is on (powerOn or ZI100Power): both would use hCom1 and
//               _Status; nothing is opened and no dialog shown
//
// Caller's thread only (the one that owns `window`); starts no thread.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/store/varn.h"
#include "serial/line.h"

extern "C" int32_t __stdcall Emulate(HWND window, int32_t unused1, int32_t unused2, int32_t unused3, VarnStore store);

// Takes every waiting message of `window` (PeekMessageA, removing it), translates and dispatches it.
// False when one of them was a key-down of Esc (virtual key 0x1B) or a system command whose parameter
// is exactly the close command (0xF060); true otherwise. Those two are dispatched like every other.
bool PumpMessages(HWND window);

// For tests only: the functions that open and close the line (OpenSerialPort and CloseSerialPort
// unless set; null goes back to them).
typedef int32_t (*EmulateOpenLine)(int32_t portNumber, uint32_t baudRate, uint32_t flags, LineId* line);
typedef void (*EmulateCloseLine)(LineId line);
void EmulateUseLine(EmulateOpenLine open, EmulateCloseLine close);
