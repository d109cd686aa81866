// The status line in words: what the machine is doing, in the language in use, with the command as
// it came after the words, so that the echo stays: "Writing sector 12 (W12)", "Formatting the disk
// (F5)"; a refused command in words too ("No disk in the drive (R5)"); "Waiting for the knitting
// machine" after about two seconds without a command. A block that is no known command is shown as
// it came (ShowReceivedBlock), as is any block whose words cannot be made.
//
// The texts are those of LoadText (drive/texts.h: the language package, or the built-in English),
// ids 3042 to 3059, filled printf-style with the arguments app/messages.h gives each id; a text that
// is missing or whose conversions do not fit those arguments (FormatFitsArguments) is not used and
// the echo is shown instead. The command inside the words is the block up to its first CR or zero
// byte, at most 7 characters (Q115200, the longest of the machine's commands): a longer one shows its
// first 4 and "...".
//
// The words of a command are made when its block has come, before it is served: one text looked up
// and filled, no more than the echo took before. A refusal is known only once the command was
// served, and its words are made after the answer went out, so they never delay an answer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "drive/disk_image.h"
#include "drive/protocol.h"
#include "drive/texts.h"
#include "framework/store/varn.h"

// The most characters of the command that the words carry, and the size of the words.
constexpr size_t kStatusEchoChars = 7;
constexpr size_t kStatusWordsSize = 256;
// Quiet for about two seconds: two reads of a second found nothing (a little less, for the clock's
// granularity on a real line).
constexpr uint64_t kStatusWaitingAfterMs = 1900;

// Where the texts come from: LoadText, or for a test a package of its choice.
typedef int (*StatusTextSource)(uint32_t id, char* buffer, int size);

// The command as the words show it: `block` (length bytes) up to its first CR or zero byte; longer
// than kStatusEchoChars, its first 4 characters and "...". Always terminated.
void StatusEcho(const uint8_t* block, uint32_t length, char out[kStatusEchoChars + 1]);

// The words for a block that has come, before it is served: 1 with `out` (size bytes, cut to fit)
// holding them; 0 when there are none: the block is no known command, its sector number does not
// parse (the refusal's words follow), or the text is missing or does not fit its arguments.
// Commands: A, B, C, D, F, G, M, Q, R, S, W, X, Z (the letters of DispatchCommand).
int CommandWords(const uint8_t* block, uint32_t length, char* out, size_t size,
                 StatusTextSource source = LoadText);

// The words for how a served command ended, from `refusal` (DriveState::refusal after
// DispatchCommand) and the command's result: 1 with `out` filled for a refusal, or for a command with
// a data phase (A, B, C, R, S, W, X) that failed without one (its data did not come whole); 0 when
// the command's own words stand (it was not refused and did not fail), the block is no known command,
// the refusal is none of the protocol's, or the text is missing or unfit.
int AnswerWords(const uint8_t* block, uint32_t length, const char* refusal, int result, char* out, size_t size,
                StatusTextSource source = LoadText);

// The status line of one serving loop (the worker's, or Emulate's), used on that loop's thread only.
struct StatusLine {
  VarnStore store;
  uint64_t lastMs;  // the line's clock when serving began or the last command was shown or served
  bool waiting;     // the waiting words are shown
};

// Serving begins now (the line's clock, LineNowMs).
void StatusLineBegin(StatusLine* status, VarnStore store);
// Step R in words: terminates the block (as ShowReceivedBlock) and writes its words to _Status, or
// the echo when it has none.
void StatusLineBlock(StatusLine* status, ReceiveBuffer* block);
// After DispatchCommand served `block` on `state` with `result`: the refusal's words replace the
// command's, when there are any (AnswerWords). Call before the rest of a Z is taken.
void StatusLineServed(StatusLine* status, const ReceiveBuffer* block, const DriveState* state, int result);
// A read brought nothing: once kStatusWaitingAfterMs passed since the last command (or since
// serving began), the waiting words (3042) are written once, until the next block.
void StatusLineQuiet(StatusLine* status);
