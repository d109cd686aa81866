// The one place where message boxes and file dialogs are shown (contract in quen_answers.h). The
// product shows the real dialogs; the scripted answers are in test builds only (answers/).
#include "framework/dialog/quen_answers.h"

namespace {

// Set only by a test build; constant-initialised, so it is null before any code of the program runs.
const QuenAnswerer* answerer = nullptr;

}  // namespace

void QuenSetAnswerer(const QuenAnswerer* a) { answerer = a; }

int QuenMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  if (answerer && answerer->messageBox) return answerer->messageBox(owner, text, caption, style);
  return MessageBoxA(owner, text, caption, style);
}

BOOL QuenOpenFileDialog(OPENFILENAMEA* dialog) {
  if (answerer && answerer->fileDialog) return answerer->fileDialog(dialog, 0);
  return GetOpenFileNameA(dialog);
}

BOOL QuenSaveFileDialog(OPENFILENAMEA* dialog) {
  if (answerer && answerer->fileDialog) return answerer->fileDialog(dialog, 1);
  return GetSaveFileNameA(dialog);
}
