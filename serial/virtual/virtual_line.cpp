// The in-memory line and its virtual clock (see virtual_line.h).
#include "serial/virtual/virtual_line.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

struct Step {
  bool isCall = false;
  bool afterWrite = false;
  uint64_t time = 0;  // the virtual time, or the delay behind the write
  std::string bytes;
  uint32_t paceMs = 0;
  std::function<void()> call;

  bool started = false;
  bool resolved = false;
  size_t writesAtStart = 0;
  uint64_t base = 0;
  size_t sent = 0;
};

struct Line {
  uint32_t baud = 9600;
  std::deque<uint8_t> queue;
  std::deque<Step> script;
  std::vector<VirtualWrite> writes;
  size_t writtenBytes = 0;
  std::vector<VirtualEscape> escapes;
  std::vector<VirtualBaudChange> baudChanges;
  std::set<uint32_t> refusedRates;
  uint32_t failReadIn = 0;
  bool failEscapes = false;
  bool refuseWaits = false;
  bool hungUp = false;
  uint32_t polls = 0;
  uint32_t waits = 0;
};

struct World {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t now = 0;
  bool held = false;
  uint64_t limit = 0;
  int waitingAtHold = 0;
  // A hold is a new one each time it is set; a pause waiting at an older one does not count.
  uint64_t holdGeneration = 0;
  uint64_t waitingGeneration = 0;
  std::map<LineId, Line> lines;
  LineId next = 0x5600;
};

World& world() {
  static World w;
  return w;
}

typedef std::unique_lock<std::mutex> Lock;

Line* Find(LineId id) {
  auto it = world().lines.find(id);
  return it == world().lines.end() ? nullptr : &it->second;
}

// Moves the line's script forward to the clock's time: bytes that are due go into the queue, calls
// that are due are collected for the caller to run outside the lock.
void Advance(Line& line, uint64_t now, std::vector<std::function<void()>>* calls) {
  while (!line.script.empty()) {
    Step& step = line.script.front();
    if (!step.started) {
      step.started = true;
      step.writesAtStart = line.writes.size();
    }
    if (!step.resolved) {
      if (!step.afterWrite) {
        step.base = step.time;
      } else if (line.writes.size() > step.writesAtStart) {
        step.base = line.writes[step.writesAtStart].timeMs + step.time;
      } else {
        return;
      }
      step.resolved = true;
    }
    if (step.isCall) {
      if (now < step.base) return;
      calls->push_back(std::move(step.call));
      line.script.pop_front();
      continue;
    }
    while (step.sent < step.bytes.size() && step.base + step.sent * static_cast<uint64_t>(step.paceMs) <= now) {
      const uint8_t byte = static_cast<uint8_t>(step.bytes[step.sent++]);
      if (!line.hungUp) line.queue.push_back(byte);
    }
    if (step.sent < step.bytes.size()) return;
    line.script.pop_front();
  }
}

// The virtual time at which the line's script next does something (puts a byte in the queue or runs
// a call), or none: an empty script, or a step that waits for a write of the drive. Only the front
// step counts, since a step begins when the one before it is done.
bool NextDue(const Line& line, uint64_t* when) {
  if (line.script.empty()) return false;
  const Step& step = line.script.front();
  if (!step.resolved) return false;
  *when = step.isCall ? step.base : step.base + step.sent * static_cast<uint64_t>(step.paceMs);
  return true;
}

// Brings every line to the clock's time and runs the calls that fell due, until none is left
// (a call may add steps that are due at once).
void RunDue(Lock& lock) {
  World& w = world();
  for (;;) {
    std::vector<std::function<void()>> calls;
    for (auto& entry : w.lines) Advance(entry.second, w.now, &calls);
    if (calls.empty()) return;
    lock.unlock();
    for (auto& call : calls) call();
    lock.lock();
  }
}

int VlWrite(LineId id, const void* data, uint32_t count, uint32_t* written) {
  World& w = world();
  Lock lock(w.mutex);
  *written = 0;
  RunDue(lock);
  Line* line = Find(id);
  if (line == nullptr || (data == nullptr && count > 0) || line->hungUp) return 0;
  VirtualWrite record{w.now, line->baud, std::string(static_cast<const char*>(data), count)};
  line->writes.push_back(std::move(record));
  line->writtenBytes += count;
  *written = count;
  RunDue(lock);
  w.changed.notify_all();
  return 1;
}

int VlQueued(LineId id, uint32_t* inQueue) {
  World& w = world();
  Lock lock(w.mutex);
  *inQueue = 0;
  RunDue(lock);
  Line* line = Find(id);
  if (line == nullptr) return 0;
  ++line->polls;
  if (line->hungUp) return 0;
  *inQueue = static_cast<uint32_t>(line->queue.size());
  return 1;
}

