// The tracked heap's algorithm, portable: pools, chunks, the free ring and the in-use list.
// The words of headers that name other blocks or chunks hold offsets and table indices, never
// addresses (see heap/heap_inspect.h), so the 32-bit and 64-bit builds keep one layout and one code.
#include "heap/heap.h"
#include "heap/heap_inspect.h"
#include "heap/heap_system.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

// The chunk look-ups below run once or twice in every call; inlined, the chunk they describe stays
// in registers instead of being returned through memory.
#if defined(__GNUC__)
#define HEAP_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define HEAP_ALWAYS_INLINE inline
#endif

constexpr uint32_t kUnit = kHeapUnit;
constexpr uint32_t kFitTolerance = 128;
constexpr uint32_t kLargestRequest = 0x7FFFFFC0u;
constexpr uint32_t kMostUnits = 0x3FFFFFFu;
constexpr uint32_t kStandardChunkSize = 0x80000u;
constexpr uint32_t kGuardPattern = 0x7F7F7F7Fu;
constexpr uint32_t kFreeFill = 0xFD;
constexpr uint32_t kSearchDepth = 16;
constexpr uint32_t kTrailerSize = 8;
// How many blocks in use a release looks past, upwards, for its free neighbour before it walks
// the free ring instead.
constexpr uint32_t kScanBlocks = 16;

// On 32-bit Windows the address space holds at most 65,536 regions of the system's 64 KB
// allocation granularity, so the table can never run out there; natively a full table makes chunk
// creation fail like a refusal by the system.
constexpr uint32_t kChunkSlots = 65536;
constexpr uint32_t kFileSlots = 4096;

struct Pool {
  char name[16];
  std::atomic<uint32_t> ready;
  std::atomic<uint32_t> claims;
  HeapLockStorage lock;
  uint32_t chunkSize;
  uint32_t freeFill;
  uint32_t searchDepth;
  uint32_t guardPattern;
  uint32_t firstChunk;
  uint32_t lastChunk;
  uint32_t blocksInUse;
  uint32_t bytesInUse;
  uint32_t peakBytes;
};

Pool pools[kHeapPoolCount];
std::atomic<uint32_t> tableReady;
std::atomic<uint32_t> tableClaims;

// Chunk table: index -> start, size and owning pool of the chunk. Index 0 stays empty so that a
// zero owner word names no chunk. Entries change under the owning pool's lock; they are atomic
// because a release checks an owner word (which may be damaged) against any entry. The size kept
// here, outside the chunk, is how a damaged size word in a chunk header is recognised.
std::atomic<unsigned char*> chunkBases[kChunkSlots];
std::atomic<uint32_t> chunkSizes[kChunkSlots];
std::atomic<uint32_t> chunkPools[kChunkSlots];
std::atomic<uint32_t> chunkCursor;

// The callers' file-name texts, by address; entries are claimed once and never change again.
std::atomic<const char*> fileTexts[kFileSlots];

std::atomic<uint64_t> systemLimit;

// A chunk while the heap works on it.
struct Chunk {
  unsigned char* base;
  HeapChunkHeader* head;
  uint32_t index;
  uint32_t total;     // the chunk's size in bytes, header included; it never changes
  uint32_t lastUnit;  // offset of the chunk's last unit
  uint32_t unitsAboveSentinel;  // (lastUnit - sentinel offset) / 32, the bound blockAt checks
};

inline HeapBlockHeader* blockAt(const Chunk& chunk, uint32_t offset) {
  // A link that leaves the chunk or splits a unit is damage; stopping here keeps a bad word from
  // sending the heap into memory it does not own. Rotating the distance from the sentinel right by
  // five bits turns it into a unit count when it is whole, and moves any split unit's low bits to
  // the top when it is not, so one comparison rejects both; below the sentinel the subtraction
  // wraps to a count no chunk reaches. Every ring and list step passes here.
  uint32_t distance = offset - kHeapSentinelOffset;
  uint32_t rotated = (distance >> 5) | (distance << 27);
  if (rotated > chunk.unitsAboveSentinel) heapFatal();
  return reinterpret_cast<HeapBlockHeader*>(chunk.base + offset);
}

