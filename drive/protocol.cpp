// The FDC-mode command protocol: framing, parsing, the handlers and the dispatcher.
#include "drive/protocol.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint32_t kFirstBytePollMs = 100;
constexpr uint32_t kSilencePollMs = 10;
constexpr uint32_t kTransferPauseMs = 10;
constexpr uint32_t kNoCR = 0xFFFFFFFFu;

LineId LineOf(VarnStore store) { return static_cast<LineId>(varnGetNumeric(store, "hCom1")); }

void Send(LineId line, const void* data, uint32_t count) { LineWrite(line, data, count, nullptr); }

// Every answer is eight characters without a terminator.
void Answer(LineId line, const char* text) { Send(line, text, 8); }

// A refusal: answered, and kept in the state for the status line.
void Refuse(DriveState* state, LineId line, const char* text) {
  Answer(line, text);
  std::memcpy(state->refusal, text, 8);
  state->refusal[8] = 0;
}

void SetAccess(VarnStore store, int32_t value) { varnSetNumeric(store, "Access", value); }

// Positions behind the block read as the zero byte that terminates a received block.
uint8_t At(const uint8_t* block, uint32_t length, uint32_t position) {
  return position < length ? block[position] : 0;
}

uint32_t FindCR(const uint8_t* block, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (block[i] == kCR) return i;
  return kNoCR;
}

// A data phase receives into a buffer of its own so that the command block stays as it came.
struct Scratch {
  uint8_t bytes[kBlockCapacity];
  uint32_t count;
};

void CountDropped(DriveState* state, uint32_t dropped) {
  if (dropped > 0) state->droppedBytes.fetch_add(dropped, std::memory_order_relaxed);
}

void ReceiveDataPhase(DriveState* state, LineId line, Scratch* scratch) {
  scratch->count = 0;
  uint32_t dropped = 0;
  ReadBlock(line, scratch->bytes, kBlockCapacity, &scratch->count, kFirstByteWaitMs, kSilenceMs, &dropped);
  CountDropped(state, dropped);
}

// The disk as the command sees it: diskPresent is read once, here, and the image pointer with it.
// A present flag without an image (which load and eject never leave behind) counts as no disk, so
// that no handler can follow a null image.
DiskImage* PresentImage(DriveState* state) {
  if (state->diskPresent.load(std::memory_order_seq_cst) == 0) return nullptr;
  return state->image.load(std::memory_order_seq_cst);
}

// The checks that open A, B, C, R, W and X. Returns the image when they passed (Access is then 255
// and the transfer pause is over), or null after sending the refusal.
DiskImage* SectorChecks(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length, LineId line,
                        const char* notFormatted, uint8_t* sector) {
  if (!ParseSectorNumber(block, length, sector)) {
    Refuse(state, line, "21FF0400");
    return nullptr;
  }
  if (*sector >= kSectorCount) {
    Refuse(state, line, "13FF0400");
    return nullptr;
  }
  DiskImage* image = PresentImage(state);
  if (image == nullptr) {
    Refuse(state, line, "D1FF0000");
    return nullptr;
  }
  if (!IsFormatted(image)) {
    Refuse(state, line, notFormatted);
    return nullptr;
  }
  SetAccess(store, ACCESS_BUSY);
  LinePause(kTransferPauseMs);
  return image;
}

// The data phase of A and R: the first answer, then the machine's one-byte go-ahead, then the
// payload. Any other count than one byte sends nothing more.
int ReadPhase(VarnStore store, DriveState* state, LineId line, const char* firstAnswer, const uint8_t* payload,
              uint32_t size) {
  Answer(line, firstAnswer);
  Scratch scratch;
  ReceiveDataPhase(state, line, &scratch);
  SetAccess(store, ACCESS_DONE);
  if (scratch.count != 1) return 0;
  Send(line, payload, size);
  return 1;
}

// The data phase of B, C, W and X: the sector's result string, exactly `size` bytes from the machine
// into `field` of the record, and the result string again. Any other count changes nothing.
int WritePhase(VarnStore store, DriveState* state, LineId line, const SectorRecord& record, uint8_t* field,
               uint32_t size) {
  Send(line, record.sectorResult, sizeof record.sectorResult);
  Scratch scratch;
  ReceiveDataPhase(state, line, &scratch);
  SetAccess(store, ACCESS_DONE);
  if (scratch.count != size) return 0;
  std::memcpy(field, scratch.bytes, size);
  MarkImageChanged(state);
  Send(line, record.sectorResult, sizeof record.sectorResult);
  return 1;
}

bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal text-to-integer conversion of the C library (white space, sign, digits up to the
// first other byte, no digits give 0), kept inside the block and clamped to the 32-bit range as a
// 32-bit strtol clamps.
int32_t DecimalAt(const uint8_t* block, uint32_t length, uint32_t position) {
  while (position < length && IsSpace(block[position])) ++position;
  bool negative = false;
  if (position < length && (block[position] == '+' || block[position] == '-')) {
    negative = block[position] == '-';
    ++position;
  }
  int64_t value = 0;
  while (position < length && block[position] >= '0' && block[position] <= '9') {
    if (value <= 0x80000000LL) value = value * 10 + (block[position] - '0');
    ++position;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  if (value < -0x80000000LL) value = -0x80000000LL;
  return static_cast<int32_t>(value);
}

}  // namespace

namespace {

// How ReadBlock learns that a byte came: by waiting on the line, or, on a line that cannot wait, by
// looking at its queue between fixed pauses (every 100 ms for a first byte, every 10 ms within a
// block). The polled form is taken for the rest of a block as soon as a wait is refused.
struct Receiver {
  LineId line;
  bool polled;
  uint32_t silenceMs;
};

uint32_t Queued(LineId line) {
  uint32_t waiting = 0;
  if (!LineQueued(line, &waiting)) waiting = 0;
  return waiting;
}

// Waits up to ms for a byte; returns how many wait (0: none came in time). A line that failed counts
// as one on which nothing came: its wait has taken the time all the same.
uint32_t Await(Receiver* r, uint32_t ms) {
  if (!r->polled) {
    uint32_t waiting = 0;
    int result = LineWait(r->line, ms, &waiting);
    if (result != LINE_WAIT_REFUSED) return result == 1 ? waiting : 0;
    r->polled = true;
  }
  return 0xFFFFFFFFu;  // the caller polls
}

// The first byte of a polled block: the queue is looked at, then again after every 100 ms pause
// while the time is below the wait.
uint32_t PollFirstByte(LineId line, uint32_t waitMs) {
  uint32_t elapsed = 0;
  for (;;) {
    uint32_t waiting = Queued(line);
    if (waiting > 0) return waiting;
    LinePause(kFirstBytePollMs);
    elapsed += kFirstBytePollMs;
    if (elapsed >= waitMs) return 0;
  }
}

// A further byte of a polled block: 10 ms pauses, the queue looked at after each, until the silence
// has passed.
uint32_t PollSilence(LineId line, uint32_t silenceMs) {
  uint32_t silence = 0;
  for (;;) {
    LinePause(kSilencePollMs);
    silence += kSilencePollMs;
    uint32_t waiting = Queued(line);
    if (waiting > 0 || silence >= silenceMs) return waiting;
  }
}

uint32_t AwaitFirstByte(Receiver* r, uint32_t waitMs) {
  uint32_t waiting = Await(r, waitMs);
  return r->polled ? PollFirstByte(r->line, waitMs) : waiting;
}

uint32_t AwaitSilence(Receiver* r, uint32_t ms) {
  uint32_t waiting = Await(r, ms);
  return r->polled ? PollSilence(r->line, ms) : waiting;
}

// The rest of a burst that found the buffer full: read and thrown away until the silence ends it,
// or for at most maxMs from now, so that a loop under a continuous flood still comes round to look
// at powerOn. Returns 0 when a read failed, else 1; *dropped adds what was thrown away.
int DropBurst(Receiver* r, uint32_t waiting, uint32_t maxMs, uint32_t* dropped) {
  const uint64_t start = LineNowMs();
  for (;;) {
    while (waiting > 0) {
      uint8_t sink[256];
      uint32_t take = waiting < sizeof sink ? waiting : static_cast<uint32_t>(sizeof sink);
      uint32_t got = 0;
      if (!LineRead(r->line, sink, take, &got)) return 0;
      if (got > take) got = take;
      if (got == 0) return 0;  // bytes said to wait that no read hands over: the line is broken
      *dropped += got;
      waiting -= got;
    }
    const uint64_t spent = LineNowMs() - start;
    if (spent >= maxMs) return 1;
    const uint32_t left = maxMs - static_cast<uint32_t>(spent);
    waiting = AwaitSilence(r, r->silenceMs < left ? r->silenceMs : left);
    if (waiting == 0) return 1;
  }
}

}  // namespace

int ReadBlock(LineId line, uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t firstByteWaitMs,
              uint32_t silenceMs, uint32_t* dropped) {
  *count = 0;
  uint32_t droppedHere = 0;
  if (dropped == nullptr) dropped = &droppedHere;
  *dropped = 0;
  if (firstByteWaitMs == 0 || capacity == 0) return 1;

  Receiver r{line, false, silenceMs};
  uint32_t waiting = AwaitFirstByte(&r, firstByteWaitMs);
  if (waiting == 0) return 1;
  for (;;) {
    uint32_t room = capacity - *count;
    uint32_t take = waiting < room ? waiting : room;
    uint32_t got = 0;
    if (!LineRead(line, buffer + *count, take, &got)) return 0;
    if (got > take) got = take;  // a line never hands over more than asked; do not trust it
    if (got == 0) return 0;      // bytes said to wait that no read hands over: the line is broken
    *count += got;
    if (*count == capacity) {
      // The rest of this burst is no command and no data phase (none comes near the capacity);
      // left in the queue it would be served as one, so it is dropped with the full block.
      return DropBurst(&r, waiting - got, firstByteWaitMs, dropped);
    }
    waiting = AwaitSilence(&r, silenceMs);
    if (waiting == 0) return 1;
  }
}

int HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int ParseSectorNumber(const uint8_t* block, uint32_t length, uint8_t* sector) {
  uint8_t first = At(block, length, 1);
  if (first == kCR) {
    *sector = 0;
    return 1;
  }
  int d1 = HexDigitValue(first);
  if (d1 < 0) return 0;
  uint8_t second = At(block, length, 2);
  if (second == kCR) {
    *sector = static_cast<uint8_t>(d1);
    return 1;
  }
  int d2 = HexDigitValue(second);
  if (d2 < 0) return 0;
  *sector = static_cast<uint8_t>(d1 * 10 + d2);  // ten, not sixteen: "FF" is 165
  return 1;
}

int CmdReadId(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  uint8_t sector = 0;
  DiskImage* image = SectorChecks(store, state, block, length, line, "A0FF0000", &sector);
  if (image == nullptr) return 0;

  uint32_t crs = 0, zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (block[i] == kCR) ++crs;
    if (block[i] == 0) ++zeros;
  }
  if (crs != 1 || zeros != 0 || block[length - 1] != kCR) {
    Refuse(state, line, "C1000000");
    SetAccess(store, ACCESS_DONE);
    return 0;
  }
  return ReadPhase(store, state, line, "00FF0400", image->sectors[sector].sectorId, kSectorIdSize);
}

