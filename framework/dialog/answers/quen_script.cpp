// The scripted answers of the tests and the log of what was shown (contract in
// framework/dialog/quen_answers.h). Test builds only: no target of the product links this library.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/dialog/quen_answers.h"

namespace {

enum AnswerKind { kMessage, kFile, kCancel };
struct Answer {
  int kind;
  int button;
  char path[MAX_PATH];
};

const int kMaxAnswers = 64;
const int kMaxShown = 128;

// All zero is the state before any script: no initialiser runs, so a program that reads its script
// while its own statics are being initialised (answers_from_environment.cpp) finds it ready.
struct Script {
  bool active;
  Answer answers[kMaxAnswers];
  int count;
  int next;
  QuenShown shown[kMaxShown];
  int shownCount;
  char logPath[MAX_PATH];  // empty: no log file
};
Script script;

void Copy(char* dst, size_t size, const char* src) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

void LogToFile(const QuenShown& s) {
  if (script.logPath[0] == 0) return;
  FILE* f = std::fopen(script.logPath, "a");
  if (!f) return;
  const char* kind = s.kind == QUEN_SHOWN_MESSAGE ? "message" : s.kind == QUEN_SHOWN_OPEN ? "open" : "save";
  std::fprintf(f, "%s style=%u answer=%d caption=%s text=%s\n", kind, static_cast<unsigned>(s.style), s.answer,
               s.caption, s.text);
  std::fclose(f);
}

QuenShown* Record(int kind, HWND owner, UINT style, const char* caption, const char* text, int answer) {
  QuenShown s;
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
  s.owner = owner;
  s.style = style;
  Copy(s.caption, sizeof s.caption, caption);
  Copy(s.text, sizeof s.text, text);
  s.answer = answer;
  LogToFile(s);
  if (script.shownCount == kMaxShown) return nullptr;
  script.shown[script.shownCount] = s;
  return &script.shown[script.shownCount++];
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

int ScriptedMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  int answer = DefaultButton(style);
  if (script.next < script.count && script.answers[script.next].kind == kMessage) {
    answer = script.answers[script.next++].button;
  }
  Record(QUEN_SHOWN_MESSAGE, owner, style, caption, text, answer);
  return answer;
}

BOOL ScriptedFileDialog(OPENFILENAMEA* dialog, int save) {
  int kind = save ? QUEN_SHOWN_SAVE : QUEN_SHOWN_OPEN;
  const char* initial = dialog && dialog->lpstrFile ? dialog->lpstrFile : "";
  const char* title = dialog && dialog->lpstrTitle ? dialog->lpstrTitle : "";
  char initialCopy[1024];
  Copy(initialCopy, sizeof initialCopy, initial);
  BOOL chosen = FALSE;
  if (script.next < script.count) {
    const Answer& a = script.answers[script.next];
    // A message answer where a file dialog came: the script expected a box here, so the dialog is
    // cancelled and the answer kept for the box.
    if (a.kind != kMessage) {
      ++script.next;
      if (a.kind == kFile && dialog && dialog->lpstrFile && dialog->nMaxFile > 0) {
        Copy(dialog->lpstrFile, dialog->nMaxFile, a.path);
        chosen = TRUE;
      }
    }
  }
  QuenShown* shown =
      Record(kind, dialog ? dialog->hwndOwner : nullptr, dialog ? dialog->Flags : 0, title, initialCopy, chosen ? 1 : 0);
  if (shown && dialog) {
    Copy(shown->folder, sizeof shown->folder, dialog->lpstrInitialDir);
    if (dialog->lpstrFilter) {
      // The first pair: the name and, behind its terminator, the pattern.
      const char* name = dialog->lpstrFilter;
      char pair[sizeof shown->filter];
      std::snprintf(pair, sizeof pair, "%s|%s", name, name + std::strlen(name) + 1);
      Copy(shown->filter, sizeof shown->filter, pair);
    }
  }
  return chosen;
}

const QuenAnswerer kScriptAnswerer = {ScriptedMessageBox, ScriptedFileDialog};

void Push(int kind, int button, const char* path) {
  if (!script.active) QuenAnswersBegin();
  if (script.count == kMaxAnswers) return;
  Answer& a = script.answers[script.count++];
  a.kind = kind;
  a.button = button;
  Copy(a.path, sizeof a.path, path);
}

// The value of an environment variable that fits `size` bytes, or false.
bool Variable(const char* name, char* value, DWORD size) {
  DWORD n = GetEnvironmentVariableA(name, value, size);
  if (n == 0 || n >= size) {
    value[0] = 0;
    return false;
  }
  return true;
}

}  // namespace

void QuenAnswersBegin(void) {
  script.active = true;
  script.count = 0;
  script.next = 0;
  script.shownCount = 0;
  QuenSetAnswerer(&kScriptAnswerer);
}

void QuenAnswerMessage(int button) { Push(kMessage, button, ""); }
void QuenAnswerFile(const char* path) { Push(kFile, 0, path); }
void QuenAnswerCancel(void) { Push(kCancel, 0, ""); }

void QuenAnswersEnd(void) {
  script.active = false;
  QuenSetAnswerer(nullptr);
}

int QuenShownCount(void) { return script.shownCount; }
const QuenShown* QuenShownAt(int i) { return i >= 0 && i < script.shownCount ? &script.shown[i] : nullptr; }

void QuenAnswersFromEnvironment(void) {
  Variable("TAVRIN_ANSWERS_LOG", script.logPath, sizeof script.logPath);
  char name[MAX_PATH];
  if (!Variable("TAVRIN_ANSWERS", name, sizeof name)) return;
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
