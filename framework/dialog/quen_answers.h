// What the user sees and answers: every message box and every file dialog of the application goes
// through here, so that a test can answer them without a person and read back what was shown.
//
// Without a script the real platform dialogs are shown (MessageBoxA, GetOpenFileNameA,
// GetSaveFileNameA). A test installs answers first: each message box or file dialog then takes the
// next scripted answer of its kind instead of showing anything, and is recorded in the log. A box
// shown with no answer left takes the default (IDOK for an OK box, the default button otherwise) and
// a file dialog with no answer left is cancelled, so a test that asked for too little never hangs.
//
// Also from outside the process: when the environment variable TAVRIN_ANSWERS names a file, the
// script is read from it at the first dialog (one answer a line: "message N", "open PATH",
// "save PATH", "cancel"), and the log is appended to the file named by TAVRIN_ANSWERS_LOG.
//
// Panel's thread only.
#pragma once
#include <windows.h>
#include <commdlg.h>

// ---- Showing ----
int QuenMessageBox(HWND owner, const char* text, const char* caption, UINT style);
// Like GetOpenFileNameA / GetSaveFileNameA: TRUE with the chosen path in dialog->lpstrFile (cut to
// nMaxFile - 1 characters), FALSE when cancelled.
BOOL QuenOpenFileDialog(OPENFILENAMEA* dialog);
BOOL QuenSaveFileDialog(OPENFILENAMEA* dialog);

// ---- Scripting (tests) ----
// Starts a script (and an empty log); further calls append answers in order.
void QuenAnswersBegin(void);
void QuenAnswerMessage(int button);
void QuenAnswerFile(const char* path);  // the next file dialog of either kind chooses this path
void QuenAnswerCancel(void);            // the next file dialog is cancelled
// Back to the real dialogs; the log stays readable.
void QuenAnswersEnd(void);

struct QuenShown {
  int kind;            // QUEN_SHOWN_MESSAGE, QUEN_SHOWN_OPEN or QUEN_SHOWN_SAVE
  HWND owner;
  UINT style;          // message boxes: the style; file dialogs: the Flags
  char caption[256];   // message caption, or the file dialog's title
  char text[1024];     // message text, or the file dialog's initial file name
  int answer;          // button, or 1 chosen / 0 cancelled
};
enum { QUEN_SHOWN_MESSAGE = 1, QUEN_SHOWN_OPEN = 2, QUEN_SHOWN_SAVE = 3 };
int QuenShownCount(void);
// Entry i (0 = the first shown since QuenAnswersBegin), or null.
const QuenShown* QuenShownAt(int i);
