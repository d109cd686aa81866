// Test helpers for the tracked heap: a full walk of a pool that checks every invariant of its
// chunks, and small accessors for block headers.
#pragma once
#include "heap/heap_inspect.h"

#include <cstdint>
#include <string>
#include <vector>

struct WalkedBlock {
  uint32_t chunk;          // chunk index
  const unsigned char* header;
  uint32_t size;
  bool inUse;
};

struct WalkedChunk {
  uint32_t index;
  const unsigned char* base;
  uint32_t totalSize;
  uint32_t blocksInUse;
};

struct PoolWalk {
  std::vector<WalkedChunk> chunks;
  std::vector<WalkedBlock> blocks;  // every block in address order, chunk by chunk
  uint32_t blocksInUse = 0;
  uint32_t bytesInUse = 0;
  std::string fault;  // empty when every invariant holds; else what was found first
};

// Walks every chunk of the pool and checks: chunk header and sentinel, the chunk list links, every
// byte of a chunk in exactly one block, headers of all blocks, guard fill and trailer of blocks in
// use (checkGuards), no two free blocks adjacent, the free ring ascending and circular through the
// sentinel and holding exactly the free blocks, the in-use list holding exactly the blocks in use,
// and the pool's statistics equal to what the walk counts. Only while no other thread uses the pool.
PoolWalk walkPool(uint32_t pool, bool checkGuards = true);

// The free blocks of the pool (sentinels excluded), in walk order.
std::vector<WalkedBlock> freeBlocks(const PoolWalk& walk);

inline HeapBlockHeader* headerOf(void* data) {
  return reinterpret_cast<HeapBlockHeader*>(static_cast<unsigned char*>(data) - kHeapUnit);
}

// The block size poolAlloc gives a request of `size` bytes, and the request that gives a block of
// `blockSize` bytes (a multiple of 32, at least 64).
inline uint32_t blockSizeFor(uint32_t size) { return (((size + 43) >> 5) + 1) * kHeapUnit; }
inline uint32_t requestFor(uint32_t blockSize) { return blockSize - 44; }

// Makes sure the pool is set up, and reports (as a fault text) unless it holds no block in use and
// each of its chunks is one free block spanning the chunk.
std::string poolEmptyFault(uint32_t pool);