// Whether a block size is a whole number of units, at least one, and at most room bytes (room is
// itself a whole number of units, at least one): the rotation of blockAt, applied to a size.
inline bool sizeFits(uint32_t size, uint32_t room) {
  uint32_t beyond = size - kUnit;
  return ((beyond >> 5) | (beyond << 27)) <= ((room - kUnit) >> 5);
}

uint32_t offsetOf(const Chunk& chunk, const void* block) {
  return static_cast<uint32_t>(static_cast<const unsigned char*>(block) - chunk.base);
}

void* obtainFromSystem(size_t bytes) {
  uint64_t limit = systemLimit.load(std::memory_order_relaxed);
  if (limit != 0 && bytes > limit) return nullptr;
  return heapSystemObtain(bytes);
}

// Claims a free index for a chunk of this pool; the chunk's start is published later, once its
// header is written (publishChunk). Returns 0 when the table is full.
uint32_t claimChunkSlot(uint32_t poolNumber) {
  uint32_t start = chunkCursor.fetch_add(1, std::memory_order_relaxed);
  for (uint32_t step = 0; step < kChunkSlots; ++step) {
    uint32_t index = (start + step) % kChunkSlots;
    if (index == 0) continue;
    uint32_t unclaimed = 0;
    if (chunkPools[index].load(std::memory_order_relaxed) == 0 &&
        chunkPools[index].compare_exchange_strong(unclaimed, poolNumber + 1,
                                                  std::memory_order_acq_rel)) {
      return index;
    }
  }
  return 0;
}

void publishChunk(uint32_t index, unsigned char* base, uint32_t totalSize) {
  chunkSizes[index].store(totalSize, std::memory_order_relaxed);
  chunkBases[index].store(base, std::memory_order_release);
}

void withdrawChunk(uint32_t index) {
  chunkBases[index].store(nullptr, std::memory_order_release);
  chunkPools[index].store(0, std::memory_order_release);
}

// The chunk with this index if it is live and belongs to the pool, else a null base.
HEAP_ALWAYS_INLINE Chunk liveChunk(uint32_t poolNumber, uint32_t index) {
  Chunk chunk{nullptr, nullptr, index, 0, 0, 0};
  if (index == 0 || index >= kChunkSlots) return chunk;
  unsigned char* base = chunkBases[index].load(std::memory_order_acquire);
  if (base == nullptr || chunkPools[index].load(std::memory_order_relaxed) != poolNumber + 1) {
    return chunk;
  }
  const HeapChunkHeader* head = reinterpret_cast<const HeapChunkHeader*>(base);
  if (head->totalSize != chunkSizes[index].load(std::memory_order_relaxed)) return chunk;
  chunk.base = base;
  chunk.head = reinterpret_cast<HeapChunkHeader*>(base);
  chunk.total = head->totalSize;
  chunk.lastUnit = chunk.total - kUnit;
  chunk.unitsAboveSentinel = (chunk.lastUnit - kHeapSentinelOffset) >> 5;
  return chunk;
}

// The chunk behind an index of this pool's chunk list; a list that names anything else is damaged.
HEAP_ALWAYS_INLINE Chunk poolChunk(uint32_t poolNumber, uint32_t index) {
  Chunk chunk = liveChunk(poolNumber, index);
  if (chunk.base == nullptr || chunk.head->signature != kHeapChunkSignature) heapFatal();
  return chunk;
}

uint32_t fileReference(const char* file) {
  if (file == nullptr) return 0;
  uintptr_t key = reinterpret_cast<uintptr_t>(file);
  uint32_t mixed = static_cast<uint32_t>(key ^ (key >> 16 >> 16)) * 2654435761u;
  uint32_t home = mixed >> 20;  // 12 bits for 4096 slots
  for (uint32_t probe = 0; probe < kFileSlots; ++probe) {
    uint32_t slot = (home + probe) & (kFileSlots - 1);
    const char* seen = fileTexts[slot].load(std::memory_order_acquire);
    if (seen == nullptr) {
      if (fileTexts[slot].compare_exchange_strong(seen, file, std::memory_order_acq_rel) ||
          seen == file) {
        return slot + 1;
      }
    } else if (seen == file) {
      return slot + 1;
    }
  }
  return kHeapFileUnrecorded;
}

