// Platform side of the tracked heap on POSIX systems: mmap regions, pthread mutexes, and a fatal
// stop by an illegal-instruction trap (SIGILL), which ends the process and stops a debugger there.
#include "heap/heap.h"
#include "heap/heap_system.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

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
