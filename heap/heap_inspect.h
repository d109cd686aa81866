// Diagnostics of the tracked heap: the layout of its chunks and blocks in memory, and read-only
// views of its pools for tests and tools. Application code uses heap/heap.h only.
//
// Layout (identical in the 32-bit Windows build and the 64-bit native build):
//   Sizes count in units of 32 bytes. A chunk is one region from the system's virtual memory and
//   starts with a two-unit header: a HeapChunkHeader, whose second unit is the sentinel of the
//   chunk's free ring. Blocks follow without gaps up to the end of the chunk. A block starts with
//   a one-unit HeapBlockHeader; a block in use continues with the caller's data (the address
//   poolAlloc returns), a guard fill of 0x7F bytes (at least 4) and, in its last 8 bytes, the
//   trailer: the file reference and the line of the poolAlloc call.
//
// Encoding of the 32-bit words that name other places. A 32-bit word cannot hold an address in the
// native build, so both builds store the same small numbers instead and run the same code:
//   - block links (next, prev), a chunk's rover and newest block: byte offset of the block header
//     from the start of its chunk. 0 means "none" (offset 0 is the chunk header, never a block);
//     the sentinel is at offset 32, the first block at offset 64.
//   - a block's owner, a chunk's next and previous chunk, a pool's first and last chunk: index into
//     the process-wide chunk table (heapChunkBase). 0 means "none"; a chunk keeps its index while
//     it lives, and the index is handed out again after the chunk goes back to the system.
//   - the trailer's file reference: index into the process-wide table of the callers' file-name
//     texts (heapFileText); 0 for a null text, kHeapFileUnrecorded when the table was full.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  kHeapUnit = 32,
  kHeapPoolCount = 8,
  kHeapChunkSignature = 0x16CDCD16u,
  kHeapFreeSignature = 0x17CDCD17u,
  kHeapUsedSignature = 0x18CDCD18u,
  kHeapEndSignature = 0xCD1919CDu,
  kHeapSentinelOffset = 32,
  kHeapFirstBlockOffset = 64,
  kHeapFileUnrecorded = 0xFFFFFFFFu,
};

// One unit: the header of every block, free or in use, and of the sentinel.
struct HeapBlockHeader {
  uint32_t signature;     // kHeapUsedSignature or kHeapFreeSignature
  uint32_t size;          // block size in bytes, header included, a multiple of 32
  uint32_t next;          // in use: next older block; free: next free block above (or the sentinel)
  uint32_t prev;          // in use: next newer block; free: next free block below (sentinel: highest)
  uint32_t time;          // seconds since 1970 when the block was handed out
  uint32_t requested;     // the byte count the caller asked for
  uint32_t owner;         // chunk index of the chunk that holds the block
  uint32_t endSignature;  // kHeapEndSignature
};

// Two units at the start of every chunk.
struct HeapChunkHeader {
  uint32_t signature;   // kHeapChunkSignature while the chunk belongs to a pool
  uint32_t rover;       // offset of the free block after which the next search starts
  uint32_t newest;      // offset of the newest block in use, 0 when none is
  uint32_t nextChunk;   // chunk index, 0 for the last chunk of the pool
  uint32_t prevChunk;   // chunk index, 0 for the first chunk of the pool
  uint32_t totalSize;   // bytes, header included
  uint32_t zero[2];
  HeapBlockHeader sentinel;  // free header of size 0 anchoring the free ring
};

static_assert(sizeof(HeapBlockHeader) == 32, "a block header is one unit");
static_assert(sizeof(HeapChunkHeader) == 64, "a chunk header is two units");

struct HeapPoolInfo {
  char name[16];
  uint32_t chunkSize;
  uint32_t freeFill;
  uint32_t searchDepth;
  uint32_t guardPattern;
  uint32_t firstChunk;   // chunk index, 0 when the pool has no chunk yet
  uint32_t lastChunk;
  uint32_t chunkCount;
  uint32_t blocksInUse;
  uint32_t bytesInUse;   // sum of the sizes of the blocks in use, headers included
  uint32_t peakBytes;    // the highest bytesInUse has been
};

// Fills *info and returns 1 when pool (top bit ignored) is 0..7 and set up; else returns 0.
int heapInspectPool(uint32_t pool, HeapPoolInfo* info);

// Calls visit for each chunk of the pool in list order, with the pool's lock held throughout (visit
// must not call the heap). Returns the number of chunks visited; 0 for a pool not set up.
typedef void (*HeapChunkVisitor)(void* context, uint32_t chunkIndex, const unsigned char* chunk);
uint32_t heapInspectChunks(uint32_t pool, HeapChunkVisitor visit, void* context);

// The start of the live chunk with this index, or null when there is none.
const unsigned char* heapChunkBase(uint32_t chunkIndex);

// The file-name text behind a trailer's file reference, or null (0, unrecorded, unknown).
const char* heapFileText(uint32_t reference);

// Test hook: the heap asks the system for no region larger than maxBytes (0: no limit), as if the
// system had refused it. Lets tests reach the fallback to an exact-size chunk and the null result.
void heapSetSystemLimit(uint64_t maxBytes);
