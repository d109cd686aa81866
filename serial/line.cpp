// Dispatch of the line operations to the backend in force (see line.h), and the memory of the lines
// whose platform refused to wait.
#include "serial/line.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<const LineBackend*> installed{nullptr};

const LineBackend* backend() {
  const LineBackend* b = installed.load(std::memory_order_acquire);
  return b ? b : LinePlatformBackend();
}

// Lines whose wait was refused. A drive serves one or two lines at a time; should more refuse than
// there is room, the oldest mark is given up, which costs that line one more refused call.
constexpr int kRefusedLines = 16;
std::mutex refusedMutex;
LineId refused[kRefusedLines];
bool refusedUsed[kRefusedLines];
int refusedNext = 0;
// Marks ever set: while there are none (the usual case), a wait takes no lock to learn that.
std::atomic<int> refusedMarks{0};

bool IsRefused(LineId line) {
  if (refusedMarks.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(refusedMutex);
  for (int i = 0; i < kRefusedLines; ++i)
    if (refusedUsed[i] && refused[i] == line) return true;
  return false;
}

void MarkRefused(LineId line) {
  std::lock_guard<std::mutex> lock(refusedMutex);
  refused[refusedNext] = line;
  refusedUsed[refusedNext] = true;
  refusedNext = (refusedNext + 1) % kRefusedLines;
  refusedMarks.fetch_add(1, std::memory_order_release);
}

void ForgetRefused(LineId line) {
  std::lock_guard<std::mutex> lock(refusedMutex);
  for (int i = 0; i < kRefusedLines; ++i)
    if (refusedUsed[i] && refused[i] == line) refusedUsed[i] = false;
}
}  // namespace

void LineUseBackend(const LineBackend* b) { installed.store(b, std::memory_order_release); }
const LineBackend* LineCurrentBackend() { return backend(); }

int LineWrite(LineId line, const void* data, uint32_t count, uint32_t* written) {
  uint32_t dummy;
  return backend()->write(line, data, count, written ? written : &dummy);
}
int LineQueued(LineId line, uint32_t* inQueue) { return backend()->queued(line, inQueue); }
int LineRead(LineId line, void* buffer, uint32_t count, uint32_t* got) {
  return backend()->read(line, buffer, count, got);
}
int LineGetBaudRate(LineId line, uint32_t* baud) { return backend()->getBaudRate(line, baud); }
int LineSetBaudRate(LineId line, uint32_t baud) { return backend()->setBaudRate(line, baud); }
int LineEscape(LineId line, int code) { return backend()->escape(line, code); }
int LineModemStatus(LineId line, uint32_t* status) { return backend()->modemStatus(line, status); }
void LinePause(uint32_t milliseconds) { backend()->pause(milliseconds); }

int LineWait(LineId line, uint32_t timeoutMs, uint32_t* inQueue) {
  *inQueue = 0;
  const LineBackend* b = backend();
  if (b->wait == nullptr || IsRefused(line)) return LINE_WAIT_REFUSED;
  int result = b->wait(line, timeoutMs, inQueue);
  if (result == LINE_WAIT_REFUSED) {
    *inQueue = 0;
    MarkRefused(line);
  }
  return result;
}

uint64_t LineNowMs() {
  const LineBackend* b = backend();
  return b->nowMs ? b->nowMs() : 0;
}

void LineForget(LineId line) {
  ForgetRefused(line);
  const LineBackend* platform = LinePlatformBackend();
  if (platform->forget) platform->forget(line);
  const LineBackend* b = backend();
  if (b != platform && b->forget) b->forget(line);
}
