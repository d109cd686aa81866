#include "cli/console_output.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// How long a message waits for the status lines given before it.
constexpr auto kOrderWait = std::chrono::milliseconds(200);

// A console whose writer could not be ended; kept reachable for the rest of the process.
ConsoleOutput* leftRunning = nullptr;

struct Line {
  uint64_t seq;
  std::string text;
};

bool WriteWhole(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

struct ConsoleOutput {
  int statusFd = -1, messageFd = -1;
  size_t capacity = 1;

  std::mutex mutex;
  std::condition_variable work;      // lines queued, or finishing
  std::condition_variable progress;  // a write finished, or a writer ended
  uint64_t nextSeq = 1;
  std::deque<Line> statusLines, messages;
  uint64_t dropped = 0;         // in all
  uint64_t droppedUnshown = 0;  // not yet told on the status stream
  uint64_t statusInFlight = 0;  // seq of the status line being written, 0 when none
  bool messageInFlight = false;
  bool statusStalled = false;   // a message gave up waiting, and no status line was written since
  uint64_t writes = 0;          // finished writes of both streams
  bool finishing = false;
  bool statusDone = false, messagesDone = false;

  std::thread statusWriter, messageWriter;
};

namespace {

void StatusWriter(ConsoleOutput* c) {
  bool dead = false;
  std::unique_lock<std::mutex> lock(c->mutex);
  for (;;) {
    c->work.wait(lock, [c] { return !c->statusLines.empty() || c->droppedUnshown || c->finishing; });
    if (c->statusLines.empty() && !c->droppedUnshown) break;
    std::string text;
    if (c->droppedUnshown) {
      text = "... " + std::to_string(c->droppedUnshown) + " status lines not shown\n";
      c->droppedUnshown = 0;
    }
    uint64_t seq = 0;
    if (!c->statusLines.empty()) {
      seq = c->statusLines.front().seq;
      text += c->statusLines.front().text + "\n";
      c->statusLines.pop_front();
    }
    c->statusInFlight = seq ? seq : c->nextSeq;
    lock.unlock();
    if (!dead) dead = !WriteWhole(c->statusFd, text);
    lock.lock();
    c->statusInFlight = 0;
    c->statusStalled = false;
    ++c->writes;
    c->progress.notify_all();
  }
  c->statusDone = true;
  c->progress.notify_all();
}

void MessageWriter(ConsoleOutput* c) {
  bool dead = false;
  std::unique_lock<std::mutex> lock(c->mutex);
  for (;;) {
    c->work.wait(lock, [c] { return !c->messages.empty() || c->finishing; });
    if (c->messages.empty()) break;
    Line line = std::move(c->messages.front());
    c->messages.pop_front();
    c->messageInFlight = true;
    // Status lines given before this message go first, unless the status stream is stuck.
    auto before = [c, &line] {
      bool queuedBefore = !c->statusLines.empty() && c->statusLines.front().seq < line.seq;
      bool writingBefore = c->statusInFlight != 0 && c->statusInFlight < line.seq;
      return !queuedBefore && !writingBefore;
    };
    if (!c->statusStalled && !c->statusDone && !c->progress.wait_for(lock, kOrderWait, before))
      c->statusStalled = true;
    lock.unlock();
    if (!dead) dead = !WriteWhole(c->messageFd, line.text + "\n");
    lock.lock();
    c->messageInFlight = false;
    ++c->writes;
    c->progress.notify_all();
  }
  c->messagesDone = true;
  c->progress.notify_all();
}

void Queue(ConsoleOutput* c, std::deque<Line>* queue, const std::string& text, bool bounded) {
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->finishing) return;
  queue->push_back(Line{c->nextSeq++, text});
  if (bounded && queue->size() > c->capacity) {
    queue->pop_front();
    ++c->dropped;
    ++c->droppedUnshown;
  }
  c->work.notify_all();
}

}  // namespace

ConsoleOutput* ConsoleStart(int statusFd, int messageFd, size_t statusCapacity) {
  ConsoleOutput* c = new ConsoleOutput;
  c->statusFd = statusFd;
  c->messageFd = messageFd;
  c->capacity = statusCapacity ? statusCapacity : 1;
  c->statusWriter = std::thread(StatusWriter, c);
  c->messageWriter = std::thread(MessageWriter, c);
  return c;
}

void ConsoleStatus(ConsoleOutput* c, const std::string& line) { Queue(c, &c->statusLines, line, true); }

void ConsoleMessage(ConsoleOutput* c, const std::string& line) { Queue(c, &c->messages, line, false); }

uint64_t ConsoleDroppedStatusLines(ConsoleOutput* c) {
  std::lock_guard<std::mutex> lock(c->mutex);
  return c->dropped;
}

void ConsoleFinish(ConsoleOutput* c, int stallMs) {
  std::unique_lock<std::mutex> lock(c->mutex);
  c->finishing = true;
  c->work.notify_all();
  for (;;) {
    if (c->statusDone && c->messagesDone) break;
    const uint64_t writes = c->writes;
    c->progress.wait_for(lock, std::chrono::milliseconds(stallMs),
                         [c, writes] { return (c->statusDone && c->messagesDone) || c->writes != writes; });
    if (c->writes == writes && !(c->statusDone && c->messagesDone)) break;  // no progress: stuck
  }
  const bool done = c->statusDone && c->messagesDone;
  lock.unlock();
  if (done) {
    c->statusWriter.join();
    c->messageWriter.join();
    delete c;
    return;
  }
  // A writer is stuck in a write that may never return. It keeps the console; the process ends
  // around it.
  leftRunning = c;
  c->statusWriter.detach();
  c->messageWriter.detach();
}
