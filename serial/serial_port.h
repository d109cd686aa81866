// Opening and configuring the serial port for the drive: 9600 baud from every caller, 8 data bits,
// no parity, one stop bit, no handshake, DTR and RTS under program control (low until a service loop
// raises them), reads that never wait; with flags bit 0 a trace of every opening in "DuzEvi.txt".
//
// Results: 0 with the handle stored through handleOut; otherwise a negative code, -102 (the device
// could not be opened) to -109 (modem status query failed), and handleOut is untouched; -101 (trace
// file could not be created) only from OpenSerialDevice (below). When a step after the device was
// opened fails, the device is closed before the code is returned. The trace stream is flushed at the
// end of every opening, so that its lines survive a later crash.
#pragma once
#include <cstdint>

#include "serial/line.h"

enum { SERIAL_FLAG_TRACE = 1 };

// Windows: opens "\\.\COM<portNumber>". The trace file "DuzEvi.txt" lies beside the executable; where
// that folder may not be written, in the user's own folder %LOCALAPPDATA%\Tavrin (made if need be).
// When neither can be created, the opening goes on without a trace and gives the same results as an
// untraced one: the trace is a diagnostic and never keeps the port shut (SerialTracePath tells
// where the trace is, empty when there is none).
int32_t OpenSerialPort(int32_t portNumber, uint32_t baudRate, uint32_t flags, LineId* handleOut);

// POSIX: the same steps, codes and trace lines on a tty device named by its path, which stands in the
// trace lines where Windows writes the port number ("port:      /dev/ttyUSB0", "Could not open port
// /dev/ttyUSB0, error: 00000002", "port /dev/ttyUSB0 OK"); the error codes are errno values. The
// device is held exclusively (flock and TIOCEXCL) until CloseSerialPort. A rate outside the standard
// Bxxx table, 0 included, fails with -108. A pseudo-terminal has no modem lines: its modem status
// reads 0 and the opening succeeds. The line is a file descriptor in non-blocking raw mode.
int32_t OpenSerialDevice(const char* devicePath, uint32_t baudRate, uint32_t flags, LineId* handleOut);
// The trace file of OpenSerialDevice (tavrin-drive's --trace FILE). Without one, flags bit 0 writes
// no trace. Changing it closes a trace already open, and the next traced opening creates the new file
// afresh; null or "" sets none.
void SetSerialTracePath(const char* path);

// Closes a line opened by either function.
void CloseSerialPort(LineId line);
