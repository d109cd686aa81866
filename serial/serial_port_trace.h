// The process-wide trace of the serial port set-up ("DuzEvi.txt" on Windows, the --trace file of
// tavrin-drive). One buffered stream, opened in binary mode (lines end with LF alone) by the first
// traced opening, kept open for the rest of the process and flushed and closed at process end.
// Openings do not overlap, so the stream is used without a lock.
#pragma once

// True when the stream is open or could be opened for binary writing at path (which empties an
// existing file); false when it is not open and cannot be created.
bool SerialTraceOpen(const char* path);
bool SerialTraceIsOpen();
// The file the open stream writes to; "" while none is open.
const char* SerialTracePath();
// Writes one formatted piece to the open stream; nothing when it is not open.
void SerialTracePrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Pushes what was written so far to the file, so that an opening's lines survive a later crash.
void SerialTraceFlush();
// Flushes and closes the stream; the next traced opening creates the file afresh.
void SerialTraceClose();
