// The recovery copier (contract in recovery_copy.h).
#include "drive/recovery/recovery_copy.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "heap/heap.h"

struct RecoveryCopier {
  DriveState* state = nullptr;
  RecoveryTarget target{};
  RecoveryCopierMode mode = RECOVERY_THREADED;
  uint32_t intervalMs = RECOVERY_INTERVAL_MS;
  uint32_t retryMs = RECOVERY_RETRY_MS;
  DriveChangeListener listener{};

  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by mutex. `waitingImage` holds the newest snapshot while `waiting`; `writingImage` the one
  // being written while `writing`. The two buffers change roles by swapping pointers.
  DiskImage* waitingImage = nullptr;
  DiskImage* writingImage = nullptr;
  uint64_t waitingCount = 0;
  bool waiting = false;
  bool writing = false;
  bool failing = false;
  bool stopping = false;
  uint64_t dueMs = 0;  // the earliest time of the next write
  RecoveryCopierCounts counts{};

  std::thread thread;
};

namespace {

uint64_t SteadyNowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// On the serving thread, between commands: the image as the command left it.
void TakeSnapshot(void* context, const DiskImage* image, uint64_t changeCount) {
  RecoveryCopier* copier = static_cast<RecoveryCopier*>(context);
  {
    std::lock_guard<std::mutex> lock(copier->mutex);
    std::memcpy(copier->waitingImage, image, kImageSize);
    copier->waitingCount = changeCount;
    copier->waiting = true;
    ++copier->counts.snapshots;
  }
  copier->wake.notify_all();
}

// Writes the waiting snapshot; called with the lock held, while a snapshot waits and no write runs.
// The lock is let go during the target's write, so that the serving thread can go on taking
// snapshots. Returns the write's result.
int WriteWaiting(RecoveryCopier* copier, std::unique_lock<std::mutex>& lock, uint64_t nowMs) {
  std::swap(copier->waitingImage, copier->writingImage);
  const uint64_t count = copier->waitingCount;
  copier->waiting = false;
  copier->writing = true;
  copier->dueMs = nowMs + copier->intervalMs;
  lock.unlock();

  std::string why;
  const int ok = copier->target.write(copier->target.context, copier->writingImage, &why) == 1 ? 1 : 0;

  lock.lock();
  copier->writing = false;
  const bool wasFailing = copier->failing;
  if (ok) {
    ++copier->counts.writes;
    copier->counts.lastWritten = count;
    copier->failing = false;
  } else {
    ++copier->counts.failures;
    copier->failing = true;
    // What failed must still be written, unless a newer snapshot came meanwhile.
    if (!copier->waiting) {
      std::swap(copier->waitingImage, copier->writingImage);
      copier->waitingCount = count;
      copier->waiting = true;
    }
    copier->dueMs = nowMs + copier->retryMs;
  }
  copier->wake.notify_all();
  if (copier->target.report && (ok ? wasFailing : !wasFailing)) {
    lock.unlock();
    copier->target.report(copier->target.context, ok, why);
    lock.lock();
  }
  return ok;
}

void Run(RecoveryCopier* copier) {
  std::unique_lock<std::mutex> lock(copier->mutex);
  while (!copier->stopping) {
    if (!copier->waiting || copier->writing) {
      copier->wake.wait(lock);
      continue;
    }
    const uint64_t now = SteadyNowMs();
    if (now < copier->dueMs) {
      copier->wake.wait_for(lock, std::chrono::milliseconds(copier->dueMs - now));
      continue;
    }
    WriteWaiting(copier, lock, now);
  }
}

void Free(RecoveryCopier* copier) {
  poolFree(0, copier->waitingImage);
  poolFree(0, copier->writingImage);
  delete copier;
}

}  // namespace

RecoveryCopier* RecoveryCopierStart(DriveState* state, const RecoveryTarget& target, RecoveryCopierMode mode,
                                    uint32_t intervalMs, uint32_t retryMs) {
  if (state == nullptr || target.write == nullptr) return nullptr;
  RecoveryCopier* copier = new (std::nothrow) RecoveryCopier;
  if (copier == nullptr) return nullptr;
  copier->state = state;
  copier->target = target;
  copier->mode = mode;
  copier->intervalMs = intervalMs;
  copier->retryMs = retryMs;
  copier->waitingImage = static_cast<DiskImage*>(poolAlloc(0, kImageSize, __FILE__, __LINE__));
  copier->writingImage = static_cast<DiskImage*>(poolAlloc(0, kImageSize, __FILE__, __LINE__));
  if (copier->waitingImage == nullptr || copier->writingImage == nullptr) {
    Free(copier);
    return nullptr;
  }
  if (mode == RECOVERY_THREADED) {
    try {
      copier->thread = std::thread(Run, copier);
    } catch (...) {
      Free(copier);
      return nullptr;
    }
  }
  copier->listener.changed = TakeSnapshot;
  copier->listener.context = copier;
  DriveAttachListener(state, &copier->listener);
  return copier;
}

int RecoveryCopierPoll(RecoveryCopier* copier, uint64_t nowMs) {
  if (copier == nullptr) return 0;
  std::unique_lock<std::mutex> lock(copier->mutex);
  if (!copier->waiting || copier->writing || nowMs < copier->dueMs) return 0;
  return WriteWaiting(copier, lock, nowMs);
}

int RecoveryCopierFlush(RecoveryCopier* copier) {
  if (copier == nullptr) return 0;
  std::unique_lock<std::mutex> lock(copier->mutex);
  copier->wake.wait(lock, [copier] { return !copier->writing; });
  if (!copier->waiting) return copier->failing ? 0 : 1;
  return WriteWaiting(copier, lock, SteadyNowMs());
}

void RecoveryCopierDiskOut(RecoveryCopier* copier) {
  if (copier == nullptr) return;
  std::unique_lock<std::mutex> lock(copier->mutex);
  copier->wake.wait(lock, [copier] { return !copier->writing; });
  copier->waiting = false;
  copier->failing = false;
  copier->dueMs = 0;
  // Under the lock, so that no write of the old disk can come after the discard.
  if (copier->target.discard) copier->target.discard(copier->target.context);
}

void RecoveryCopierStop(RecoveryCopier* copier) {
  if (copier == nullptr) return;
  DriveAttachListener(copier->state, nullptr);
  {
    std::lock_guard<std::mutex> lock(copier->mutex);
    copier->stopping = true;
  }
  copier->wake.notify_all();
  if (copier->thread.joinable()) copier->thread.join();
  {
    std::unique_lock<std::mutex> lock(copier->mutex);
    if (copier->waiting && !copier->writing) WriteWaiting(copier, lock, SteadyNowMs());
  }
  Free(copier);
}

RecoveryCopierCounts RecoveryCopierCountsOf(RecoveryCopier* copier) {
  if (copier == nullptr) return RecoveryCopierCounts{};
  std::lock_guard<std::mutex> lock(copier->mutex);
  RecoveryCopierCounts counts = copier->counts;
  counts.waiting = copier->waiting;
  return counts;
}
