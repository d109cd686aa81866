// Dispatch of the line operations to the backend in force (see line.h).
#include "serial/line.h"

#include <atomic>

namespace {
std::atomic<const LineBackend*> installed{nullptr};

const LineBackend* backend() {
  const LineBackend* b = installed.load(std::memory_order_acquire);
  return b ? b : LinePlatformBackend();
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
