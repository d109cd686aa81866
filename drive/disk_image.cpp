// Formatting and the in-use count that lets the panel's thread wait for a running command.
#include "drive/disk_image.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
const char kFormatMark[8] = {'0', '0', 'F', 'F', '0', '4', '0', '0'};
}

bool IsFormatted(const DiskImage* image) {
  return image != nullptr && std::memcmp(image->sectors[0].formatMark, kFormatMark, sizeof kFormatMark) == 0;
}

void FormatImage(DiskImage* image) {
  if (image == nullptr) return;
  for (uint32_t i = 0; i < kSectorCount; ++i) {
    SectorRecord& record = image->sectors[i];
    std::memcpy(record.formatMark, kFormatMark, sizeof kFormatMark);
    std::memset(record.sectorId, 0, sizeof record.sectorId);
    // snprintf needs room for its terminator, which is not part of the record.
    char result[9];
    std::snprintf(result, sizeof result, "%04X0400", static_cast<unsigned>(i));
    std::memcpy(record.sectorResult, result, sizeof record.sectorResult);
    std::memset(record.data, 0, sizeof record.data);
  }
}

// The count is raised before the command reads diskPresent and both are sequentially consistent, so
// for a command and a waiter that run at the same time one of two things holds: the command sees
// diskPresent 0 and leaves the image alone, or the waiter sees the command in use and waits for it.
void DriveCommandBegin(DriveState* state) { state->commandsInUse.fetch_add(1, std::memory_order_seq_cst); }

void DriveCommandEnd(DriveState* state) {
  // Still in use: the image cannot be released before the listener has taken what it needs.
  const uint64_t changes = state->changeCount.load(std::memory_order_seq_cst);
  if (changes != state->toldCount.load(std::memory_order_relaxed)) {
    const DriveChangeListener* listener = state->listener.load(std::memory_order_seq_cst);
    DiskImage* image = state->image.load(std::memory_order_seq_cst);
    if (listener != nullptr && image != nullptr) listener->changed(listener->context, image, changes);
    state->toldCount.store(changes, std::memory_order_relaxed);
  }
  if (state->commandsInUse.fetch_sub(1, std::memory_order_seq_cst) == 1) {
    // Taking the mutex between the decrement and the notification closes the gap in which a waiter
    // has seen the count non-zero but is not yet waiting on the condition.
    std::lock_guard<std::mutex> lock(state->useMutex);
    state->useDone.notify_all();
  }
}

void DriveWaitUnused(DriveState* state) {
  if (state->commandsInUse.load(std::memory_order_seq_cst) == 0) return;
  std::unique_lock<std::mutex> lock(state->useMutex);
  state->useDone.wait(lock, [state] { return state->commandsInUse.load(std::memory_order_seq_cst) == 0; });
}

void MarkImageChanged(DriveState* state) {
  state->modified.store(1, std::memory_order_seq_cst);
  state->changeCount.fetch_add(1, std::memory_order_seq_cst);
}

void DriveAttachListener(DriveState* state, const DriveChangeListener* listener) {
  state->listener.store(listener, std::memory_order_seq_cst);
  // A command that read the old listener is still in use until it has called it.
  if (listener == nullptr) DriveWaitUnused(state);
}

bool DriveWaitUnusedFor(DriveState* state, uint32_t milliseconds) {
  if (state->commandsInUse.load(std::memory_order_seq_cst) == 0) return true;
  std::unique_lock<std::mutex> lock(state->useMutex);
  return state->useDone.wait_for(lock, std::chrono::milliseconds(milliseconds), [state] {
    return state->commandsInUse.load(std::memory_order_seq_cst) == 0;
  });
}

bool DriveInUse(DriveState* state) { return state->commandsInUse.load(std::memory_order_seq_cst) != 0; }
