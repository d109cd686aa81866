/*
 * Walks a pool chunk by chunk and recomputes from raw headers what the heap claims about itself.
 * walkPool hands visitChunk to heapInspectChunks. For each chunk visitChunk runs checkChunk, which
 * first tiles the chunk with blocks, sorting their offsets into a free and a used set, then
 * follows the free ring and the in-use list against those sets. Only a pool whose chunks all pass
 * has its statistics compared with the counts. The first fault found is kept as text, and
 * poolEmptyFault builds on the same walk.
 */
#include "heap/tests/heap_check.h"

#include "heap/heap.h"

#include <cstring>
#include <set>
#include <sstream>

namespace {

// State carried from one chunk visit to the next. previousChunk starts at 0, so the first chunk
// has to hold 0 as its back link.
struct WalkContext {
  PoolWalk* walk;
  bool checkGuards;
  uint32_t previousChunk;
};

const HeapBlockHeader* at(const unsigned char* base, uint32_t offset) {
  return reinterpret_cast<const HeapBlockHeader*>(base + offset);
}

std::string describe(uint32_t chunk, uint32_t offset, const char* what) {
  std::ostringstream text;
  text << "chunk " << chunk << " offset " << offset << ": " << what;
  return text.str();
}

// Returns the first fault found in one chunk, or an empty text.
std::string checkChunk(WalkContext& context, uint32_t index, const unsigned char* base) {
  PoolWalk& walk = *context.walk;
  const HeapChunkHeader* head = reinterpret_cast<const HeapChunkHeader*>(base);
  if (head->signature != kHeapChunkSignature) return describe(index, 0, "chunk signature");
  if (head->prevChunk != context.previousChunk) return describe(index, 0, "previous chunk link");
  if (head->zero[0] != 0 || head->zero[1] != 0) return describe(index, 0, "reserved words");
  const uint32_t total = head->totalSize;
  // The smallest total accepted is 2 * 32 + 64 = 128 bytes.
  if (total % kHeapUnit != 0 || total < 2 * kHeapUnit + 64) return describe(index, 0, "total size");
  const HeapBlockHeader& sentinel = head->sentinel;
  if (sentinel.signature != kHeapFreeSignature || sentinel.size != 0 || sentinel.owner != index ||
      sentinel.endSignature != kHeapEndSignature) {
    return describe(index, kHeapSentinelOffset, "sentinel header");
  }

  WalkedChunk walked{index, base, total, 0};
  // Both sets are filled by the address-order walk, which uses no links. That makes them an
  // independent measure for the ring and the list checked further down.
  std::set<uint32_t> freeSet;
  std::set<uint32_t> usedSet;
  uint32_t offset = kHeapFirstBlockOffset;
  bool previousFree = false;
  while (offset < total) {
    const HeapBlockHeader* block = at(base, offset);
    bool inUse = block->signature == kHeapUsedSignature;
    if (!inUse && block->signature != kHeapFreeSignature) return describe(index, offset, "signature");
    if (block->endSignature != kHeapEndSignature) return describe(index, offset, "end signature");
    // The size is compared with total - offset, which can't wrap because the loop keeps offset
    // below total; offset + size could overflow on a damaged header. The lower bound also keeps a
    // zero size from stalling the loop.
    if (block->size % kHeapUnit != 0 || block->size < 2 * kHeapUnit ||
        block->size > total - offset) {
      return describe(index, offset, "block size");
    }
    if (block->owner != index) return describe(index, offset, "owner");
    if (!inUse && previousFree) return describe(index, offset, "two free blocks adjacent");
    if (inUse) {
      // The 44 bytes are the 32-byte header, at least 4 guard bytes and the 8-byte trailer. A
      // request of 20 needs 64 and exactly fills the smallest block.
      if (block->requested + 44 > block->size) return describe(index, offset, "requested size");
      const unsigned char* data = base + offset + kHeapUnit;
      const unsigned char* trailer = base + offset + block->size - 8;
      if (context.checkGuards) {
        // Guard bytes run from the end of the request up to the trailer. For 20 bytes in a 64-byte
        // block they are data[20] to data[23], and the trailer starts at data + 24.
        for (const unsigned char* guard = data + block->requested; guard < trailer; ++guard) {
          if (*guard != 0x7F) return describe(index, offset, "guard fill");
        }
      }
      uint32_t reference;
      std::memcpy(&reference, trailer, 4);
      // 0 and kHeapFileUnrecorded are accepted as they are; another value has to resolve to a file
      // text.
      if (reference != 0 && reference != kHeapFileUnrecorded && heapFileText(reference) == nullptr) {
        return describe(index, offset, "file reference");
      }
      usedSet.insert(offset);
      walked.blocksInUse += 1;
      walk.blocksInUse += 1;
      walk.bytesInUse += block->size;
    } else {
      freeSet.insert(offset);
    }
    walk.blocks.push_back(WalkedBlock{index, base + offset, block->size, inUse});
    previousFree = !inUse;
    offset += block->size;
  }
  if (offset != total) return describe(index, offset, "blocks do not end at the chunk's end");

  // Free ring: ascending from the sentinel, back to it, exactly the free blocks.
  uint32_t below = kHeapSentinelOffset;
  uint32_t current = sentinel.next;
  size_t ringCount = 0;
  while (current != kHeapSentinelOffset) {
    // Membership is tested before the block at current is read, so a wild link is reported and not
    // followed.
    if (freeSet.count(current) == 0) return describe(index, current, "free ring names no free block");
    if (current <= below) return describe(index, current, "free ring not ascending");
    if (at(base, current)->prev != below) return describe(index, current, "free ring back link");
    if (++ringCount > freeSet.size()) return describe(index, current, "free ring too long");
    below = current;
    current = at(base, current)->next;
  }
  // With no free blocks, below is still the sentinel's own offset, so an empty ring must point
  // back at itself.
  if (sentinel.prev != below) return describe(index, kHeapSentinelOffset, "sentinel back link");
  // Ring entries are all in freeSet and strictly ascending, hence distinct, so equal counts mean
  // equal sets.
  if (ringCount != freeSet.size()) return describe(index, 0, "free ring misses free blocks");
  // The rover may rest on the sentinel or on a free block, nothing else.
  if (head->rover != kHeapSentinelOffset && freeSet.count(head->rover) == 0) {
    return describe(index, head->rover, "rover names no free block");
  }

  // In-use list: newest first, back links, exactly the blocks in use.
  uint32_t newer = 0;
  // Here next leads to the older block and prev to the newer one, and 0 ends the list at both
  // ends.
  current = head->newest;
  size_t listCount = 0;
  while (current != 0) {
    if (usedSet.count(current) == 0) return describe(index, current, "in-use list names a non-block");
    if (at(base, current)->prev != newer) return describe(index, current, "in-use list back link");
    // This list follows age and not address, so no ascending check can stop a loop; the count
    // does.
    if (++listCount > usedSet.size()) return describe(index, current, "in-use list too long");
    newer = current;
    current = at(base, current)->next;
  }
  if (listCount != usedSet.size()) return describe(index, 0, "in-use list misses blocks");

  // Reached only by a chunk without fault. After a fault, walk.blocks and the totals may already
  // hold part of the chunk.
  walk.chunks.push_back(walked);
  return std::string();
}

// Once a fault is recorded, later chunks are no longer checked, so the text names the first one.
void visitChunk(void* raw, uint32_t index, const unsigned char* base) {
  WalkContext& context = *static_cast<WalkContext*>(raw);
  if (context.walk->fault.empty()) context.walk->fault = checkChunk(context, index, base);
  context.previousChunk = index;
}

}  // namespace

