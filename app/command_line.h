// The start-up command line: the switches of the host launcher and the arguments for the main
// procedure. Portable.
//
// The record holds the text being parsed and the argument list that points into it, so the list stays
// valid while the record lives and its buffer is not rewritten. A process has one (the start-up's);
// tests make their own.
#pragma once
#include <cstdint>

enum {
  COMMAND_LINE_SIZE = 256,    // the text and its terminator
  COMMAND_LINE_MAX_ARGS = 25, // plain tokens kept; later ones are dropped
  ARG_LIST_SIZE = 27,         // "=MainProcedure", up to 25 tokens, the null pointer
};

struct CommandLine {
  char buffer[COMMAND_LINE_SIZE];
  const char* argList[ARG_LIST_SIZE];
  int32_t argumentCount;  // entries of argList before its null pointer
  int32_t monitorId;      // "/m:"; 0 without the host
  uint16_t applId;        // "/a:"; 0 without the host
  bool debugMode;         // "/d"
};

// Puts `text` into the record's buffer: at most COMMAND_LINE_SIZE - 1 characters, a longer text is
// cut there. Null is taken as the empty text. Leaves the other items as they are.
void SetCommandLineText(CommandLine* line, const char* text);

// Splits the buffer into tokens (separated by blanks, line feeds and tabs; carriage returns belong to
// the tokens) and takes each in order: "/m:N" sets monitorId and "/a:N" the low 16 bits of N into
// applId (the prefixes in any letter case; N as DecimalValue reads it); "/d" in any letter case sets
// debugMode; any other token becomes the next argument while fewer than 25 are held. Ends argList
// with a null pointer. The argument count starts again from 0; monitorId, applId and debugMode are
// only ever set, never cleared. The buffer's separators are overwritten with terminators.
void ParseCommandLine(CommandLine* line);

// Readies the list for the main procedure: the held arguments move one slot up, slot 0 becomes
// "=MainProcedure", the count grows by one and the null pointer follows the last argument.
// Call once after the last ParseCommandLine.
void PutMainProcedureFirst(CommandLine* line);

// The decimal value of a text as the C library's atoi reads it (leading white space, an optional sign,
// digits up to the first non-digit; 0 when there are none), for every text: where atoi's result is
// undefined because the number does not fit 32 bits, the value is taken modulo 2^32 (as a two's
// complement 32-bit number), so its low bits are always those of the number written.
int32_t DecimalValue(const char* text);
