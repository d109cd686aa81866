/*
 * Turns the start-up text into switch values and arguments without allocating: tokens are cut in
 * place and argList points into the record's own buffer. Text is set first, then parsed, and the
 * main procedure's name goes in front last. Parsing the same buffer again would stop after its
 * first token, so the text must be set anew.
 */
#include "app/command_line.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// White space as the C locale's isspace sees it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// 1 when the token begins with `prefix` (lower case) in any letter case.
bool StartsWithNoCase(const char* token, const char* prefix) {
  for (; *prefix != 0; ++token, ++prefix) {
    // A token shorter than the prefix fails here at its terminator, so nothing past it is read.
    if (Lower(*token) != *prefix) return false;
  }
  return true;
}

bool EqualsNoCase(const char* token, const char* text) {
  return StartsWithNoCase(token, text) && token[std::strlen(text)] == 0;
}

}  // namespace

void SetCommandLineText(CommandLine* line, const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  if (n > COMMAND_LINE_SIZE - 1) n = COMMAND_LINE_SIZE - 1;
  std::memcpy(line->buffer, text, n);
  line->buffer[n] = 0;
}

int32_t DecimalValue(const char* text) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  // Unsigned arithmetic wraps without undefined behaviour: "-1" becomes 0xFFFFFFFF, whose
  // complement is 0, and the return gives -0 - 1 = -1.
  if (negative) value = 0u - value;
  // Two's complement read of the 32 bits, without an implementation-defined conversion.
  return value <= 0x7FFFFFFFu ? static_cast<int32_t>(value) : -static_cast<int32_t>(~value) - 1;
}

void ParseCommandLine(CommandLine* line) {
  line->argumentCount = 0;
  // The buffer is always terminated within its size, whatever its text.
  line->buffer[COMMAND_LINE_SIZE - 1] = 0;
  char* p = line->buffer;
  for (;;) {
    while (IsSeparator(*p)) ++p;
    if (*p == 0) break;
    char* token = p;
    while (*p != 0 && !IsSeparator(*p)) ++p;
    // At the end of the text p stays on the terminator, which ends the outer loop.
    if (*p != 0) *p++ = 0;

    if (StartsWithNoCase(token, "/m:")) {
      line->monitorId = DecimalValue(token + 3);
    } else if (StartsWithNoCase(token, "/a:")) {
      line->applId = static_cast<uint16_t>(static_cast<uint32_t>(DecimalValue(token + 3)) & 0xFFFFu);
    } else if (EqualsNoCase(token, "/d")) {
      line->debugMode = true;
    } else if (line->argumentCount < COMMAND_LINE_MAX_ARGS) {
      line->argList[line->argumentCount++] = token;
    }
  }
  line->argList[line->argumentCount] = nullptr;
}

void PutMainProcedureFirst(CommandLine* line) {
  // Copies from the top down so no pointer is overwritten before it moves. With 25 arguments the
  // null pointer lands in slot 26, the last one.
  for (int32_t i = line->argumentCount; i > 0; --i) line->argList[i] = line->argList[i - 1];
  line->argList[0] = "=MainProcedure";
  line->argumentCount += 1;
  line->argList[line->argumentCount] = nullptr;
}