int VlRead(LineId id, void* buffer, uint32_t count, uint32_t* got) {
  World& w = world();
  Lock lock(w.mutex);
  *got = 0;
  RunDue(lock);
  Line* line = Find(id);
  if (line == nullptr || line->hungUp) return 0;
  if (line->failReadIn > 0 && --line->failReadIn == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t n = 0;
  while (n < count && !line->queue.empty()) {
    out[n++] = line->queue.front();
    line->queue.pop_front();
  }
  *got = n;
  return 1;
}

int VlGetBaudRate(LineId id, uint32_t* baud) {
  Lock lock(world().mutex);
  *baud = 0;
  Line* line = Find(id);
  if (line == nullptr) return 0;
  *baud = line->baud;
  return 1;
}

int VlSetBaudRate(LineId id, uint32_t baud) {
  World& w = world();
  Lock lock(w.mutex);
  Line* line = Find(id);
  if (line == nullptr || baud == 0 || line->refusedRates.count(baud) != 0) return 0;
  line->baud = baud;
  line->baudChanges.push_back({w.now, baud});
  return 1;
}

int VlEscape(LineId id, int code) {
  World& w = world();
  Lock lock(w.mutex);
  Line* line = Find(id);
  if (line == nullptr) return 0;
  line->escapes.push_back({w.now, code});
  return line->failEscapes || line->hungUp ? 0 : 1;
}

int VlModemStatus(LineId id, uint32_t* status) {
  Lock lock(world().mutex);
  *status = 0;
  if (Find(id) == nullptr) return 0;
  *status = LINE_MS_CTS_ON | LINE_MS_DSR_ON;
  return 1;
}

void VlPause(uint32_t milliseconds) {
  // Lets a thread that waits for the drive (or changes what it serves) run between two polls.
  std::this_thread::yield();
  World& w = world();
  Lock lock(w.mutex);
  while (w.held && w.now + milliseconds > w.limit) {
    ++w.waitingAtHold;
    w.waitingGeneration = w.holdGeneration;
    w.changed.notify_all();
    w.changed.wait(lock);
    --w.waitingAtHold;
  }
  w.now += milliseconds;
  RunDue(lock);
}

// Moves the clock from one scripted event (of any line: a call may change what the drive waits for)
// to the next, until a byte waits on this line or the wait's end is reached. Holds of the clock are
// honoured as by a pause: a step that would pass the limit waits until the limit changes.
int VlWait(LineId id, uint32_t timeoutMs, uint32_t* inQueue) {
  std::this_thread::yield();
  World& w = world();
  Lock lock(w.mutex);
  *inQueue = 0;
  RunDue(lock);
  Line* line = Find(id);
  if (line == nullptr) {
    w.now += timeoutMs;  // a failed wait still takes its time
    RunDue(lock);
    return 0;
  }
  ++line->waits;
  if (line->refuseWaits) return LINE_WAIT_REFUSED;
  const uint64_t end = w.now + timeoutMs;
  for (;;) {
    line = Find(id);
    if (line == nullptr) return 0;
    // A hung-up line fails the wait once its time has passed, as a tty's wait does.
    if (line->hungUp && w.now >= end) return 0;
    if (!line->hungUp && !line->queue.empty()) {
      *inQueue = static_cast<uint32_t>(line->queue.size());
      return 1;
    }
    if (w.now >= end) return 1;
    uint64_t target = end;
    for (auto& entry : w.lines) {
      uint64_t due = 0;
      if (NextDue(entry.second, &due) && due < target) target = due < w.now ? w.now : due;
    }
    if (w.held && target > w.limit) {
      ++w.waitingAtHold;
      w.waitingGeneration = w.holdGeneration;
      w.changed.notify_all();
      w.changed.wait(lock);
      --w.waitingAtHold;
      RunDue(lock);
      continue;
    }
    w.now = target;
    RunDue(lock);
  }
}

uint64_t VlNowMs() {
  Lock lock(world().mutex);
  return world().now;
}

const LineBackend kVirtualBackend = {VlWrite,       VlQueued, VlRead,        VlGetBaudRate, VlSetBaudRate,
                                     VlEscape,      VlModemStatus, VlPause,  VlWait,        VlNowMs,
                                     nullptr};

void AddStep(LineId id, Step step) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  if (line != nullptr) line->script.push_back(std::move(step));
}

}  // namespace

void VirtualLineInstall() {
  VirtualLineReset();
  LineUseBackend(&kVirtualBackend);
}

void VirtualLineReset() {
  World& w = world();
  std::vector<LineId> forgotten;
  {
    Lock lock(w.mutex);
    for (const auto& entry : w.lines) forgotten.push_back(entry.first);
    w.lines.clear();
    w.now = 0;
    w.held = false;
    w.changed.notify_all();
  }
  for (LineId id : forgotten) LineForget(id);
}