void setUpTable() {
  if (tableReady.load(std::memory_order_acquire)) return;
  if (tableClaims.fetch_add(1, std::memory_order_acq_rel) + 1 == 1) {
    for (Pool& pool : pools) {
      std::memset(pool.name, 0, sizeof pool.name);
      pool.ready.store(0, std::memory_order_relaxed);
      pool.claims.store(0, std::memory_order_relaxed);
      pool.chunkSize = pool.freeFill = pool.searchDepth = pool.guardPattern = 0;
      pool.firstChunk = pool.lastChunk = 0;
      pool.blocksInUse = pool.bytesInUse = pool.peakBytes = 0;
    }
    std::memcpy(pools[0].name, "malloc", 7);
    std::memcpy(pools[1].name, "new", 4);
    tableReady.store(1, std::memory_order_release);
    return;
  }
  while (!tableReady.load(std::memory_order_acquire)) heapSleepMs(5);
}

void setUpPool(uint32_t poolNumber) {
  setUpTable();
  Pool& pool = pools[poolNumber];
  if (pool.ready.load(std::memory_order_acquire)) return;
  if (pool.claims.fetch_add(1, std::memory_order_acq_rel) + 1 == 1) {
    heapLockInit(&pool.lock);
    pool.guardPattern = kGuardPattern;
    pool.chunkSize = kStandardChunkSize;
    pool.freeFill = kFreeFill;
    pool.searchDepth = kSearchDepth;
    pool.ready.store(1, std::memory_order_release);
    return;
  }
  while (!pool.ready.load(std::memory_order_acquire)) heapSleepMs(5);
}

// Under the pool's lock. Appends a chunk that can hold `units`; returns its index, or 0.
uint32_t createChunk(Pool& pool, uint32_t poolNumber, uint32_t units) {
  if (units > kMostUnits) return 0;
  uint32_t capacity = (pool.chunkSize - 33u) >> 5;
  if (capacity > kMostUnits) capacity = kMostUnits;
  if (units > capacity) capacity = units;
  size_t bytes = static_cast<size_t>(capacity) * kUnit + 2 * kUnit;
  void* region = obtainFromSystem(bytes);
  if (region == nullptr) {
    capacity = units;
    bytes = static_cast<size_t>(capacity) * kUnit + 2 * kUnit;
    region = obtainFromSystem(bytes);
    if (region == nullptr) return 0;
  }
  unsigned char* base = static_cast<unsigned char*>(region);
  uint32_t index = claimChunkSlot(poolNumber);
  if (index == 0) {
    heapSystemRelease(region, bytes);
    return 0;
  }
  HeapChunkHeader* head = reinterpret_cast<HeapChunkHeader*>(base);
  std::memset(head, 0, sizeof *head);
  head->signature = kHeapChunkSignature;
  head->totalSize = static_cast<uint32_t>(bytes);
  head->prevChunk = pool.lastChunk;
  if (pool.lastChunk != 0) {
    poolChunk(poolNumber, pool.lastChunk).head->nextChunk = index;
  } else {
    pool.firstChunk = index;
  }
  pool.lastChunk = index;

  HeapBlockHeader* whole = reinterpret_cast<HeapBlockHeader*>(base + kHeapFirstBlockOffset);
  whole->signature = kHeapFreeSignature;
  whole->size = capacity * kUnit;
  whole->next = kHeapSentinelOffset;
  whole->prev = kHeapSentinelOffset;
  whole->time = 0;
  whole->requested = 0;
  whole->owner = index;
  whole->endSignature = kHeapEndSignature;

  HeapBlockHeader& sentinel = head->sentinel;
  sentinel.signature = kHeapFreeSignature;
  sentinel.size = 0;
  sentinel.next = kHeapFirstBlockOffset;
  sentinel.prev = kHeapFirstBlockOffset;
  sentinel.time = 0;
  sentinel.requested = 0;
  sentinel.owner = index;
  sentinel.endSignature = kHeapEndSignature;
  head->rover = kHeapSentinelOffset;
  publishChunk(index, base, head->totalSize);
  return index;
}

struct Carved {
  unsigned char* block;
  uint32_t size;
};

