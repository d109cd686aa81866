// The tracked heap's rules, case by case: sizes, refusals, fills, merging, the choice of free block,
// and the life of chunks. Each test works in the pool named in it and leaves that pool as it found
// it (pool 7 alone is used by one test, which needs a pool never used before).
#include "heap/heap.h"
#include "heap/heap_inspect.h"
#include "heap/tests/heap_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const char kThisFile[] = __FILE__;

HeapPoolInfo poolInfo(uint32_t pool) {
  HeapPoolInfo info{};
  EXPECT_EQ(heapInspectPool(pool, &info), 1) << "pool " << pool;
  return info;
}

bool allBytes(const void* start, size_t count, unsigned char value) {
  const unsigned char* p = static_cast<const unsigned char*>(start);
  return std::all_of(p, p + count, [value](unsigned char b) { return b == value; });
}

uint32_t trailerWord(void* data, int which) {
  HeapBlockHeader* header = headerOf(data);
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<unsigned char*>(header) + header->size - 8 + 4 * which, 4);
  return word;
}

uint32_t guardLength(void* data) {
  HeapBlockHeader* header = headerOf(data);
  const unsigned char* p = static_cast<unsigned char*>(data) + header->requested;
  const unsigned char* trailer = reinterpret_cast<unsigned char*>(header) + header->size - 8;
  uint32_t count = 0;
  while (p + count < trailer && p[count] == 0x7F) ++count;
  return count;
}

// ---- size rule ------------------------------------------------------------------------------

struct SizeCase {
  uint32_t size;
  uint32_t blockSize;
  uint32_t guard;
};

