// A seeded random run of allocations and releases of mixed sizes in several pools, well past one
// chunk, with the whole heap walked and every invariant checked after each step.
#include "heap/heap.h"
#include "heap/heap_inspect.h"
#include "heap/tests/heap_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

const char kThisFile[] = __FILE__;
const uint32_t kPools = 4;

// What the test remembers about a block, kept outside the heap so that damage to headers can't
// hide itself.
struct Live {
  unsigned char* data;
  uint32_t pool;
  uint32_t size;
  uint32_t blockSize;
  unsigned char stamp;
};

// Uses plain remainders and no library distribution: the sequence of mt19937 is fixed by the
// standard, so a seed gives the same sizes everywhere.
uint32_t randomSize(std::mt19937& random) {
  uint32_t pick = random() % 100;
  if (pick < 70) return random() % 513;                   // small: 0..512
  if (pick < 88) return 513 + random() % 8000;            // buffers
  // Picks 88 to 90 give exactly 84160 bytes, picks 91 to 94 give 8192 to 98191.
  if (pick < 95) return pick < 91 ? 84160 : 8192 + random() % 90000;  // disk images and more
  return 200000 + random() % 400000;                      // past one chunk on their own
}

bool allBytes(const unsigned char* p, size_t count, unsigned char value) {
  for (size_t i = 0; i < count; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

// Compares addresses only and never reads through the pointer, so it can be asked about memory
// already given back.
bool chunkAlive(const PoolWalk& walk, const unsigned char* address) {
  for (const WalkedChunk& chunk : walk.chunks) {
    if (address >= chunk.base && address < chunk.base + chunk.totalSize) return true;
  }
  return false;
}

class RandomRun : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomRun, EveryStepKeepsTheHeapWhole) {
  std::mt19937 random(GetParam());
  std::vector<Live> live;
  uint32_t expectedBlocks[kPools] = {};
  uint32_t expectedBytes[kPools] = {};
  uint32_t mostChunks = 0;
  const int steps = 2500;
  for (int step = 0; step < steps; ++step) {
    // Grow to a few hundred live blocks, then hover around them.
    bool allocate = live.empty() || (random() % 100) < (live.size() < 300 ? 60u : 45u);
    uint32_t touched;
    if (allocate) {
      Live block;
      block.pool = random() % kPools;
      block.size = randomSize(random);
      block.stamp = static_cast<unsigned char>(random());
      // The step is passed as the line number, so a block's record tells when it was allocated.
      block.data = static_cast<unsigned char*>(poolAlloc(block.pool, block.size, kThisFile, step));
      ASSERT_NE(block.data, nullptr) << "step " << step;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block.data) % 32, 0u);
      ASSERT_TRUE(allBytes(block.data, block.size, 0x00)) << "new data not zero, step " << step;
      // Read once while the header is fresh; later checks use this copy.
      block.blockSize = headerOf(block.data)->size;
      ASSERT_GE(block.blockSize, block.size + 44);
      std::memset(block.data, block.stamp, block.size);
      expectedBlocks[block.pool] += 1;
      expectedBytes[block.pool] += block.blockSize;
      live.push_back(block);
      touched = block.pool;
    } else {
      size_t which = random() % live.size();
      Live block = live[which];
      // The last entry fills the gap, which keeps removal cheap; the order of live doesn't matter.
      live[which] = live.back();
      live.pop_back();
      // Another block overlapping this one would have overwritten its stamp.
      ASSERT_TRUE(allBytes(block.data, block.size, block.stamp)) << "step " << step;
      // One release in three gets a random pool number from 0 to 8, which may be wrong or beyond
      // the four in use. The block must still leave the pool it came from, as the counts below
      // demand.
      poolFree(random() % 3 == 0 ? random() % 9 : block.pool, block.data);  // hints vary
      expectedBlocks[block.pool] -= 1;
      expectedBytes[block.pool] -= block.blockSize;
      touched = block.pool;
      PoolWalk walk = walkPool(block.pool);
      // The release may have emptied the chunk and given it back, so the old bytes are read only
      // if a walked chunk still covers them.
      if (chunkAlive(walk, block.data)) {
        ASSERT_TRUE(allBytes(block.data, block.size, 0xFD)) << "released data, step " << step;
        // The trailer is the last 8 bytes of the block: for a request of 100 in 160 bytes, data +
        // 120 to data + 127.
        ASSERT_TRUE(allBytes(block.data - 32 + block.blockSize - 8, 8, 0x7F))
            << "released trailer, step " << step;
      }
    }
    PoolWalk walk = walkPool(touched);
    ASSERT_EQ(walk.fault, "") << "step " << step << " pool " << touched;
    ASSERT_EQ(walk.blocksInUse, expectedBlocks[touched]) << "step " << step;
    ASSERT_EQ(walk.bytesInUse, expectedBytes[touched]) << "step " << step;
    if (walk.chunks.size() > mostChunks) mostChunks = static_cast<uint32_t>(walk.chunks.size());
    // Each step walks only the pool it touched; this wider pass finds damage done to another one.
    if (step % 100 == 0) {
      for (uint32_t pool = 0; pool < kPools; ++pool) {
        ASSERT_EQ(walkPool(pool).fault, "") << "step " << step << " pool " << pool;
      }
    }
  }
  EXPECT_GE(mostChunks, 3u) << "the run should reach past one chunk";
  // Drains what is left, checking each stamp a last time before the block goes.
  while (!live.empty()) {
    Live block = live.back();
    live.pop_back();
    ASSERT_TRUE(allBytes(block.data, block.size, block.stamp));
    poolFree(block.pool, block.data);
  }
  for (uint32_t pool = 0; pool < kPools; ++pool) {
    // With everything released, neighbours must have merged back into one free block per chunk.
    EXPECT_EQ(poolEmptyFault(pool), "") << "pool " << pool;
    HeapPoolInfo info;
    ASSERT_EQ(heapInspectPool(pool, &info), 1);
    EXPECT_EQ(info.chunkCount, 1u) << "emptied chunks other than the first go back";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRun, ::testing::Values(1u, 42u, 20261218u));

}  // namespace