// Under the pool's lock: finds a free block of at least `need` bytes, carves the new block from it
// and enters it in the in-use list. Returns a null block when no memory can be had.
Carved search(Pool& pool, uint32_t poolNumber, uint32_t size, uint32_t units, uint32_t need,
              uint32_t now) {
  if (pool.firstChunk == 0 && createChunk(pool, poolNumber, units) == 0) return Carved{nullptr, 0};

  uint32_t index = pool.firstChunk;
  while (index != 0) {
    Chunk chunk = poolChunk(poolNumber, index);
    // A ring longer than the chunk has units is a damaged ring, not a long search.
    const uint32_t mostSteps = chunk.total / kUnit + 1;

    // First fit, from the block after the rover round to the rover itself.
    const uint32_t rover = chunk.head->rover;
    uint32_t before = rover;
    uint32_t at = blockAt(chunk, rover)->next;
    uint32_t found = 0;
    uint32_t foundBefore = 0;
    HeapBlockHeader* foundBlock = nullptr;
    for (uint32_t steps = 0;; ++steps) {
      if (steps > mostSteps) heapFatal();
      HeapBlockHeader* visited = blockAt(chunk, at);
      if (visited->signature != kHeapFreeSignature) heapFatal();
      if (visited->size >= need) {
        found = at;
        foundBefore = before;
        foundBlock = visited;
        break;
      }
      if (at == rover) break;
      before = at;
      at = visited->next;
    }

    if (found == 0) {
      if (index == pool.lastChunk && createChunk(pool, poolNumber, units) == 0) {
        return Carved{nullptr, 0};
      }
      index = chunk.head->nextChunk;
      continue;
    }

    // Refinement: a first fit far too large may have a closer fit a few blocks further on.
    // Sizes are compared by their excess over the need, as unsigned values: a block too small
    // wraps to an excess larger than any block that fits, so "fits and is smaller" is one
    // comparison.
    uint32_t candidate = found;
    uint32_t candidateBefore = foundBefore;
    HeapBlockHeader* chosen = foundBlock;
    uint32_t candidateExcess = foundBlock->size - need;
    if (candidateExcess > kFitTolerance) {
      const uint32_t depth = pool.searchDepth;
      uint32_t stepBefore = found;
      uint32_t look = foundBlock->next;
      for (uint32_t step = 0; step < depth && look != found; ++step) {
        HeapBlockHeader* c = blockAt(chunk, look);
        uint32_t excess = c->size - need;
        if (c->size >= need) {
          // Slide down a run of shrinking blocks that still fit.
          for (;;) {
            uint32_t after = c->next;
            if (after == found) break;
            HeapBlockHeader* next = blockAt(chunk, after);
            uint32_t nextExcess = next->size - need;
            if (nextExcess >= excess) break;
            stepBefore = look;
            look = after;
            c = next;
            excess = nextExcess;
          }
          if (excess < candidateExcess) {
            if (c->signature != kHeapFreeSignature) heapFatal();
            candidate = look;
            candidateBefore = stepBefore;
            chosen = c;
            candidateExcess = excess;
            if (candidateExcess <= kFitTolerance) break;
          }
        }
        stepBefore = look;
        look = c->next;
      }
    }

    HeapBlockHeader* free = chosen;
    uint32_t blockOffset;
    uint32_t blockSize;
    HeapBlockHeader* block;
    if (candidateExcess == 0 || candidateExcess == kUnit) {
      // A remainder of one unit could hold no block; the caller gets it as extra guard fill.
      blockAt(chunk, free->prev)->next = free->next;
      blockAt(chunk, free->next)->prev = free->prev;
      blockOffset = candidate;
      blockSize = free->size;
      block = free;
    } else {
      free->size -= need;
      blockOffset = candidate + free->size;
      blockSize = need;
      block = blockAt(chunk, blockOffset);
    }

    block->signature = kHeapUsedSignature;
    block->size = blockSize;
    block->next = chunk.head->newest;
    block->prev = 0;
    block->time = now;
    block->requested = size;
    block->owner = index;
    block->endSignature = kHeapEndSignature;
    if (chunk.head->newest != 0) blockAt(chunk, chunk.head->newest)->prev = blockOffset;
    chunk.head->newest = blockOffset;
    chunk.head->rover = candidateBefore;

    pool.blocksInUse += 1;
    pool.bytesInUse += blockSize;
    if (pool.bytesInUse > pool.peakBytes) pool.peakBytes = pool.bytesInUse;
    return Carved{reinterpret_cast<unsigned char*>(block), blockSize};
  }
  return Carved{nullptr, 0};
}