class SizeRule : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeRule, BlockHeaderGuardAndTrailerFollowTheRequest) {
  const SizeCase c = GetParam();
  ASSERT_EQ(poolEmptyFault(0), "");
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  void* p = poolAlloc(0, c.size, kThisFile, 4242);
  uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  HeapBlockHeader* h = headerOf(p);
  EXPECT_EQ(h->signature, kHeapUsedSignature);
  EXPECT_EQ(h->endSignature, kHeapEndSignature);
  EXPECT_EQ(h->size, c.blockSize);
  EXPECT_EQ(h->requested, c.size);
  EXPECT_GE(h->time, before);
  EXPECT_LE(h->time, after);
  EXPECT_TRUE(allBytes(p, c.size, 0x00));
  EXPECT_EQ(guardLength(p), c.guard);
  EXPECT_EQ(heapFileText(trailerWord(p, 0)), kThisFile);  // the caller's text itself, no copy
  EXPECT_EQ(trailerWord(p, 1), 4242u);
  const unsigned char* chunk = heapChunkBase(h->owner);
  ASSERT_NE(chunk, nullptr);
  EXPECT_LT(chunk, reinterpret_cast<unsigned char*>(h));
  EXPECT_EQ(walkPool(0).fault, "");
  poolFree(0, p);
  EXPECT_EQ(poolEmptyFault(0), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeRule,
                         ::testing::Values(SizeCase{0, 64, 24}, SizeCase{1, 64, 23},
                                           SizeCase{20, 64, 4}, SizeCase{21, 96, 35},
                                           SizeCase{52, 96, 4}, SizeCase{53, 128, 35},
                                           SizeCase{1000, 1056, 16},
                                           SizeCase{84160, 84224, 24},
                                           SizeCase{524180, 524224, 4}));

// ---- refusals -------------------------------------------------------------------------------

struct Refusal {
  uint32_t pool;
  uint32_t size;
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, GivesNullAndChangesNothing) {
  ASSERT_EQ(poolEmptyFault(0), "");
  HeapPoolInfo before = poolInfo(0);
  EXPECT_EQ(poolAlloc(GetParam().pool, GetParam().size, kThisFile, __LINE__), nullptr);
  HeapPoolInfo after = poolInfo(0);
  EXPECT_EQ(after.chunkCount, before.chunkCount);
  EXPECT_EQ(after.blocksInUse, before.blocksInUse);
  EXPECT_EQ(after.peakBytes, before.peakBytes);
  EXPECT_EQ(poolEmptyFault(0), "");
}

INSTANTIATE_TEST_SUITE_P(Requests, Refused,
                         ::testing::Values(Refusal{0, 0x7FFFFFC1u}, Refusal{0, 0xFFFFFFFFu},
                                           Refusal{8, 0}, Refusal{0x7FFFFFFFu, 16},
                                           Refusal{0x80000008u, 16}, Refusal{0xFFFFFFFFu, 0},
                                           // 0x4000000 units: more than any chunk may hold
                                           Refusal{0, 0x7FFFFFC0u}));

TEST(PoolNumber, TopBitIsIgnoredAndTheHintOnlySaysWhereToLookFirst) {
  ASSERT_EQ(poolEmptyFault(2), "");
  const uint32_t hints[] = {2, 0, 5, 7, 8, 0x80000002u, 0x7FFFFFFFu, 0xFFFFFFFFu};
  for (uint32_t hint : hints) {
    void* p = poolAlloc(0x80000002u, 100, kThisFile, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(poolInfo(2).blocksInUse, 1u);
    poolFree(hint, p);
    EXPECT_EQ(poolInfo(2).blocksInUse, 0u) << "hint " << hint;
  }
  EXPECT_EQ(poolEmptyFault(2), "");

  ASSERT_EQ(poolEmptyFault(0), "");
  void* p = poolAlloc(0x80000000u, 0, kThisFile, __LINE__);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(poolInfo(0).blocksInUse, 1u);
  poolFree(0x80000000u, p);
  EXPECT_EQ(poolEmptyFault(0), "");
}

TEST(PoolTable, NamesAndSettings) {
  for (uint32_t pool = 0; pool < 3; ++pool) poolFree(pool, poolAlloc(pool, 1, kThisFile, __LINE__));
  const char* names[] = {"malloc", "new", ""};
  for (uint32_t pool = 0; pool < 3; ++pool) {
    HeapPoolInfo info = poolInfo(pool);
    EXPECT_STREQ(info.name, names[pool]);
    EXPECT_EQ(info.chunkSize, 0x80000u);
    EXPECT_EQ(info.freeFill, 0xFDu);
    EXPECT_EQ(info.searchDepth, 16u);
    EXPECT_EQ(info.guardPattern, 0x7F7F7F7Fu);
  }
  HeapPoolInfo unused;
  EXPECT_EQ(heapInspectPool(8, &unused), 0);
}

// ---- distinct blocks, fills ------------------------------------------------------------------

TEST(ZeroBytes, EachRequestGetsItsOwnTwoUnitBlock) {
  ASSERT_EQ(poolEmptyFault(0), "");
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) {
    void* p = poolAlloc(0, 0, kThisFile, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(headerOf(p)->size, 64u);
    blocks.push_back(p);
  }
  std::vector<void*> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(walkPool(0).fault, "");
  for (void* p : blocks) poolFree(0, p);
  EXPECT_EQ(poolEmptyFault(0), "");
}

TEST(Release, NullIsIgnored) {
  ASSERT_EQ(poolEmptyFault(0), "");
  void* keep = poolAlloc(0, 10, kThisFile, __LINE__);
  HeapPoolInfo before = poolInfo(0);
  poolFree(0, nullptr);
  poolFree(0xFFFFFFFFu, nullptr);
  HeapPoolInfo after = poolInfo(0);
  EXPECT_EQ(after.blocksInUse, before.blocksInUse);
  EXPECT_EQ(after.bytesInUse, before.bytesInUse);
  poolFree(0, keep);
  EXPECT_EQ(poolEmptyFault(0), "");
}

TEST(Trailer, KeepsTheCallersTextAndLine) {
  ASSERT_EQ(poolEmptyFault(0), "");
  static const char otherFile[] = "other.cpp";
  void* a = poolAlloc(0, 5, kThisFile, 17);
  void* b = poolAlloc(0, 5, otherFile, -3);
  void* c = poolAlloc(0, 5, nullptr, 0);
  void* d = poolAlloc(0, 5, kThisFile, 18);
  EXPECT_EQ(heapFileText(trailerWord(a, 0)), kThisFile);
  EXPECT_EQ(heapFileText(trailerWord(b, 0)), otherFile);
  EXPECT_EQ(trailerWord(c, 0), 0u);
  EXPECT_EQ(trailerWord(a, 0), trailerWord(d, 0));
  EXPECT_NE(trailerWord(a, 0), trailerWord(b, 0));
  EXPECT_EQ(static_cast<int32_t>(trailerWord(b, 1)), -3);
  for (void* p : {a, b, c, d}) poolFree(0, p);
  EXPECT_EQ(poolEmptyFault(0), "");
}

class ReleasedFill : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ReleasedFill, DataReadsFdThenZeroWhenHandedOutAgain) {
  const uint32_t size = GetParam();
  ASSERT_EQ(poolEmptyFault(0), "");
  unsigned char* keep = static_cast<unsigned char*>(poolAlloc(0, 64, kThisFile, __LINE__));
  unsigned char* p = static_cast<unsigned char*>(poolAlloc(0, size, kThisFile, __LINE__));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x55, size);
  unsigned char* trailer = p - 32 + headerOf(p)->size - 8;
  poolFree(0, p);
  // The block merged into the free block below it: its header went to 0xFD as well.
  EXPECT_TRUE(allBytes(p - 32, 32, 0xFD));
  EXPECT_TRUE(allBytes(p, size, 0xFD));
  EXPECT_TRUE(allBytes(trailer, 8, 0x7F));
  unsigned char* again = static_cast<unsigned char*>(poolAlloc(0, size, kThisFile, __LINE__));
  EXPECT_EQ(again, p);  // carved from the top of the same free block
  EXPECT_TRUE(allBytes(again, size, 0x00));
  poolFree(0, again);
  poolFree(0, keep);
  EXPECT_EQ(poolEmptyFault(0), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReleasedFill, ::testing::Values(1u, 20u, 100u, 5000u, 84160u));

// ---- merging --------------------------------------------------------------------------------

class MergeOrder : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(MergeOrder, NeighboursJoinAndEmptyChunkIsOneFreeBlock) {
  ASSERT_EQ(poolEmptyFault(0), "");
  const PoolWalk start = walkPool(0);
  void* blocks[3];
  for (void*& p : blocks) p = poolAlloc(0, 200, kThisFile, __LINE__);  // highest first
  size_t freed = 0;
  for (int which : GetParam()) {
    poolFree(0, blocks[which]);
    ++freed;
    PoolWalk walk = walkPool(0);
    ASSERT_EQ(walk.fault, "") << "after releasing " << which;
    // Every free block stands between blocks in use: count the runs the model expects.
    bool isFree[3] = {false, false, false};
    for (size_t i = 0; i < freed; ++i) isFree[GetParam()[i]] = true;
    size_t expected = 1;  // the rest of the chunk below the three, joined with block 2 if free
    if (isFree[0] && !isFree[1]) expected += 1;
    if (isFree[1] && !isFree[2]) expected += 1;
    EXPECT_EQ(freeBlocks(walk).size(), expected) << "after releasing " << which;
  }
  EXPECT_EQ(poolEmptyFault(0), "");
  EXPECT_EQ(walkPool(0).blocks.size(), start.blocks.size());
}

INSTANTIATE_TEST_SUITE_P(Orders, MergeOrder,
                         ::testing::Values(std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 1},
                                           std::vector<int>{1, 0, 2}, std::vector<int>{1, 2, 0},
                                           std::vector<int>{2, 0, 1}, std::vector<int>{2, 1, 0}));

