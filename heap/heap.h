// The tracked heap: numbered pools of guarded, zero-filled blocks carved from large system chunks.
//
// Every block carries signature words, a guard fill behind the caller's data and a record of the
// source file and line that asked for it. A release verifies the block, its neighbours and its
// guard; any damage stops the process on the spot (heapFatal), so a fault shows where it is found
// instead of corrupting a disk image later.
//
// poolAlloc(pool, size, file, line)
//   pool: pool number 0..7; the top bit is ignored (0x80000000 is pool 0). Callers use pool 0.
//   size: byte count, 0 allowed.
//   file: the caller's own constant text naming its source file (normally __FILE__). It must live
//         as long as the process: the heap keeps a reference to it, not a copy. May be null.
//   line: the caller's line number, kept with the block.
//   Result: the address of size bytes of zeroes, aligned to 32 bytes, owned by the caller until it
//   hands it to poolFree; every request, one of 0 bytes too, gets a distinct block. Null when size
//   is above 0x7FFFFFC0, the pool number is above 7, or the system gives no memory; then nothing
//   has changed. Thread-safe; the first call for a pool sets the pool up.
//
// poolFree(pool, pointer)
//   pointer: null (ignored) or a result of poolAlloc not released since, from any pool and any
//   thread. pool is only a hint where to look first; any number is accepted.
//   The block's data is overwritten with 0xFD. A chunk that empties goes back to the system, unless
//   it is the first chunk of its pool. Damage of any kind (a second release, a pointer the heap
//   never handed out, an overwritten guard byte, header or neighbouring header) ends the process
//   through heapFatal.
//
// heapFatal()
//   Immediate abnormal end of the process at the point of the call, where an attached debugger
//   stops. Shows no message and writes nothing. Never returns.
#pragma once
#include <cstdint>

void* poolAlloc(uint32_t pool, uint32_t size, const char* file, int32_t line);
void poolFree(uint32_t pool, void* pointer);
[[noreturn]] void heapFatal();
