// What the user sees and answers: every message box and every file dialog of the application goes
// through here, so that a test can answer them without a person and read back what was shown.
//
// Showing, and the seam (library tavrin_dialog, in the product): with no answerer installed the real
// platform dialogs are shown (MessageBoxA, GetOpenFileNameA, GetSaveFileNameA). The product never
// installs one and reads nothing from its environment; only test builds do.
//
// Scripting (library tavrin_dialog_answers, framework/dialog/answers/; test builds only, no target of
// the product links it): a test installs answers first: each message box or file dialog then takes the
// next scripted answer of its kind instead of showing anything, and is recorded in the log. A box
// shown with no answer left takes the default (IDOK for an OK box, the default button otherwise) and a
// file dialog with no answer left is cancelled, so a test that asked for too little never hangs.
//
// From outside the process (the same library): QuenAnswersFromEnvironment reads the script from the
// file the environment variable TAVRIN_ANSWERS names (one answer a line: "message N", "open PATH",
// "save PATH", "cancel"), and appends the log to the file TAVRIN_ANSWERS_LOG names. Only test
// programs that another test starts call it, at their start: those that compile in
// framework/dialog/answers/answers_from_environment.cpp (CMake: tavrin_answers_from_environment), and
// the test build of the executable, Tavrin-test.exe, among them. The shipped Tavrin.exe holds none of
// it and ignores both variables.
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

// ---- The seam ----
// What answers in place of the real dialogs, with the contracts of QuenMessageBox and of the file
// dialogs (`save` nonzero for the save dialog).
struct QuenAnswerer {
  int (*messageBox)(HWND owner, const char* text, const char* caption, UINT style);
  BOOL (*fileDialog)(OPENFILENAMEA* dialog, int save);
};
// Every later dialog goes to `answerer` (kept, not copied); null: the real dialogs again.
void QuenSetAnswerer(const QuenAnswerer* answerer);

// ---- Scripting (test builds only: tavrin_dialog_answers) ----
// Starts a script (and an empty log) and installs it as the answerer; further calls append answers
// in order.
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
  char folder[1024];   // file dialogs: the folder they start in (lpstrInitialDir); empty otherwise
  char filter[256];    // file dialogs: the filter's first name and pattern, as "name|pattern"
};
enum { QUEN_SHOWN_MESSAGE = 1, QUEN_SHOWN_OPEN = 2, QUEN_SHOWN_SAVE = 3 };
int QuenShownCount(void);
// Entry i (0 = the first shown since QuenAnswersBegin), or null.
const QuenShown* QuenShownAt(int i);

// The script of the file TAVRIN_ANSWERS names, when it names one that opens (otherwise the dialogs
// stay as they were), and from now on each entry of the log also appended to the file
// TAVRIN_ANSWERS_LOG names, if any: "KIND style=S answer=A caption=C text=T" (KIND: message, open or
// save), the text's line breaks kept.
void QuenAnswersFromEnvironment(void);
