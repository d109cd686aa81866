// The tracked heap's seam to the platform: system memory, the pool lock and sleeping.
// heap_win32.cpp implements it with VirtualAlloc, critical sections and Sleep; heap_posix.cpp with
// mmap, pthread mutexes and nanosleep. heapFatal (heap/heap.h) lives in the same backend files.
#pragma once
#include <cstddef>
#include <cstdint>

// Room for the platform's lock object inside a pool record; the backends check that it fits.
struct HeapLockStorage {
  alignas(8) unsigned char bytes[64];
};

void heapLockInit(HeapLockStorage* lock);
void heapLockEnter(HeapLockStorage* lock);
void heapLockLeave(HeapLockStorage* lock);

// A committed, readable and writable, zero-filled region aligned to at least 4096 bytes, or null.
void* heapSystemObtain(size_t bytes);
// Gives back a whole region from heapSystemObtain; bytes is the size that was obtained.
void heapSystemRelease(void* region, size_t bytes);

void heapSleepMs(uint32_t milliseconds);
