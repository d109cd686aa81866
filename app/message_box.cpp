// The application's message function: texts from the language package, filled only when their
// conversions fit the message's arguments.
#include <cstdarg>
#include <cstring>

#include "app/language_package.h"
#include "app/messages.h"
#include "framework/dialog/quen.h"

namespace {

enum { MESSAGE_TEXT_SIZE = 256 };

// The package's string, or the executable's own text while no package is loaded.
void MessageText(int32_t id, char buffer[MESSAGE_TEXT_SIZE]) {
  if (LanguageText(static_cast<uint32_t>(id), buffer, MESSAGE_TEXT_SIZE) >= 0) return;
  const char* builtin = BuiltinText(id);
  buffer[0] = 0;
  if (builtin == nullptr) return;
  size_t n = std::strlen(builtin);
  if (n > MESSAGE_TEXT_SIZE - 1) n = MESSAGE_TEXT_SIZE - 1;
  std::memcpy(buffer, builtin, n);
  buffer[n] = 0;
}

}  // namespace

extern "C" int __cdecl quenDoMessageFmtEx(HWND owner, UINT style, int32_t captionId, int32_t textId, ...) {
  char caption[MESSAGE_TEXT_SIZE];
  char text[MESSAGE_TEXT_SIZE];
  MessageText(captionId, caption);
  MessageText(textId, text);
  if (!FormatFitsArguments(text, MessageArgumentsOf(textId))) return quenDoMessage(owner, style, caption, text);
  va_list arguments;
  va_start(arguments, textId);
  int button = quenDoMessageVFmt(owner, style, caption, text, arguments);
  va_end(arguments);
  return button;
}