PoolWalk walkPool(uint32_t pool, bool checkGuards) {
  PoolWalk walk;
  WalkContext context{&walk, checkGuards, 0};
  uint32_t visited = heapInspectChunks(pool, visitChunk, &context);
  HeapPoolInfo info;
  // A pool that was never set up gives an empty walk without fault, provided no chunk was visited
  // for it.
  if (!heapInspectPool(pool, &info)) {
    if (walk.fault.empty() && visited != 0) walk.fault = "chunks in a pool not set up";
    return walk;
  }
  if (!walk.fault.empty()) return walk;
  std::ostringstream text;
  // This comparison comes first: once it holds, a nonzero visited guarantees that walk.chunks has
  // a front and a back for the next two conditions.
  if (visited != info.chunkCount) {
    text << "chunk count " << info.chunkCount << ", walked " << visited;
  } else if (visited != 0 && (info.firstChunk != walk.chunks.front().index ||
                              info.lastChunk != walk.chunks.back().index)) {
    text << "first or last chunk of the pool";
  } else if (visited != 0 &&
             reinterpret_cast<const HeapChunkHeader*>(walk.chunks.back().base)->nextChunk != 0) {
    text << "last chunk has a next chunk";
  } else if (info.blocksInUse != walk.blocksInUse) {
    text << "blocks in use " << info.blocksInUse << ", walked " << walk.blocksInUse;
  } else if (info.bytesInUse != walk.bytesInUse) {
    text << "bytes in use " << info.bytesInUse << ", walked " << walk.bytesInUse;
  } else if (info.peakBytes < info.bytesInUse) {
    text << "peak below bytes in use";
  }
  // When no branch matched, the text is empty, which means no fault.
  walk.fault = text.str();
  return walk;
}

std::vector<WalkedBlock> freeBlocks(const PoolWalk& walk) {
  std::vector<WalkedBlock> result;
  for (const WalkedBlock& block : walk.blocks) {
    if (!block.inUse) result.push_back(block);
  }
  return result;
}

std::string poolEmptyFault(uint32_t pool) {
  HeapPoolInfo info;
  // A zero-byte allocation, released at once, sets up a pool that has not been used yet.
  if (!heapInspectPool(pool, &info)) poolFree(pool, poolAlloc(pool, 0, __FILE__, __LINE__));
  PoolWalk walk = walkPool(pool);
  if (!walk.fault.empty()) return walk.fault;
  if (walk.blocksInUse != 0) return "blocks still in use";
  for (const WalkedChunk& chunk : walk.chunks) {
    bool spans = false;
    for (const WalkedBlock& block : walk.blocks) {
      // The block has to start at the first block offset and reach the chunk's end, so one
      // leftover split or unmerged neighbour is enough to fail.
      if (block.chunk == chunk.index && !block.inUse &&
          block.header == chunk.base + kHeapFirstBlockOffset &&
          block.size == chunk.totalSize - kHeapFirstBlockOffset) {
        spans = true;
      }
    }
    if (!spans) return "a chunk is not one free block";
  }
  return std::string();
}
