// Platform side of the tracked heap on POSIX systems: mmap regions, pool locks, and a fatal stop by
// an illegal-instruction trap (SIGILL), which ends the process and stops a debugger there.
#include "heap/heap.h"
#include "heap/heap_system.h"

#include <sys/mman.h>
#include <time.h>

#if defined(__linux__)
// On Linux a pool lock is one word and the kernel's futex: taking a free lock and giving back an
// unwaited one is a single atomic operation each, against some thirty instructions of a pthread
// mutex, and every release and allocation takes a pool lock two or three times.
//   0: free; 1: held; 2: held, and a thread may be asleep waiting for it.
// A thread that finds the lock held marks it 2 and sleeps while it stays 2; the holder that gives
// back a lock marked 2 wakes one sleeper, which takes the lock marked 2 again, since others may
// still be asleep.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "a pool lock is one plain word the kernel can wait on");

static std::atomic<int>* wordOf(HeapLockStorage* lock) {
  return std::launder(reinterpret_cast<std::atomic<int>*>(lock->bytes));
}

void heapLockInit(HeapLockStorage* lock) {
  new (lock->bytes) std::atomic<int>(0);
}

void heapLockEnter(HeapLockStorage* lock) {
  std::atomic<int>* word = wordOf(lock);
  int seen = 0;
  if (word->compare_exchange_strong(seen, 1, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
    return;
  }
  if (seen != 2) seen = word->exchange(2, std::memory_order_acquire);
  while (seen != 0) {
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
    seen = word->exchange(2, std::memory_order_acquire);
  }
}

void heapLockLeave(HeapLockStorage* lock) {
  std::atomic<int>* word = wordOf(lock);
  if (word->exchange(0, std::memory_order_release) == 2) {
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
}
#else
#include <pthread.h>

static_assert(sizeof(pthread_mutex_t) <= sizeof(HeapLockStorage), "pool lock storage too small");
static_assert(alignof(pthread_mutex_t) <= alignof(HeapLockStorage), "pool lock storage misaligned");

static pthread_mutex_t* mutexOf(HeapLockStorage* lock) {
  return reinterpret_cast<pthread_mutex_t*>(lock->bytes);
}

void heapLockInit(HeapLockStorage* lock) {
  pthread_mutex_init(mutexOf(lock), nullptr);
}

void heapLockEnter(HeapLockStorage* lock) {
  pthread_mutex_lock(mutexOf(lock));
}

void heapLockLeave(HeapLockStorage* lock) {
  pthread_mutex_unlock(mutexOf(lock));
}
#endif

void* heapSystemObtain(size_t bytes) {
  void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return region == MAP_FAILED ? nullptr : region;
}

void heapSystemRelease(void* region, size_t bytes) {
  munmap(region, bytes);
}

void heapSleepMs(uint32_t milliseconds) {
  timespec wait;
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&wait, &wait) != 0) {
  }
}

// The trap is raised here, inside the heap call that found the damage, so the debugger's stack
// shows the release or search that failed. No handler of ours runs, nothing is printed.
[[noreturn]] void heapFatal() {
  for (;;) {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("ud2");
#else
    __builtin_trap();
#endif
    // Only a debugger can move execution past the trap; stop again after a long pause.
    heapSleepMs(1000000);
  }
}
