// The drive service loop: the worker that serves the panel's drive while it is powered.
#include "drive/service_loop.h"

#include <cstring>

#include "drive/status_words.h"
#include "drive/texts.h"

DriveState panelDrive;
std::atomic<uint8_t> powerOn{0};

namespace {
constexpr uint32_t kPowerWaitPauses = 100;
constexpr uint32_t kPowerWaitPauseMs = 10;
constexpr size_t kStatusChars = 255;
constexpr int kTextSize = 64;

bool Powered() { return powerOn.load(std::memory_order_seq_cst) != 0; }

// Turns of the loop in a row in which the line failed before it counts as lost. A failing turn
// takes its whole first-byte wait (a failed wait sleeps its time out), so a pulled cable is noticed
// about three seconds after it went, and one failure that comes and goes ends nothing.
constexpr uint32_t kLostAfterFailedTurns = 3;

// Whether the line failed in this turn of the loop: its read failed (ReadBlock's 0), or nothing
// came and the line does not even say how many bytes wait. A line that is merely quiet answers the
// queued count; a hung-up or removed device does not (EIO or ENODEV on a tty, ClearCommError on a
// Win32 port). Counts the failing turns in a row in *failedTurns and returns true once the line is
// to be taken as lost.
bool LineLostAfter(LineId line, int readResult, uint32_t received, uint32_t* failedTurns) {
  bool failed = readResult == 0;
  if (!failed && received == 0) {
    uint32_t waiting = 0;
    failed = LineQueued(line, &waiting) == 0;
  }
  *failedTurns = failed ? *failedTurns + 1 : 0;
  return *failedTurns >= kLostAfterFailedTurns;
}

void ShowText(VarnStore store, uint32_t id) {
  char text[kTextSize];
  LoadText(id, text, kTextSize);
  varnSetString(store, "_Status", text);
}
}  // namespace

void ShowReceivedBlock(VarnStore store, ReceiveBuffer* block) {
  if (block->count > kBlockCapacity) block->count = kBlockCapacity;
  block->bytes[block->count] = 0;
  // The status line holds at most 255 characters; a longer text keeps its beginning, where the
  // command letter and its parameters are.
  char status[kStatusChars + 1];
  size_t n = 0;
  while (n < kStatusChars && block->bytes[n] != 0 && block->bytes[n] != 0x0D) {
    status[n] = static_cast<char>(block->bytes[n]);
    ++n;
  }
  status[n] = 0;
  varnSetString(store, "_Status", status);
}

uint32_t DriveWorker(VarnStore store) {
  LineId line = static_cast<LineId>(varnGetNumeric(store, "hCom1"));
  LineEscape(line, LINE_SETDTR);
  LineEscape(line, LINE_SETRTS);

  // The power switch sets powerOn only after this thread was created; a switch that failed after
  // creating it never does, and the worker then gives up within about a second.
  uint32_t pauses = 0;
  bool serving = true;
  while (!Powered()) {
    if (pauses == kPowerWaitPauses) {
      serving = false;
      break;
    }
    LinePause(kPowerWaitPauseMs);
    ++pauses;
  }

  static_assert(sizeof(ReceiveBuffer::bytes) == kBlockCapacity + 1, "room for the terminator");
  ReceiveBuffer block;
  uint32_t failedTurns = 0;
  bool lost = false;
  StatusLine status;
  StatusLineBegin(&status, store);
  while (serving && Powered()) {
    block.count = 0;
    uint32_t dropped = 0;
    const int read =
        ReadBlock(line, block.bytes, kBlockCapacity, &block.count, kFirstByteWaitMs, kSilenceMs, &dropped);
    if (dropped > 0) panelDrive.droppedBytes.fetch_add(dropped, std::memory_order_relaxed);
    if (LineLostAfter(line, read, block.count, &failedTurns) && Powered()) {
      lost = true;
      break;
    }
    if (block.count == 0) {
      StatusLineQuiet(&status);
      continue;
    }
    for (;;) {
      StatusLineBlock(&status, &block);
      if (!Powered()) {
        ShowText(store, TEXT_STOPPED);
        serving = false;
        break;
      }
      uint32_t rest = 0;
      int result = DispatchCommand(store, &panelDrive, &block, &rest);
      StatusLineServed(&status, &block, &panelDrive, result);
      if (rest == 0) break;
      TakeBlockRest(&block, rest);
    }
  }

  LineEscape(line, LINE_CLRDTR);
  LineEscape(line, LINE_CLRRTS);
  return lost ? DRIVE_WORKER_LINE_LOST : DRIVE_WORKER_STOPPED;
}