// The pool whose chunks contain the address, looking at the hinted pool first; -1 for none.
// Each pool's chunk list is read under that pool's lock alone, released before the next is taken.
int ownerLookup(uint32_t hint, uintptr_t address) {
  const uint32_t first = hint & 0x7FFFFFFFu;
  // Turn 0 is the hinted pool (when it names one); turns 1 to 8 are pools 0 to 7, the hint skipped.
  for (uint32_t turn = first < kHeapPoolCount ? 0 : 1; turn <= kHeapPoolCount; ++turn) {
    const uint32_t poolNumber = turn == 0 ? first : turn - 1;
    if (turn != 0 && poolNumber == first) continue;
    Pool& pool = pools[poolNumber];
    if (!pool.ready.load(std::memory_order_acquire)) continue;
    bool holds = false;
    heapLockEnter(&pool.lock);
    for (uint32_t index = pool.firstChunk; index != 0;) {
      Chunk chunk = poolChunk(poolNumber, index);
      uintptr_t start = reinterpret_cast<uintptr_t>(chunk.base);
      if (address >= start && address - start < chunk.total) {
        holds = true;
        break;
      }
      index = chunk.head->nextChunk;
    }
    heapLockLeave(&pool.lock);
    if (holds) return static_cast<int>(poolNumber);
  }
  return -1;
}

void fillHeader(HeapBlockHeader* header, uint32_t fill) {
  std::memset(header, static_cast<int>(fill & 0xFF), sizeof *header);
}

