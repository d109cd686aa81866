// Opening and configuring the serial port for the drive: 9600 baud from every caller, 8 data bits,
// no parity, one stop bit, no handshake, DTR and RTS under program control (low until a service loop
// raises them), reads that never wait; with flags bit 0 a trace of every opening in "DuzEvi.txt".
//
// Results: 0 with the handle stored through handleOut; otherwise a negative code, -101 (trace file
// could not be created) to -109 (modem status query failed), and handleOut is untouched. When a step
// after the device was opened fails, the device is closed before the code is returned.
#pragma once
#include <cstdint>

#include "serial/line.h"

enum { SERIAL_FLAG_TRACE = 1 };

// Windows: opens "\\.\COM<portNumber>"; the trace file lies beside the executable.
int32_t OpenSerialPort(int32_t portNumber, uint32_t baudRate, uint32_t flags, LineId* handleOut);

// POSIX: the same steps on a tty device named by its path; the trace goes to the file set by
// SetSerialTracePath (tavrin-drive's --trace FILE).
int32_t OpenSerialDevice(const char* devicePath, uint32_t baudRate, uint32_t flags, LineId* handleOut);
void SetSerialTracePath(const char* path);

// Closes a line opened by either function.
void CloseSerialPort(LineId line);
