/*
 * Decides whether a message text, which may come from a language package, can be used as a format
 * for the arguments its caller passes. quenDoMessageFmtEx gives the result of MessageArgumentsOf
 * to FormatFitsArguments together with the text, and shows the text unfilled when the answer is 0.
 * BuiltinText stands in while no package is loaded. Nothing here keeps state.
 */
#include <cstring>

#include "app/messages.h"

// Must agree with what callers pass after the text id. An id not listed counts as taking no
// arguments, so a text of it with a conversion is shown unfilled.
MessageArguments MessageArgumentsOf(int32_t id) {
  switch (id) {
    case MSG_NEW_DISK_WRITE:
    case MSG_NEW_DISK_CREATE:
    case MSG_NOT_DISK_IMAGE:
    case MSG_READ_FAILED:
    case MSG_OPEN_FAILED:
    case MSG_SAVE_FAILED:
    case MSG_REPLACE_WITH_BLANK:
    case MSG_REPLACE_WITH_DISK:
    case MSG_ABOUT:
    case MSG_RECOVER_KEPT:
    case MSG_RECOVER_UNREADABLE:
    case MSG_RECOVER_FAILING:
    case MSG_NOT_A_PORT:
    case MSG_PORT_NO_CABLE:
    case MSG_STATUS_SAVED:
    case MSG_NEW_DISK_NOT_IN:
    case MSG_RECENT_GONE:
      return MESSAGE_ARGUMENTS_PATH;
    case MSG_RECOVER_QUESTION:
    case MSG_SAVE_NOT_THERE:
      return MESSAGE_ARGUMENTS_TWO_TEXTS;
    case MSG_PORT_OPEN:
    case MSG_WORKER_START:
      return MESSAGE_ARGUMENTS_NUMBER;
    case MSG_STATUS_READING_SECTOR:
    case MSG_STATUS_WRITING_SECTOR:
    case MSG_STATUS_READING_ID:
    case MSG_STATUS_WRITING_ID:
    case MSG_STATUS_NO_SUCH_SECTOR:
      return MESSAGE_ARGUMENTS_NUMBER_AND_TEXT;
    case MSG_STATUS_SEARCHING:
    case MSG_STATUS_FORMATTING:
    case MSG_STATUS_ASKING:
    case MSG_STATUS_ACKNOWLEDGING:
    case MSG_STATUS_CHANGING_SPEED:
    case MSG_STATUS_SKIPPING_LINE:
    case MSG_STATUS_NO_DISK:
    case MSG_STATUS_NOT_FORMATTED:
    case MSG_STATUS_NOT_A_SECTOR:
    case MSG_STATUS_SECTOR_NOT_FOUND:
    case MSG_STATUS_NOT_UNDERSTOOD:
    case MSG_STATUS_BROKEN_OFF:
      return MESSAGE_ARGUMENTS_TEXT;
    default:
      return MESSAGE_ARGUMENTS_NONE;
  }
}

int MessageIdKnown(int32_t id) {
  return (id >= MSG_CAPTION && id <= MSG_CABLE_STILL_MISSING) ||
         (id >= MSG_STATUS_FIRST_WORDS && id <= MSG_RECENT_GONE) ||
         (id >= MSG_MENU_FIRST && id <= MSG_MENU_LAST);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one conversion after its "%". Returns the conversion letter, '%' for "%%", or 0 for one that
// is never allowed here. *p moves past it.
char ReadConversion(const char** p) {
  const char* s = *p;
  if (*s == '%') {
    *p = s + 1;
    return '%';
  }
  while (*s != 0 && std::strchr("-+ #0", *s) != nullptr) ++s;
  while (IsDigit(*s)) ++s;
  // A "*" is not skipped here or in the width, so it ends up as the letter and is refused: it
  // would consume an argument that nobody counted.
  if (*s == '.') {
    ++s;
    while (IsDigit(*s)) ++s;
  }
  bool shortModifier = false;
  if (*s == 'h') {
    shortModifier = true;
    ++s;
  }
  char letter = *s;
  // Must precede strchr, which also finds the terminator and would take a cut-off "%5" for a
  // number.
  if (letter == 0) return 0;
  *p = s + 1;
  // "%hd" passes because a short is promoted to int in a variable argument list; "%ld" fails, its
  // "l" being no accepted letter.
  if (letter == 's') return shortModifier ? 0 : 's';
  if (std::strchr("diuxXo", letter) != nullptr) return 'd';
  return 0;
}

}  // namespace

// Arguments are fetched in the order of the conversions, so order counts as well as number: "%d:
// %s" fits a number and a text, while "%s: %d" would read the number as a pointer and gives 0.
int FormatFitsArguments(const char* text, MessageArguments arguments) {
  if (text == nullptr) return 0;
  int strings = 0, numbers = 0;
  bool numberFirst = false;  // the first conversion converts a number
  for (const char* p = text; *p != 0;) {
    if (*p++ != '%') continue;
    switch (ReadConversion(&p)) {
      case '%':
        break;
      case 's':
        ++strings;
        break;
      case 'd':
        if (strings == 0 && numbers == 0) numberFirst = true;
        ++numbers;
        break;
      default:
        return 0;
    }
  }
  switch (arguments) {
    case MESSAGE_ARGUMENTS_NONE:
      return strings == 0 && numbers == 0;
    case MESSAGE_ARGUMENTS_PATH:
      return strings == 1 && numbers == 0;
    case MESSAGE_ARGUMENTS_NUMBER:
      return strings == 0 && numbers == 1;
    case MESSAGE_ARGUMENTS_TWO_TEXTS:
      return strings == 2 && numbers == 0;
    case MESSAGE_ARGUMENTS_NUMBER_AND_TEXT:
      return strings == 1 && numbers == 1 && numberFirst;
  }
  return 0;
}

// For other ids the null makes MessageText leave an empty text.
const char* BuiltinText(int32_t id) {
  switch (id) {
    case MSG_CAPTION:
      return "Tavrin";
    case MSG_NO_PACKAGE:
      return "Tavrin cannot start: no language package could be loaded.\n"
             "Please reinstall Tavrin, so that TavrinEn.dll is in its folder again.";
    default:
      return nullptr;
  }
}