// A release looks upwards past a few blocks in use for its free neighbour, else walks the free
// ring; either way the block must land in its place.
struct PlaceCase {
  int above;      // blocks in use between the released block and the hole at the top
  bool topFirst;  // the hole is made before the block is released (else after)
};

class PlaceInRing : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceInRing, ReleasedBlockBelowManyBlocksInUseJoinsTheRing) {
  const int above = GetParam().above;
  ASSERT_EQ(poolEmptyFault(0), "");
  void* top = poolAlloc(0, 300, kThisFile, __LINE__);  // freed first: a hole at the very top
  std::vector<void*> blocks;
  for (int i = 0; i < above; ++i) blocks.push_back(poolAlloc(0, 40, kThisFile, __LINE__));
  unsigned char* p = static_cast<unsigned char*>(poolAlloc(0, 100, kThisFile, __LINE__));
  void* below = poolAlloc(0, 40, kThisFile, __LINE__);  // keeps p off the rest of the chunk
  if (GetParam().topFirst) poolFree(0, top);
  poolFree(0, p);
  if (!GetParam().topFirst) poolFree(0, top);
  PoolWalk walk = walkPool(0);
  EXPECT_EQ(walk.fault, "");
  std::vector<WalkedBlock> free = freeBlocks(walk);
  EXPECT_EQ(free.size(), 3u);  // the rest of the chunk, p, the hole at the top
  if (free.size() == 3) {
    EXPECT_EQ(free[1].header, p - 32);
  }
  for (void* b : blocks) poolFree(0, b);
  poolFree(0, below);
  EXPECT_EQ(poolEmptyFault(0), "");
}