LineId VirtualLineCreate() {
  World& w = world();
  Lock lock(w.mutex);
  LineId id = w.next++;
  w.lines[id];
  return id;
}

uint64_t VirtualNow() {
  Lock lock(world().mutex);
  return world().now;
}

void VirtualClockHold(uint64_t limitMs) {
  World& w = world();
  Lock lock(w.mutex);
  w.held = true;
  w.limit = limitMs;
  ++w.holdGeneration;
  w.changed.notify_all();
}

void VirtualClockRelease() {
  World& w = world();
  Lock lock(w.mutex);
  w.held = false;
  w.changed.notify_all();
}

bool VirtualClockWaitHeld(uint32_t realTimeoutMs) {
  World& w = world();
  Lock lock(w.mutex);
  return w.changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&w] {
    return w.held && w.waitingAtHold > 0 && w.waitingGeneration == w.holdGeneration;
  });
}

void VirtualLineSendAt(LineId line, uint64_t timeMs, const std::string& bytes, uint32_t paceMs) {
  Step step;
  step.time = timeMs;
  step.bytes = bytes;
  step.paceMs = paceMs;
  AddStep(line, std::move(step));
}

void VirtualLineSendAfterWrite(LineId line, uint32_t delayMs, const std::string& bytes, uint32_t paceMs) {
  Step step;
  step.afterWrite = true;
  step.time = delayMs;
  step.bytes = bytes;
  step.paceMs = paceMs;
  AddStep(line, std::move(step));
}

void VirtualLineCallAt(LineId line, uint64_t timeMs, std::function<void()> call) {
  Step step;
  step.isCall = true;
  step.time = timeMs;
  step.call = std::move(call);
  AddStep(line, std::move(step));
}

void VirtualLineCallAfterWrite(LineId line, uint32_t delayMs, std::function<void()> call) {
  Step step;
  step.isCall = true;
  step.afterWrite = true;
  step.time = delayMs;
  step.call = std::move(call);
  AddStep(line, std::move(step));
}

void VirtualLineFailRead(LineId id, uint32_t nth) {
  Lock lock(world().mutex);
  if (Line* line = Find(id)) line->failReadIn = nth;
}

void VirtualLineFailEscapes(LineId id, bool fail) {
  Lock lock(world().mutex);
  if (Line* line = Find(id)) line->failEscapes = fail;
}

void VirtualLineRefuseWaits(LineId id, bool refuse) {
  Lock lock(world().mutex);
  if (Line* line = Find(id)) line->refuseWaits = refuse;
}

void VirtualLineHangUp(LineId id, bool hungUp) {
  Lock lock(world().mutex);
  if (Line* line = Find(id)) {
    line->hungUp = hungUp;
    line->queue.clear();
  }
}

void VirtualLineRefuseBaud(LineId id, uint32_t rate) {
  Lock lock(world().mutex);
  if (Line* line = Find(id)) line->refusedRates.insert(rate);
}

std::vector<VirtualWrite> VirtualLineWrites(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  return line ? line->writes : std::vector<VirtualWrite>();
}

std::string VirtualLineWritten(LineId id) {
  Lock lock(world().mutex);
  std::string all;
  if (Line* line = Find(id))
    for (const VirtualWrite& w : line->writes) all += w.bytes;
  return all;
}

std::vector<VirtualEscape> VirtualLineEscapes(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  return line ? line->escapes : std::vector<VirtualEscape>();
}

std::vector<VirtualBaudChange> VirtualLineBaudChanges(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  return line ? line->baudChanges : std::vector<VirtualBaudChange>();
}

uint32_t VirtualLineBaud(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  return line ? line->baud : 0;
}

uint32_t VirtualLineQueuePolls(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  return line ? line->polls : 0;
}

uint32_t VirtualLineWaits(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  return line ? line->waits : 0;
}

uint32_t VirtualLineQueued(LineId id) {
  Lock lock(world().mutex);
  RunDue(lock);
  Line* line = Find(id);
  return line ? static_cast<uint32_t>(line->queue.size()) : 0;
}

uint32_t VirtualLineUnsent(LineId id) {
  Lock lock(world().mutex);
  Line* line = Find(id);
  if (line == nullptr) return 0;
  size_t n = 0;
  for (const Step& step : line->script)
    if (!step.isCall) n += step.bytes.size() - step.sent;
  return static_cast<uint32_t>(n);
}

bool VirtualLineWaitWritten(LineId id, size_t bytes, uint32_t realTimeoutMs) {
  World& w = world();
  Lock lock(w.mutex);
  return w.changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [id, bytes] {
    Line* line = Find(id);
    return line != nullptr && line->writtenBytes >= bytes;
  });
}
