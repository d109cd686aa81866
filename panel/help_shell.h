// The shell's open verb for the panel's help files, in one place, so that a test can see what the
// shell was asked without a help viewer starting.
//
// Normally HelpShellExecute hands the request to ShellExecuteA. While a recording runs
// (HelpShellRecordBegin ... HelpShellRecordEnd) it is only recorded, and nothing is opened.
// Panel's thread only.
#pragma once
#include <windows.h>

// Asks the shell to perform `verb` on `file` (parameters and directory may be null). The shell's
// answer is not reported: a help viewer that cannot start is nobody's error to show.
void HelpShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                      const char* directory, int show);

// ---- Recording (tests) ----
struct HelpShellCall {
  HWND owner;
  char verb[16];
  char file[MAX_PATH];
  bool hasParameters;  // false when the parameters were null
  char parameters[MAX_PATH];
  bool hasDirectory;   // false when the directory was null
  char directory[MAX_PATH];
  int show;
};
// Starts a recording with no calls in it (a second begin starts afresh). At most 16 calls are
// kept; later ones are counted but not kept.
void HelpShellRecordBegin(void);
// Back to the shell; what was recorded stays readable.
void HelpShellRecordEnd(void);
// Calls made since HelpShellRecordBegin.
int HelpShellRecordedCount(void);
// Call i (0 = the first), or null when it was not kept.
const HelpShellCall* HelpShellRecordedAt(int i);