INSTANTIATE_TEST_SUITE_P(BlocksAbove, PlaceInRing,
                         ::testing::Values(PlaceCase{1, true}, PlaceCase{15, true},
                                           PlaceCase{16, true}, PlaceCase{17, true},
                                           PlaceCase{40, true}, PlaceCase{1, false},
                                           PlaceCase{16, false}, PlaceCase{17, false},
                                           PlaceCase{40, false}));

// ---- choice of the free block ---------------------------------------------------------------

// Builds free holes of the given block sizes in pool 1, in ascending address order, each between
// blocks in use, with the rover just below the first hole; the next search meets them in order.
struct Holes {
  std::vector<unsigned char*> headers;  // header address of each hole
  std::vector<void*> keep;              // blocks in use that separate them
};

Holes makeHoles(const std::vector<uint32_t>& sizes) {
  Holes holes;
  holes.headers.resize(sizes.size());
  holes.keep.push_back(poolAlloc(1, 0, kThisFile, __LINE__));  // the top of the chunk
  std::vector<void*> hole(sizes.size());
  for (size_t i = sizes.size(); i-- > 0;) {  // blocks are carved downwards
    hole[i] = poolAlloc(1, requestFor(sizes[i]), kThisFile, __LINE__);
    holes.headers[i] = static_cast<unsigned char*>(hole[i]) - 32;
    holes.keep.push_back(poolAlloc(1, 0, kThisFile, __LINE__));
  }
  for (size_t i = sizes.size(); i-- > 0;) poolFree(1, hole[i]);  // lowest last: rover below it
  return holes;
}

struct ChoiceCase {
  const char* name;
  std::vector<uint32_t> holes;  // block sizes in ring order
  uint32_t need;                // block size the request needs
  size_t taken;                 // index of the hole the block comes from
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, TakesTheHoleTheSearchRulesName) {
  const ChoiceCase& c = GetParam();
  ASSERT_EQ(poolEmptyFault(1), "");
  Holes holes = makeHoles(c.holes);
  ASSERT_EQ(walkPool(1).fault, "");
  const uint32_t request = requestFor(c.need);
  unsigned char* p = static_cast<unsigned char*>(poolAlloc(1, request, kThisFile, __LINE__));
  ASSERT_NE(p, nullptr);
  const uint32_t holeSize = c.holes[c.taken];
  const bool whole = holeSize - c.need <= 32;
  unsigned char* expected = holes.headers[c.taken] + (whole ? 0 : holeSize - c.need) + 32;
  EXPECT_EQ(p, expected);
  EXPECT_EQ(headerOf(p)->size, whole ? holeSize : c.need);
  EXPECT_EQ(guardLength(p), headerOf(p)->size - request - 40);
  EXPECT_TRUE(allBytes(p, request, 0));
  PoolWalk walk = walkPool(1);
  EXPECT_EQ(walk.fault, "");
  // The next search starts after the free block met just before the one taken: the block below the
  // first hole (the rest of the chunk) or the hole before it in the ring.
  HeapChunkHeader* chunk = reinterpret_cast<HeapChunkHeader*>(
      const_cast<unsigned char*>(heapChunkBase(headerOf(p)->owner)));
  const unsigned char* base = reinterpret_cast<unsigned char*>(chunk);
  const uint32_t before =
      c.taken == 0 ? uint32_t{kHeapFirstBlockOffset}
                   : static_cast<uint32_t>(holes.headers[c.taken - 1] - base);
  EXPECT_EQ(chunk->rover, before);
  poolFree(1, p);
  // A release leaves the rover at the free block below the released one.
  EXPECT_EQ(chunk->rover, whole ? before : static_cast<uint32_t>(holes.headers[c.taken] - base));
  for (void* k : holes.keep) poolFree(1, k);
  EXPECT_EQ(poolEmptyFault(1), "");
}

std::vector<uint32_t> withFillers(uint32_t first, size_t fillers, std::vector<uint32_t> rest) {
  std::vector<uint32_t> sizes{first};
  sizes.insert(sizes.end(), fillers, 64);  // too small for the request: passed by
  sizes.insert(sizes.end(), rest.begin(), rest.end());
  return sizes;
}

const uint32_t N = 512;

INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    ::testing::Values(
        ChoiceCase{"Exact", {N}, N, 0},
        ChoiceCase{"OneUnitOverIsHandedOutWhole", {N + 32}, N, 0},
        ChoiceCase{"TwoUnitsOverIsSplitAtTheTop", {N + 64}, N, 0},
        ChoiceCase{"WithinToleranceTakenAtOnce", {N + 128, N}, N, 0},
        ChoiceCase{"TooSmallHolesArePassedBy", {64, 96, N - 32, N + 96}, N, 3},
        ChoiceCase{"CloserFitRightAfter", withFillers(N + 256, 0, {N + 64}), N, 1},
        ChoiceCase{"CloserFitAfterThreeSteps", withFillers(N + 256, 3, {N + 64}), N, 4},
        ChoiceCase{"CloserFitAtTheSixteenthStep", withFillers(N + 256, 15, {N + 64}), N, 16},
        ChoiceCase{"CloserFitBeyondTheDepthIsNotSeen", withFillers(N + 256, 16, {N + 64}), N, 0},
        ChoiceCase{"SmallerButStillLooseBecomesCandidate", withFillers(N + 512, 2, {N + 256}), N,
                   3},
        ChoiceCase{"LargerLaterHoleIsIgnored", withFillers(N + 256, 1, {N + 1024}), N, 0},
        // At the sixteenth step a run of shrinking fits is followed without counting steps.
        ChoiceCase{"ShrinkingRunDoesNotCountSteps",
                   withFillers(N + 1024, 15, {N + 800, N + 600, N + 64}), N, 18},
        ChoiceCase{"ShrinkingRunStopsAtTooSmall",
                   withFillers(N + 1024, 0, {N + 800, N - 32, N + 64}), N, 3}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// ---- chunks ---------------------------------------------------------------------------------

TEST(Chunks, LargestStandardRequestFillsAnEmptyChunkExactly) {
  ASSERT_EQ(poolEmptyFault(2), "");
  HeapPoolInfo before = poolInfo(2);
  void* p = poolAlloc(2, 524180, kThisFile, __LINE__);
  ASSERT_NE(p, nullptr);
  HeapPoolInfo info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, before.chunkCount);
  EXPECT_EQ(static_cast<unsigned char*>(p), heapChunkBase(info.firstChunk) + 96);
  EXPECT_EQ(headerOf(p)->size, 524288u - 64u);
  PoolWalk walk = walkPool(2);
  EXPECT_EQ(walk.fault, "");
  EXPECT_TRUE(freeBlocks(walk).empty());
  poolFree(2, p);
  EXPECT_EQ(poolEmptyFault(2), "");
}

TEST(Chunks, OversizeRequestGetsItsOwnChunkWhichGoesBack) {
  ASSERT_EQ(poolEmptyFault(2), "");
  HeapPoolInfo before = poolInfo(2);
  ASSERT_EQ(before.chunkCount, 1u);
  void* p = poolAlloc(2, 524181, kThisFile, __LINE__);
  ASSERT_NE(p, nullptr);
  HeapPoolInfo info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 2u);
  EXPECT_EQ(info.firstChunk, before.firstChunk);
  const HeapChunkHeader* own = reinterpret_cast<const HeapChunkHeader*>(heapChunkBase(info.lastChunk));
  EXPECT_EQ(own->totalSize, 524256u + 64u);
  EXPECT_EQ(headerOf(p)->owner, info.lastChunk);
  EXPECT_EQ(walkPool(2).fault, "");
  const uint32_t ownIndex = info.lastChunk;
  poolFree(2, p);
  info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 1u);
  EXPECT_EQ(info.lastChunk, info.firstChunk);
  EXPECT_EQ(heapChunkBase(ownIndex), nullptr);
  EXPECT_EQ(poolEmptyFault(2), "");
}

TEST(Chunks, EmptiedMiddleAndLastChunksGoBackAndTheListStaysLinked) {
  ASSERT_EQ(poolEmptyFault(2), "");
  void* full[3];
  uint32_t owner[3];
  for (int i = 0; i < 3; ++i) {
    full[i] = poolAlloc(2, 524180, kThisFile, __LINE__);  // one whole standard chunk each
    ASSERT_NE(full[i], nullptr);
    owner[i] = headerOf(full[i])->owner;
  }
  HeapPoolInfo info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 3u);
  EXPECT_EQ(info.firstChunk, owner[0]);
  EXPECT_EQ(info.lastChunk, owner[2]);

  poolFree(2, full[1]);
  info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 2u);
  EXPECT_EQ(heapChunkBase(owner[1]), nullptr);
  EXPECT_EQ(walkPool(2).fault, "");  // checks next and previous links of first and third

  poolFree(2, full[2]);
  info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 1u);
  EXPECT_EQ(info.lastChunk, owner[0]);
  EXPECT_EQ(walkPool(2).fault, "");

  poolFree(2, full[0]);
  info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 1u);  // the first chunk stays, empty
  EXPECT_EQ(poolEmptyFault(2), "");
}

