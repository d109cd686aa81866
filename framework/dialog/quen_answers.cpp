// The one place where message boxes and file dialogs are shown (contract in quen_answers.h).
#include "framework/dialog/quen_answers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum AnswerKind { kMessage, kFile, kCancel };
struct Answer {
  int kind;
  int button;
  char path[MAX_PATH];
};

const int kMaxAnswers = 64;
const int kMaxShown = 128;

struct Script {
  bool active = false;
  bool fromFileTried = false;
  Answer answers[kMaxAnswers];
  int count = 0;
  int next = 0;
  QuenShown shown[kMaxShown];
  int shownCount = 0;
};
Script script;

void Copy(char* dst, size_t size, const char* src) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// The script of another process's test, from the file TAVRIN_ANSWERS names.
void ReadScriptFile() {
  if (script.fromFileTried) return;
  script.fromFileTried = true;
  if (script.active) return;
  char name[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TAVRIN_ANSWERS", name, sizeof name);
  if (n == 0 || n >= sizeof name) return;
  FILE* f = std::fopen(name, "r");
  if (!f) return;
  QuenAnswersBegin();
  char line[MAX_PATH + 16];
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (std::strncmp(line, "message ", 8) == 0) {
      QuenAnswerMessage(std::atoi(line + 8));
    } else if (std::strncmp(line, "open ", 5) == 0) {
      QuenAnswerFile(line + 5);
    } else if (std::strncmp(line, "save ", 5) == 0) {
      QuenAnswerFile(line + 5);
    } else if (std::strcmp(line, "cancel") == 0) {
      QuenAnswerCancel();
    }
  }
  std::fclose(f);
}

void LogToFile(const QuenShown& s) {
  char name[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TAVRIN_ANSWERS_LOG", name, sizeof name);
  if (n == 0 || n >= sizeof name) return;
  FILE* f = std::fopen(name, "a");
  if (!f) return;
  const char* kind = s.kind == QUEN_SHOWN_MESSAGE ? "message" : s.kind == QUEN_SHOWN_OPEN ? "open" : "save";
  std::fprintf(f, "%s style=%u answer=%d caption=%s text=%s\n", kind, static_cast<unsigned>(s.style), s.answer,
               s.caption, s.text);
  std::fclose(f);
}

void Record(int kind, HWND owner, UINT style, const char* caption, const char* text, int answer) {
  QuenShown s;
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
  s.owner = owner;
  s.style = style;
  Copy(s.caption, sizeof s.caption, caption);
  Copy(s.text, sizeof s.text, text);
  s.answer = answer;
  if (script.shownCount < kMaxShown) script.shown[script.shownCount++] = s;
  LogToFile(s);
}

// The button a box answers with when no scripted answer is left.
int DefaultButton(UINT style) {
  UINT buttons = style & MB_TYPEMASK;
  UINT def = style & MB_DEFMASK;
  switch (buttons) {
    case MB_YESNO: return def == MB_DEFBUTTON2 ? IDNO : IDYES;
    case MB_YESNOCANCEL: return def == MB_DEFBUTTON3 ? IDCANCEL : def == MB_DEFBUTTON2 ? IDNO : IDYES;
    case MB_OKCANCEL: return def == MB_DEFBUTTON2 ? IDCANCEL : IDOK;
    case MB_RETRYCANCEL: return def == MB_DEFBUTTON2 ? IDCANCEL : IDRETRY;
    default: return IDOK;
  }
}

BOOL FileDialog(OPENFILENAMEA* dialog, bool save) {
  ReadScriptFile();
  if (!script.active) {
    return save ? GetSaveFileNameA(dialog) : GetOpenFileNameA(dialog);
  }
  int kind = save ? QUEN_SHOWN_SAVE : QUEN_SHOWN_OPEN;
  const char* initial = dialog && dialog->lpstrFile ? dialog->lpstrFile : "";
  const char* title = dialog && dialog->lpstrTitle ? dialog->lpstrTitle : "";
  char initialCopy[1024];
  Copy(initialCopy, sizeof initialCopy, initial);
  BOOL chosen = FALSE;
  while (script.next < script.count) {
    const Answer& a = script.answers[script.next];
    if (a.kind == kMessage) break;  // the script expected a message box here: cancel the dialog
    ++script.next;
    if (a.kind == kFile && dialog && dialog->lpstrFile && dialog->nMaxFile > 0) {
      Copy(dialog->lpstrFile, dialog->nMaxFile, a.path);
      chosen = TRUE;
    }
    break;
  }
  Record(kind, dialog ? dialog->hwndOwner : nullptr, dialog ? dialog->Flags : 0, title, initialCopy, chosen ? 1 : 0);
  return chosen;
}

}  // namespace

int QuenMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  ReadScriptFile();
  if (!script.active) return MessageBoxA(owner, text, caption, style);
  int answer = DefaultButton(style);
  if (script.next < script.count && script.answers[script.next].kind == kMessage) {
    answer = script.answers[script.next++].button;
  }
  Record(QUEN_SHOWN_MESSAGE, owner, style, caption, text, answer);
  return answer;
}

BOOL QuenOpenFileDialog(OPENFILENAMEA* dialog) { return FileDialog(dialog, false); }
BOOL QuenSaveFileDialog(OPENFILENAMEA* dialog) { return FileDialog(dialog, true); }

void QuenAnswersBegin(void) {
  script.active = true;
  script.count = 0;
  script.next = 0;
  script.shownCount = 0;
}

static void Push(int kind, int button, const char* path) {
  if (!script.active) QuenAnswersBegin();
  if (script.count == kMaxAnswers) return;
  Answer& a = script.answers[script.count++];
  a.kind = kind;
  a.button = button;
  Copy(a.path, sizeof a.path, path);
}

void QuenAnswerMessage(int button) { Push(kMessage, button, ""); }
void QuenAnswerFile(const char* path) { Push(kFile, 0, path); }
void QuenAnswerCancel(void) { Push(kCancel, 0, ""); }
void QuenAnswersEnd(void) { script.active = false; }

int QuenShownCount(void) { return script.shownCount; }
const QuenShown* QuenShownAt(int i) { return i >= 0 && i < script.shownCount ? &script.shown[i] : nullptr; }
