// Threads that allocate blocks, hand them to each other through shared slots and release the
// blocks that other threads allocated, in several pools at once; each block carries a stamp that
// is checked at release. Afterwards every pool must be whole and empty. Also run under TSan.
#include "heap/heap.h"
#include "heap/heap_inspect.h"
#include "heap/tests/heap_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

const char kThisFile[] = __FILE__;
const uint32_t kPools = 4;
const size_t kSlots = 256;

struct Slot {
  std::atomic<unsigned char*> data{nullptr};
};

// The first 8 bytes of each block hold its size and stamp; the rest repeats the stamp.
void stampBlock(unsigned char* data, uint32_t size, unsigned char stamp) {
  std::memset(data, stamp, size);
  if (size >= 8) {
    std::memcpy(data, &size, 4);
    data[4] = stamp;
  }
}

bool stampIntact(const unsigned char* data, uint32_t size, unsigned char stamp) {
  uint32_t start = 0;
  if (size >= 8) {
    uint32_t recorded;
    std::memcpy(&recorded, data, 4);
    if (recorded != size || data[4] != stamp) return false;
    start = 8;
  }
  for (uint32_t i = start; i < size; ++i) {
    if (data[i] != stamp) return false;
  }
  return true;
}

unsigned char stampFor(uint32_t size) { return static_cast<unsigned char>(size * 7 + 13); }

uint32_t randomSize(std::mt19937& random) {
  uint32_t pick = random() % 1000;
  if (pick < 900) return random() % 513;
  if (pick < 985) return 513 + random() % 6000;
  if (pick < 998) return 84160;
  return 524181;  // a chunk of its own, created and returned while others work
}

struct Shared {
  Slot slots[kSlots];
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
};

// A block's stamp follows from its size, which the receiving thread reads from the block's header.
void worker(Shared& shared, unsigned seed, int operations) {
  std::mt19937 random(seed);
  while (!shared.go.load(std::memory_order_acquire)) std::this_thread::yield();
  // All threads set up the same fresh pool at once.
  void* first = poolAlloc(5, 40, kThisFile, __LINE__);
  if (first == nullptr) shared.failures.fetch_add(1);
  poolFree(5, first);

  for (int op = 0; op < operations; ++op) {
    Slot& slot = shared.slots[random() % kSlots];
    unsigned char* mine = nullptr;
    if (random() % 2 == 0) {
      uint32_t pool = random() % kPools;
      uint32_t size = randomSize(random);
      mine = static_cast<unsigned char*>(poolAlloc(pool, size, kThisFile, op));
      if (mine == nullptr) {
        shared.failures.fetch_add(1);
        continue;
      }
      for (uint32_t i = 0; i < size; ++i) {
        if (mine[i] != 0) {
          shared.failures.fetch_add(1);
          break;
        }
      }
      stampBlock(mine, size, stampFor(size));
    }
    unsigned char* theirs = slot.data.exchange(mine, std::memory_order_acq_rel);
    if (theirs != nullptr) {
      uint32_t size = headerOf(theirs)->requested;
      if (!stampIntact(theirs, size, stampFor(size))) shared.failures.fetch_add(1);
      poolFree(random() % 9, theirs);  // the hint is often wrong on purpose
    }
  }
}

TEST(Threads, BlocksReleasedByOtherThreadsLeaveEveryPoolWhole) {
  const unsigned threads = 8;
  const int operations = 20000;
  Shared shared;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back(worker, std::ref(shared), 1000u + t, operations);
  }
  shared.go.store(true, std::memory_order_release);
  for (std::thread& t : pool) t.join();
  EXPECT_EQ(shared.failures.load(), 0);

  // Blocks still in slots: all pools hold exactly them.
  uint32_t inSlots = 0;
  uint32_t counted = 0;
  for (Slot& slot : shared.slots) {
    if (slot.data.load() != nullptr) ++inSlots;
  }
  for (uint32_t p = 0; p < kPools; ++p) {
    PoolWalk walk = walkPool(p);
    EXPECT_EQ(walk.fault, "") << "pool " << p;
    counted += walk.blocksInUse;
  }
  EXPECT_EQ(counted, inSlots);

  // Release the rest from several threads at once.
  std::vector<std::thread> drain;
  for (unsigned t = 0; t < 4; ++t) {
    drain.emplace_back([&shared, t] {
      for (size_t i = t; i < kSlots; i += 4) poolFree(0, shared.slots[i].data.exchange(nullptr));
    });
  }
  for (std::thread& t : drain) t.join();
  for (uint32_t p : {0u, 1u, 2u, 3u, 5u}) {
    EXPECT_EQ(poolEmptyFault(p), "") << "pool " << p;
    HeapPoolInfo info;
    ASSERT_EQ(heapInspectPool(p, &info), 1);
    EXPECT_EQ(info.chunkCount, 1u) << "pool " << p;
    EXPECT_EQ(info.bytesInUse, 0u);
  }
}

}  // namespace