TEST(Chunks, RefusedSystemMemoryFallsBackToAnExactChunkThenToNull) {
  ASSERT_EQ(poolEmptyFault(2), "");
  void* filler = poolAlloc(2, 524180, kThisFile, __LINE__);
  ASSERT_NE(filler, nullptr);

  heapSetSystemLimit(4096);  // a standard chunk is refused, an exact one is not
  void* small = poolAlloc(2, 100, kThisFile, __LINE__);
  ASSERT_NE(small, nullptr);
  HeapPoolInfo info = poolInfo(2);
  EXPECT_EQ(info.chunkCount, 2u);
  EXPECT_EQ(reinterpret_cast<const HeapChunkHeader*>(heapChunkBase(info.lastChunk))->totalSize,
            5u * 32u + 64u);
  EXPECT_EQ(walkPool(2).fault, "");
  poolFree(2, small);

  heapSetSystemLimit(200);  // both refused
  HeapPoolInfo before = poolInfo(2);
  EXPECT_EQ(poolAlloc(2, 100, kThisFile, __LINE__), nullptr);
  HeapPoolInfo after = poolInfo(2);
  EXPECT_EQ(after.chunkCount, before.chunkCount);
  EXPECT_EQ(after.lastChunk, before.lastChunk);
  EXPECT_EQ(after.blocksInUse, before.blocksInUse);
  EXPECT_EQ(walkPool(2).fault, "");

  heapSetSystemLimit(0);
  poolFree(2, filler);
  EXPECT_EQ(poolEmptyFault(2), "");
}

TEST(Chunks, FirstChunkOfAPoolStaysEvenWhenMadeForOneOversizeBlock) {
  HeapPoolInfo unused;
  ASSERT_EQ(heapInspectPool(7, &unused), 0) << "pool 7 must be fresh for this test";
  void* p = poolAlloc(7, 524181, kThisFile, __LINE__);
  ASSERT_NE(p, nullptr);
  HeapPoolInfo info = poolInfo(7);
  EXPECT_EQ(info.chunkCount, 1u);
  EXPECT_EQ(reinterpret_cast<const HeapChunkHeader*>(heapChunkBase(info.firstChunk))->totalSize,
            524256u + 64u);
  poolFree(7, p);
  EXPECT_EQ(poolInfo(7).chunkCount, 1u);
  EXPECT_EQ(poolEmptyFault(7), "");
  // Its 16,383 free units hold a standard-size request with one unit to spare: handed out whole.
  void* q = poolAlloc(7, 524180, kThisFile, __LINE__);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(headerOf(q)->size, 524256u);
  EXPECT_EQ(guardLength(q), 36u);
  poolFree(7, q);
  EXPECT_EQ(poolEmptyFault(7), "");
}

// ---- statistics -----------------------------------------------------------------------------

TEST(Statistics, CountBlocksAndBytesAndKeepThePeak) {
  ASSERT_EQ(poolEmptyFault(3), "");
  HeapPoolInfo start = poolInfo(3);
  ASSERT_EQ(start.bytesInUse, 0u);
  const uint32_t base = start.peakBytes;
  void* a = poolAlloc(3, 0, kThisFile, __LINE__);     // 64
  void* b = poolAlloc(3, 21, kThisFile, __LINE__);    // 96
  HeapPoolInfo info = poolInfo(3);
  EXPECT_EQ(info.blocksInUse, 2u);
  EXPECT_EQ(info.bytesInUse, 160u);
  EXPECT_EQ(info.peakBytes, std::max(base, 160u));
  poolFree(3, a);
  info = poolInfo(3);
  EXPECT_EQ(info.blocksInUse, 1u);
  EXPECT_EQ(info.bytesInUse, 96u);
  EXPECT_EQ(info.peakBytes, std::max(base, 160u));
  void* c = poolAlloc(3, 1000, kThisFile, __LINE__);  // 1056
  info = poolInfo(3);
  EXPECT_EQ(info.bytesInUse, 1152u);
  EXPECT_EQ(info.peakBytes, std::max(base, 1152u));
  poolFree(3, b);
  poolFree(3, c);
  EXPECT_EQ(poolInfo(3).bytesInUse, 0u);
  EXPECT_EQ(poolEmptyFault(3), "");
}

}  // namespace