// Under the pool's lock: verifies the block and returns it to its chunk's free ring, merged with
// free neighbours. Returns the chunk it went back to.
Chunk releaseBlock(Pool& pool, uint32_t poolNumber, HeapBlockHeader* header) {
  // The owner must be a live chunk of this pool, and the one that holds the block: links are
  // offsets within the owner, so a wrong owner would send every later step astray.
  Chunk chunk = liveChunk(poolNumber, header->owner);
  if (chunk.base == nullptr || chunk.head->signature != kHeapChunkSignature) heapFatal();
  unsigned char* base = chunk.base;
  const uint32_t total = chunk.total;
  unsigned char* at = reinterpret_cast<unsigned char*>(header);
  if (at < base + kHeapFirstBlockOffset || at >= base + total) heapFatal();
  const uint32_t offset = offsetOf(chunk, header);
  if (!sizeFits(header->size, total - offset)) heapFatal();
  const uint32_t end = offset + header->size;

  HeapBlockHeader* newer = nullptr;
  HeapBlockHeader* older = nullptr;
  if (header->prev != 0) {
    newer = blockAt(chunk, header->prev);
    if (newer->signature != kHeapUsedSignature || newer->next != offset) heapFatal();
  } else if (chunk.head->newest != offset) {
    heapFatal();
  }
  if (header->next != 0) {
    older = blockAt(chunk, header->next);
    if (older->signature != kHeapUsedSignature || older->prev != offset) heapFatal();
  }

  // A valid block has room for its data, at least 4 guard bytes and the trailer; a requested size
  // that leaves no room for the guard word is damage, and reading it could leave the chunk.
  if (static_cast<uint64_t>(header->requested) + kUnit + 4 > header->size) heapFatal();
  unsigned char* data = at + kUnit;
  uint32_t guard;
  std::memcpy(&guard, data + header->requested, sizeof guard);
  if (guard != pool.guardPattern) heapFatal();

  if (end != total) {
    // end lies inside the chunk on a unit boundary: the size was checked against the chunk.
    uint32_t following = reinterpret_cast<const HeapBlockHeader*>(base + end)->signature;
    if (following != kHeapUsedSignature && following != kHeapFreeSignature) heapFatal();
  }

  std::memcpy(at + header->size - kTrailerSize, &pool.guardPattern, 4);
  std::memcpy(at + header->size - kTrailerSize + 4, &pool.guardPattern, 4);
  pool.bytesInUse -= header->size;
  pool.blocksInUse -= 1;

  header->signature = kHeapFreeSignature;
  if (newer != nullptr) {
    newer->next = header->next;
  } else {
    chunk.head->newest = header->next;
  }
  if (older != nullptr) older->prev = header->prev;

  // The free ring is in address order: find the free blocks A below and B above the block.
  // First look upwards in address order, past a few blocks in use, for the next free block: that is
  // B, and A is the block before it in the ring. This reads headers next to the block and is short
  // wherever free blocks are many. Failing that, walk the ring from the rover, which is short where
  // free blocks are few. Both ways arrive at the same A and B in a whole chunk, and A and B are
  // checked before anything is linked.
  uint32_t a = 0;
  uint32_t b = 0;
  HeapBlockHeader* blockA = nullptr;
  HeapBlockHeader* blockB = nullptr;
  uint32_t scan = end;
  for (uint32_t passed = 0; passed <= kScanBlocks; ++passed) {
    if (scan == total) {
      blockB = &chunk.head->sentinel;  // no free block above: B is the sentinel, where the ring wraps
      break;
    }
    // scan stays on a unit boundary inside the chunk: it starts at the block's checked end and
    // moves only by sizes checked against the room left.
    HeapBlockHeader* above = reinterpret_cast<HeapBlockHeader*>(base + scan);
    if (above->signature == kHeapFreeSignature) {
      blockB = above;
      break;
    }
    if (above->signature != kHeapUsedSignature || !sizeFits(above->size, total - scan)) heapFatal();
    scan += above->size;
  }
  if (blockB != nullptr) {
    b = offsetOf(chunk, blockB);
    a = blockB->prev;
    blockA = blockAt(chunk, a);
    if (blockA->signature != kHeapFreeSignature || blockA->next != b) heapFatal();
    if (!(a < offset && offset < b) && !(b <= a && (offset > a || offset < b))) heapFatal();
  } else {
    a = chunk.head->rover;
    blockA = blockAt(chunk, a);
    b = blockA->next;
    const uint32_t mostSteps = total / kUnit + 1;
    for (uint32_t steps = 0;; ++steps) {
      if (steps > mostSteps || blockA->signature != kHeapFreeSignature) heapFatal();
      blockB = blockAt(chunk, b);
      if (a < offset && offset < b) break;
      if (b <= a && (offset > a || offset < b)) break;
      a = b;
      blockA = blockB;
      b = blockB->next;
    }
  }
  if (blockB->signature != kHeapFreeSignature || blockB->endSignature != kHeapEndSignature) {
    heapFatal();
  }
  if (offset < b && end > b) heapFatal();

  std::memset(data, static_cast<int>(pool.freeFill & 0xFF), header->requested);

  header->next = b;
  header->prev = a;
  blockA->next = offset;
  blockB->prev = offset;
  chunk.head->rover = a;

  if (end == b) {
    header->next = blockB->next;
    blockAt(chunk, blockB->next)->prev = offset;
    header->size += blockB->size;
    fillHeader(blockB, pool.freeFill);
  }
  if (a + blockA->size == offset) {
    blockA->next = header->next;
    blockAt(chunk, header->next)->prev = a;
    blockA->size += header->size;
    fillHeader(header, pool.freeFill);
  }
  return chunk;
}

// Under the pool's lock: unlinks an emptied chunk that is not the pool's first and gives it back.
void returnChunk(Pool& pool, uint32_t poolNumber, const Chunk& chunk) {
  uint32_t previous = chunk.head->prevChunk;
  uint32_t next = chunk.head->nextChunk;
  poolChunk(poolNumber, previous).head->nextChunk = next;
  if (next != 0) {
    poolChunk(poolNumber, next).head->prevChunk = previous;
  } else {
    pool.lastChunk = previous;
  }
  size_t bytes = chunk.head->totalSize;
  chunk.head->signature = 0;
  withdrawChunk(chunk.index);
  heapSystemRelease(chunk.base, bytes);
}

}  // namespace