int CmdWriteId(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  uint8_t sector = 0;
  DiskImage* image = SectorChecks(store, state, block, length, line, "A5FF0000", &sector);
  if (image == nullptr) return 0;
  SectorRecord& record = image->sectors[sector];
  return WritePhase(store, state, line, record, record.sectorId, kSectorIdSize);
}

int CmdStatus(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  if (At(block, length, 1) != kCR) {
    Refuse(state, line, "38000000");
    return 0;
  }
  // The disk is never write-protected, so the only bit the status byte can carry is "no disk".
  unsigned status = PresentImage(state) == nullptr ? 0x80u : 0x00u;
  char text[9];
  std::snprintf(text, sizeof text, "00%02X0000", status);
  Answer(line, text);
  return 1;
}

int CmdFormat(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  if (At(block, length, 1) != '5' || At(block, length, 2) != kCR) {
    Refuse(state, line, "33000000");
    return 0;
  }
  DiskImage* image = PresentImage(state);
  if (image == nullptr) {
    Refuse(state, line, "D1000000");
    return 0;
  }
  SetAccess(store, ACCESS_BUSY);
  LinePause(kTransferPauseMs);
  FormatImage(image);
  MarkImageChanged(state);
  Answer(line, "004F0400");
  SetAccess(store, ACCESS_DONE);
  return 1;
}

int CmdAcknowledge(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  if (At(block, length, 1) != kCR) {
    Refuse(state, line, "37000000");
    return 0;
  }
  Answer(line, "00000000");
  return 1;
}

int CmdSetBaudRate(VarnStore store, DriveState*, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  Answer(line, "00000000");
  LinePause(kTransferPauseMs);
  // As a DCB's BaudRate takes it: the 32-bit value, a negative number wrapping round. The line
  // refuses what it cannot do and keeps its rate; the answer has gone already either way.
  uint32_t rate = static_cast<uint32_t>(DecimalAt(block, length, 1));
  uint32_t current = 0;
  if (LineGetBaudRate(line, &current)) LineSetBaudRate(line, rate);
  return 1;
}

int CmdReadSector(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  uint8_t sector = 0;
  DiskImage* image = SectorChecks(store, state, block, length, line, "A5FF0000", &sector);
  if (image == nullptr) return 0;
  const SectorRecord& record = image->sectors[sector];
  const int done = ReadPhase(store, state, line, record.sectorResult, record.data, kSectorDataSize);
  if (done) state->sectorsRead.fetch_add(1, std::memory_order_relaxed);
  return done;
}

