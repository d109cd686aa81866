// The tracked heap: numbered pools of guarded, zero-filled blocks carved from large system chunks.
//
// poolAlloc(pool, size, file, line): pool 0..7 (top bit ignored); returns size bytes of zeroes,
//   aligned to 32 bytes, or null (size above 0x7FFFFFC0, pool above 7, no memory). Every request,
//   one of 0 bytes too, gets a distinct block. `file` must be a constant text that outlives the
//   block: the heap keeps a reference to it, not a copy.
// poolFree(pool, p): p is null (ignored) or a result of poolAlloc, from any pool and any thread;
//   the pool number is only a hint. Any damage found (double release, foreign pointer, overwritten
//   guard or header) stops the process at once through heapFatal.
// heapFatal(): immediate abnormal end at the caller, where an attached debugger stops. No message.
#pragma once
#include <cstdint>

void* poolAlloc(uint32_t pool, uint32_t size, const char* file, int32_t line);
void poolFree(uint32_t pool, void* pointer);
[[noreturn]] void heapFatal();