void* poolAlloc(uint32_t pool, uint32_t size, const char* file, int32_t line) {
  if (size > kLargestRequest) return nullptr;
  uint32_t poolNumber = pool & 0x7FFFFFFFu;
  if (poolNumber >= kHeapPoolCount) return nullptr;
  Pool& record = pools[poolNumber];
  if (!record.ready.load(std::memory_order_acquire)) setUpPool(poolNumber);

  uint32_t units = ((size + 43u) >> 5) + 1;
  uint32_t need = units * kUnit;
  uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  uint32_t reference = fileReference(file);

  heapLockEnter(&record.lock);
  Carved carved = search(record, poolNumber, size, units, need, now);
  heapLockLeave(&record.lock);
  if (carved.block == nullptr) return nullptr;

  unsigned char* data = carved.block + kUnit;
  std::memset(data, 0, size);
  std::memset(data + size, static_cast<int>(record.guardPattern & 0xFF),
              carved.size - size - kUnit - kTrailerSize);
  uint32_t site = static_cast<uint32_t>(line);
  std::memcpy(carved.block + carved.size - kTrailerSize, &reference, 4);
  std::memcpy(carved.block + carved.size - kTrailerSize + 4, &site, 4);
  return data;
}

void poolFree(uint32_t pool, void* pointer) {
  if (pointer == nullptr) return;
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  // Every block's data starts on a unit boundary; anything else was never handed out.
  if ((address & (kUnit - 1)) != 0) heapFatal();
  uintptr_t headerAddress = address - kUnit;
  int owner = ownerLookup(pool, headerAddress);
  if (owner < 0) heapFatal();

  HeapBlockHeader* header = reinterpret_cast<HeapBlockHeader*>(headerAddress);
  if (header->signature != kHeapUsedSignature || header->endSignature != kHeapEndSignature ||
      header->size < kUnit || header->size - kUnit < header->requested) {
    heapFatal();
  }

  uint32_t poolNumber = static_cast<uint32_t>(owner);
  Pool& record = pools[poolNumber];
  heapLockEnter(&record.lock);
  Chunk chunk = releaseBlock(record, poolNumber, header);
  if (chunk.head->newest == 0 && chunk.index != record.firstChunk) {
    returnChunk(record, poolNumber, chunk);
  }
  heapLockLeave(&record.lock);
}

int heapInspectPool(uint32_t pool, HeapPoolInfo* info) {
  uint32_t poolNumber = pool & 0x7FFFFFFFu;
  if (poolNumber >= kHeapPoolCount || !pools[poolNumber].ready.load(std::memory_order_acquire)) {
    return 0;
  }
  Pool& record = pools[poolNumber];
  heapLockEnter(&record.lock);
  std::memcpy(info->name, record.name, sizeof info->name);
  info->chunkSize = record.chunkSize;
  info->freeFill = record.freeFill;
  info->searchDepth = record.searchDepth;
  info->guardPattern = record.guardPattern;
  info->firstChunk = record.firstChunk;
  info->lastChunk = record.lastChunk;
  info->chunkCount = 0;
  for (uint32_t index = record.firstChunk; index != 0;) {
    info->chunkCount += 1;
    index = poolChunk(poolNumber, index).head->nextChunk;
  }
  info->blocksInUse = record.blocksInUse;
  info->bytesInUse = record.bytesInUse;
  info->peakBytes = record.peakBytes;
  heapLockLeave(&record.lock);
  return 1;
}

uint32_t heapInspectChunks(uint32_t pool, HeapChunkVisitor visit, void* context) {
  uint32_t poolNumber = pool & 0x7FFFFFFFu;
  if (poolNumber >= kHeapPoolCount || !pools[poolNumber].ready.load(std::memory_order_acquire)) {
    return 0;
  }
  Pool& record = pools[poolNumber];
  uint32_t count = 0;
  heapLockEnter(&record.lock);
  for (uint32_t index = record.firstChunk; index != 0;) {
    Chunk chunk = poolChunk(poolNumber, index);
    visit(context, index, chunk.base);
    count += 1;
    index = chunk.head->nextChunk;
  }
  heapLockLeave(&record.lock);
  return count;
}

const unsigned char* heapChunkBase(uint32_t chunkIndex) {
  if (chunkIndex == 0 || chunkIndex >= kChunkSlots) return nullptr;
  return chunkBases[chunkIndex].load(std::memory_order_acquire);
}

const char* heapFileText(uint32_t reference) {
  if (reference == 0 || reference > kFileSlots) return nullptr;
  return fileTexts[reference - 1].load(std::memory_order_acquire);
}

void heapSetSystemLimit(uint64_t maxBytes) {
  systemLimit.store(maxBytes, std::memory_order_relaxed);
}
