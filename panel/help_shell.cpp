// The shell's open verb, or its recording.
#include "panel/help_shell.h"

#include <shellapi.h>

#include <cstring>

namespace {

// Requests go to ShellExecuteA or, while recording is set, into a fixed array; the count runs on
// past its end, so reads check an index against both limits.
enum { KEPT_CALLS = 16 };

bool recording = false;
int recordedCount = 0;
HelpShellCall recorded[KEPT_CALLS];

// Copies text into a fixed field, cut to fit and always terminated; false for null.
bool CopyField(char* field, size_t size, const char* text) {
  field[0] = 0;
  if (!text) return false;
  size_t n = std::strlen(text);
  // Leaves room for the terminator: a 20-character verb in the 16-byte field keeps 15.
  if (n >= size) n = size - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
  return true;
}

}  // namespace

void HelpShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                      const char* directory, int show) {
  if (!recording) {
    ShellExecuteA(owner, verb, file, parameters, directory, show);
    return;
  }
  if (recordedCount < KEPT_CALLS) {
    HelpShellCall& c = recorded[recordedCount];
    c.owner = owner;
    CopyField(c.verb, sizeof c.verb, verb);
    CopyField(c.file, sizeof c.file, file);
    // The flag tells null from an empty string, since both leave the field empty.
    c.hasParameters = CopyField(c.parameters, sizeof c.parameters, parameters);
    c.hasDirectory = CopyField(c.directory, sizeof c.directory, directory);
    c.show = show;
  }
  // Outside the test, so after 20 calls the count is 20 while index 16 gives null.
  ++recordedCount;
}

void HelpShellRecordBegin(void) {
  recording = true;
  recordedCount = 0;
}

void HelpShellRecordEnd(void) { recording = false; }

int HelpShellRecordedCount(void) { return recordedCount; }

const HelpShellCall* HelpShellRecordedAt(int i) {
  if (i < 0 || i >= recordedCount || i >= KEPT_CALLS) return nullptr;
  return &recorded[i];
}