int CmdSearchId(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  if (At(block, length, 1) != kCR) {
    Refuse(state, line, "3D000000");
    return 0;
  }
  Answer(line, "00000000");
  Scratch scratch;
  ReceiveDataPhase(state, line, &scratch);
  if (scratch.count != kSectorIdSize) return 0;
  DiskImage* image = PresentImage(state);
  if (image == nullptr) {
    Refuse(state, line, "D8FF0000");
    return 0;
  }
  if (!IsFormatted(image)) {
    Refuse(state, line, "D9FF0000");
    return 0;
  }
  SetAccess(store, ACCESS_BUSY);
  LinePause(kTransferPauseMs);
  for (uint32_t i = 0; i < kSectorCount; ++i) {
    SectorRecord& record = image->sectors[i];
    if (std::memcmp(record.sectorId, scratch.bytes, kSectorIdSize) == 0) {
      Send(line, record.sectorResult, sizeof record.sectorResult);
      SetAccess(store, ACCESS_DONE);
      return 1;
    }
  }
  Refuse(state, line, "3CFF0400");
  SetAccess(store, ACCESS_DONE);
  return 0;
}

int CmdWriteSector(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length) {
  LineId line = LineOf(store);
  uint8_t sector = 0;
  DiskImage* image = SectorChecks(store, state, block, length, line, "A5FF0000", &sector);
  if (image == nullptr) return 0;
  SectorRecord& record = image->sectors[sector];
  const int done = WritePhase(store, state, line, record, record.data, kSectorDataSize);
  if (done) state->sectorsWritten.fetch_add(1, std::memory_order_relaxed);
  return done;
}

int CmdSkipLine(VarnStore store, DriveState* state, ReceiveBuffer* block, uint32_t* restOffset) {
  *restOffset = 0;
  LineId line = LineOf(store);
  uint32_t cr = FindCR(block->bytes, block->count);
  if (cr == kNoCR) {
    // The line goes on in the next read, appended only as far as the block has room; ReadBlock
    // drops the rest of a burst that fills it, so that no tail of the overlong line is left to be
    // served as a command. A block that is full already came from a read that dropped the rest of
    // its burst; nothing can be appended to it.
    if (block->count >= kBlockCapacity) return 0;
    uint32_t dropped = 0;
    Scratch scratch;
    scratch.count = 0;
    ReadBlock(line, scratch.bytes, kBlockCapacity - block->count, &scratch.count, kFirstByteWaitMs, kSilenceMs,
              &dropped);
    CountDropped(state, dropped);
    if (scratch.count == 0) return 0;
    std::memcpy(block->bytes + block->count, scratch.bytes, scratch.count);
    block->count += scratch.count;
    block->bytes[block->count] = 0;
    cr = FindCR(block->bytes, block->count);
    if (cr == kNoCR) return 0;
  }
  if (cr + 1 == block->count) {
    Answer(line, "C1000000");
    return 1;
  }
  *restOffset = cr + 1;
  return 1;
}

int DispatchCommand(VarnStore store, DriveState* state, ReceiveBuffer* block, uint32_t* restOffset) {
  *restOffset = 0;
  if (block->count > kBlockCapacity) block->count = kBlockCapacity;
  if (block->count == 0) return 0;
  const uint8_t* bytes = block->bytes;
  uint32_t length = block->count;

  state->refusal[0] = 0;
  DriveCommandBegin(state);
  int result = 0;
  switch (bytes[0]) {
    case 'A': result = CmdReadId(store, state, bytes, length); break;
    case 'B':
    case 'C': result = CmdWriteId(store, state, bytes, length); break;
    case 'D': result = CmdStatus(store, state, bytes, length); break;
    case 'F':
    case 'G': result = CmdFormat(store, state, bytes, length); break;
    case 'M': result = CmdAcknowledge(store, state, bytes, length); break;
    case 'Q': result = CmdSetBaudRate(store, state, bytes, length); break;
    case 'R': result = CmdReadSector(store, state, bytes, length); break;
    case 'S': result = CmdSearchId(store, state, bytes, length); break;
    case 'W':
    case 'X': result = CmdWriteSector(store, state, bytes, length); break;
    case 'Z': result = CmdSkipLine(store, state, block, restOffset); break;
    default:
      // Other printable bytes are commands this drive does not know; control bytes and bytes of
      // 0x80 or more are line noise and get no answer.
      if (bytes[0] >= 0x20 && bytes[0] <= 0x7F) Refuse(state, LineOf(store), "C1000000");
      break;
  }
  DriveCommandEnd(state);
  return result;
}

void TakeBlockRest(ReceiveBuffer* block, uint32_t restOffset) {
  if (restOffset >= block->count) {
    block->count = 0;
  } else {
    block->count -= restOffset;
    std::memmove(block->bytes, block->bytes + restOffset, block->count);
  }
  block->bytes[block->count] = 0;
}
