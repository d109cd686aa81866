// The trace stream of the serial port set-up (see serial_port_trace.h).
#include "serial/serial_port_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
FILE* stream = nullptr;
char streamPath[1024];  // the open stream's file
bool closeAtExitRegistered = false;

void CloseAtExit() { SerialTraceClose(); }
}  // namespace

bool SerialTraceOpen(const char* path) {
  // A trace already open stays in force and the new path is ignored; switching files needs
  // SerialTraceClose first.
  if (stream) return true;
  if (!path || !*path) return false;
  // Mode "wb" empties an earlier file and keeps "\n" untranslated on Windows.
  stream = std::fopen(path, "wb");
  if (!stream) return false;
  std::snprintf(streamPath, sizeof streamPath, "%s", path);
  if (!closeAtExitRegistered) {
    closeAtExitRegistered = true;
    std::atexit(CloseAtExit);
  }
  return true;
}

bool SerialTraceIsOpen() { return stream != nullptr; }

// streamPath keeps its old text after a close, so the stream decides.
const char* SerialTracePath() { return stream ? streamPath : ""; }

void SerialTracePrintf(const char* format, ...) {
  if (!stream) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

void SerialTraceFlush() {
  if (stream) std::fflush(stream);
}

void SerialTraceClose() {
  if (!stream) return;
  std::fclose(stream);
  // Without this the exit handler would close the stream a second time, and a later open would
  // return early.
  stream = nullptr;
}
