// The status line in words (contract in status_words.h).
#include "drive/status_words.h"

#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "drive/service_loop.h"
#include "serial/line.h"

namespace {

constexpr int kTextSize = 64;  // a status text: at most 63 characters
constexpr uint8_t kCR = 0x0D;

// What each command letter is doing, and whether its words carry the sector number.
struct CommandText {
  uint8_t letter;
  uint32_t id;
  // When set, CommandWords needs a sector number that parses; without one the block gets no words.
  bool sector;
  bool dataPhase;
};
// S has a data phase but no sector: its ID arrives as data after the first answer, so only
// dataPhase is set.
const CommandText kCommands[] = {
    {'A', TEXT_READING_ID, true, true},      {'B', TEXT_WRITING_ID, true, true},
    {'C', TEXT_WRITING_ID, true, true},      {'D', TEXT_ASKING, false, false},
    {'F', TEXT_FORMATTING, false, false},    {'G', TEXT_FORMATTING, false, false},
    {'M', TEXT_ACKNOWLEDGING, false, false}, {'Q', TEXT_CHANGING_SPEED, false, false},
    {'R', TEXT_READING_SECTOR, true, true},  {'S', TEXT_SEARCHING, false, true},
    {'W', TEXT_WRITING_SECTOR, true, true},  {'X', TEXT_WRITING_SECTOR, true, true},
    {'Z', TEXT_SKIPPING_LINE, false, false},
};

// Every refusal of the protocol, and what it says.
struct RefusalText {
  // Compared whole with DriveState::refusal, so an entry must match all eight characters.
  const char* answer;
  uint32_t id;
};
const RefusalText kRefusals[] = {
    {"21FF0400", TEXT_NOT_A_SECTOR},     {"13FF0400", TEXT_NO_SUCH_SECTOR},   {"D1FF0000", TEXT_NO_DISK},
    {"D1000000", TEXT_NO_DISK},          {"D8FF0000", TEXT_NO_DISK},          {"A0FF0000", TEXT_NOT_FORMATTED},
    {"A5FF0000", TEXT_NOT_FORMATTED},    {"D9FF0000", TEXT_NOT_FORMATTED},    {"3CFF0400", TEXT_SECTOR_NOT_FOUND},
    {"33000000", TEXT_NOT_UNDERSTOOD},   {"37000000", TEXT_NOT_UNDERSTOOD},   {"38000000", TEXT_NOT_UNDERSTOOD},
    {"3D000000", TEXT_NOT_UNDERSTOOD},   {"C1000000", TEXT_NOT_UNDERSTOOD},
};

// Only the first byte decides. "D5" therefore gets the words of D first, and its refusal 38000000
// then replaces them through AnswerWords.
const CommandText* CommandOf(const uint8_t* block, uint32_t length) {
  if (length == 0) return nullptr;
  for (const CommandText& c : kCommands)
    if (c.letter == block[0]) return &c;
  return nullptr;
}

// Text `id` filled with the command (and the sector where the text takes a number); 0 when the text
// is missing or its conversions are not those its id is filled with.
int Fill(uint32_t id, int sector, const uint8_t* block, uint32_t length, char* out, size_t size,
         StatusTextSource source) {
  if (out == nullptr || size == 0) return 0;
  out[0] = 0;
  char text[kTextSize];
  if (source(id, text, sizeof text) <= 0) return 0;
  MessageArguments arguments = MessageArgumentsOf(static_cast<int32_t>(id));
  // The loaded text becomes the format string of snprintf, where a conversion without a matching
  // argument is undefined behaviour, so this check has to come before the calls below.
  if (!FormatFitsArguments(text, arguments)) return 0;
  char echo[kStatusEchoChars + 1];
  StatusEcho(block, length, echo);
  // Stays -1 for an argument kind that neither branch handles, which then ends as "no words"
  // below.
  int n = -1;
  if (arguments == MESSAGE_ARGUMENTS_NUMBER_AND_TEXT) {
    n = std::snprintf(out, size, text, sector, echo);
  } else if (arguments == MESSAGE_ARGUMENTS_TEXT) {
    n = std::snprintf(out, size, text, echo);
  }
  // snprintf returns the full length even when it had to cut, so cut words still count as success
  // and only a negative result fails.
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

// Returns -1 for a number that does not parse, because 0 is a real sector: "R" with its CR gives
// 0, "R1A" gives 1 * 10 + 10 = 20.
int SectorOf(const uint8_t* block, uint32_t length) {
  uint8_t sector = 0;
  return ParseSectorNumber(block, length, &sector) ? sector : -1;
}

void Show(StatusLine* status, const char* text) { varnSetString(status->store, "_Status", text); }

}  // namespace

void StatusEcho(const uint8_t* block, uint32_t length, char out[kStatusEchoChars + 1]) {
  size_t n = 0;
  while (n < length && block[n] != 0 && block[n] != kCR) ++n;
  // "Q115200" has exactly 7 characters and stays whole; "R1234567" has 8 and becomes "R123...",
  // again 7, so the terminator always fits in out[7].
  if (n > kStatusEchoChars) {
    std::memcpy(out, block, kStatusEchoChars - 3);
    std::memcpy(out + kStatusEchoChars - 3, "...", 3);
    n = kStatusEchoChars;
  } else {
    std::memcpy(out, block, n);
  }
  out[n] = 0;
}

int CommandWords(const uint8_t* block, uint32_t length, char* out, size_t size, StatusTextSource source) {
  if (out != nullptr && size > 0) out[0] = 0;
  const CommandText* command = CommandOf(block, length);
  if (command == nullptr) return 0;
  int sector = 0;
  if (command->sector) {
    sector = SectorOf(block, length);
    // Only parsing is checked here, not the range: "R80" still gets its words before it is
    // refused.
    if (sector < 0) return 0;
  }
  return Fill(command->id, sector, block, length, out, size, source);
}

int AnswerWords(const uint8_t* block, uint32_t length, const char* refusal, int result, char* out, size_t size,
                StatusTextSource source) {
  if (out != nullptr && size > 0) out[0] = 0;
  const CommandText* command = CommandOf(block, length);
  if (command == nullptr) return 0;
  if (refusal == nullptr || refusal[0] == 0) {
    // Without a refusal, only a failed data phase needs new words.
    if (result != 0 || !command->dataPhase) return 0;
    return Fill(TEXT_BROKEN_OFF, 0, block, length, out, size, source);
  }
  for (const RefusalText& r : kRefusals) {
    if (std::strcmp(r.answer, refusal) != 0) continue;
    // A sector of -1 is passed on here, unlike in CommandWords, since a command refused for its
    // unreadable number must still get the refusal's words.
    return Fill(r.id, SectorOf(block, length), block, length, out, size, source);
  }
  return 0;
}

void StatusLineBegin(StatusLine* status, VarnStore store) {
  status->store = store;
  status->lastMs = LineNowMs();
  status->waiting = false;
}

void StatusLineBlock(StatusLine* status, ReceiveBuffer* block) {
  // The terminator goes to bytes[count], and bytes has just one place beyond kBlockCapacity.
  if (block->count > kBlockCapacity) block->count = kBlockCapacity;
  block->bytes[block->count] = 0;
  status->lastMs = LineNowMs();
  status->waiting = false;
  char words[kStatusWordsSize];
  if (CommandWords(block->bytes, block->count, words, sizeof words)) {
    Show(status, words);
  } else {
    ShowReceivedBlock(status->store, block);
  }
}

void StatusLineServed(StatusLine* status, const ReceiveBuffer* block, const DriveState* state, int result) {
  // Restarts the quiet time after serving. A sector write can take 1088 ms, and one quiet read of
  // 1000 ms after it would otherwise already exceed the 1900 ms.
  status->lastMs = LineNowMs();
  char words[kStatusWordsSize];
  if (AnswerWords(block->bytes, block->count, state->refusal, result, words, sizeof words)) Show(status, words);
}

void StatusLineQuiet(StatusLine* status) {
  if (status->waiting || LineNowMs() - status->lastMs < kStatusWaitingAfterMs) return;
  char text[kTextSize];
  LoadText(TEXT_WAITING, text, sizeof text);
  if (text[0] != 0) Show(status, text);
  // Set even when the text was empty, so it is not looked up again on each quiet read.
  status->waiting = true;
}
