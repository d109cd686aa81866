// Every kind of damage and misuse the tracked heap detects ends the process through heapFatal:
// natively by SIGILL, on Windows with the privileged-instruction code, in both without a word.
// Each case runs in a child process with a fresh heap.
#include "heap/heap.h"
#include "heap/heap_inspect.h"
#include "heap/tests/heap_check.h"

#include <gtest/gtest.h>

#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#endif

namespace {

const char kThisFile[] = __FILE__;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer may be set to catch the trap itself, report it and exit with its own code; then the
// death is all that can be checked, not its signal nor the silence.
const bool kSanitized = true;
#else
// When true, the child's output is not compared and any signal or nonzero exit counts as the stop.
const bool kSanitized = false;
#endif

bool endedByFatalStop(int status) {
#ifdef _WIN32
  // The exit code arrives as an int, in which 0xC0000096 is negative, so it is compared as
  // unsigned.
  return static_cast<unsigned>(status) == 0xC0000096u;  // EXCEPTION_PRIV_INSTRUCTION
#else
  if (kSanitized) return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  // Only SIGILL counts. A heap that crashes with SIGSEGV on the damage, without detecting it,
  // fails the case.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGILL;
#endif
}

// __LINE__ is expanded here, so all blocks taken through this helper carry the same line number.
unsigned char* take(uint32_t size, uint32_t pool = 0) {
  return static_cast<unsigned char*>(poolAlloc(pool, size, kThisFile, __LINE__));
}

// Finds the chunk through the owner field of the block's header, so call it while that field is
// still intact. The const is cast away because the cases write into the chunk header.
HeapChunkHeader* chunkOf(void* data) {
  return reinterpret_cast<HeapChunkHeader*>(
      const_cast<unsigned char*>(heapChunkBase(headerOf(data)->owner)));
}

// A free hole between blocks in use, directly above `below`: returns the block below it.
unsigned char* blockUnderAHole(uint32_t holeRequest) {
  take(0);                                   // above the hole
  unsigned char* hole = take(holeRequest);
  unsigned char* below = take(100);
  // Released only after the block below exists; a hole already free could have served that request
  // itself. With a request of 200 the hole is 256 bytes and the block below it 160.
  poolFree(0, hole);
  return below;
}

// One case: run holds the whole sequence and needs no captures, so a plain function pointer is
// enough. The name becomes part of the test's name and must be unique and alphanumeric.
struct Damage {
  const char* name;
  void (*run)();
};

const Damage kDamages[] = {
    {"SecondRelease", [] {
       // The take(0) below stays in use, so p can't merge downward and its own header is what the
       // second release meets.
       unsigned char* p = take(100);
       take(0);
       poolFree(0, p);
       poolFree(0, p);
     }},
    {"SecondReleaseAfterMerge", [] {
       unsigned char* p = take(100);
       poolFree(0, p);  // merged into the free block below: header now 0xFD
       poolFree(0, p);
     }},
    {"SecondReleaseOfTheOnlyBlockOfAReturnedChunk", [] {
       unsigned char* filler = take(524180);
       // After its release p points into memory that was given back. The second release has to
       // notice this without reading the header, since touching an unmapped page would end the
       // child with SIGSEGV and not SIGILL.
       unsigned char* p = take(100);  // in a chunk of its own, which goes back when emptied
       poolFree(0, p);
       poolFree(0, p);
       poolFree(0, filler);
     }},
    {"PointerIntoNoChunk", [] {
       take(10);
       // Aligned to 32 and passed 64 bytes in, so the pointer is on a unit boundary with readable
       // bytes before it. What is wrong with it is that it lies in no chunk.
       alignas(32) static unsigned char outside[256];
       poolFree(0, outside + 64);
     }},
    {"PointerBeforeAnyPoolIsSetUp", [] {
       alignas(32) static unsigned char outside[256];
       poolFree(0, outside + 64);
     }},
    {"PointerInsideABlock", [] {
       unsigned char* p = take(256);
       // p + 64 is on a unit boundary and inside a live chunk, but the 32 bytes before it are the
       // block's zeroed data and not a header.
       poolFree(0, p + 64);
     }},
    {"PointerOffTheUnitBoundary", [] {
       unsigned char* p = take(256);
       poolFree(0, p + 4);
     }},
    {"PointerToTheChunkSentinel", [] {
       unsigned char* p = take(10);
       poolFree(0, reinterpret_cast<unsigned char*>(chunkOf(p)) + 64);
     }},
    {"GuardByte21OfA20ByteBlockZero", [] {
       unsigned char* p = take(20);
       // A 20-byte request gets a 64-byte block with four guard bytes, p[20] to p[23]. This is the
       // first byte past the request, a typical off-by-one write.
       p[20] = 0x00;
       poolFree(0, p);
     }},
    {"GuardByte21OfA20ByteBlock7E", [] {
       unsigned char* p = take(20);
       // 0x7E differs from the fill 0x7F in a single bit.
       p[20] = 0x7E;
       poolFree(0, p);
     }},
    {"GuardByte21OfA20ByteBlockFF", [] {
       unsigned char* p = take(20);
       p[20] = 0xFF;
       poolFree(0, p);
     }},
    {"GuardByte24OfA20ByteBlock", [] {
       unsigned char* p = take(20);
       // The last guard byte, directly before the trailer at p + 24.
       p[23] = 0x80;
       poolFree(0, p);
     }},
    {"GuardRightAfterAnImage", [] {
       unsigned char* p = take(84160);
       // The block is 84224 bytes, so 24 guard bytes follow the request and the first of them is
       // changed.
       p[84160] = 0;
       poolFree(0, p);
     }},
    {"HeaderSignatureMadeFree", [] {
       unsigned char* p = take(100);
       headerOf(p)->signature = kHeapFreeSignature;
       poolFree(0, p);
     }},
    {"HeaderSignatureOverwritten", [] {
       unsigned char* p = take(100);
       std::memset(p - 32, 0x41, 4);
       poolFree(0, p);
     }},
    {"HeaderEndSignatureOverwritten", [] {
       unsigned char* p = take(100);
       headerOf(p)->endSignature = 0;
       poolFree(0, p);
     }},
    {"HeaderRequestedSizeTooLargeForTheBlock", [] {
       unsigned char* p = take(100);
       // In the 160-byte block this makes 129 bytes of data, which would end at 32 + 129 = 161,
       // one byte past the block.
       headerOf(p)->requested = headerOf(p)->size - 31;
       poolFree(0, p);
     }},
    {"HeaderRequestedSizeLeavesNoGuard", [] {
       unsigned char* p = take(100);
       // Here 126 bytes of data would end at 158, inside the block but over the trailer that
       // starts at 152.
       headerOf(p)->requested = headerOf(p)->size - 34;
       poolFree(0, p);
     }},
    {"HeaderSizeShrunk", [] {
       unsigned char* p = take(100);
       // The request of 100 needs at least 144 bytes, so it can't belong to a 64-byte block.
       headerOf(p)->size = 64;
       poolFree(0, p);
     }},
    {"HeaderSizeBeyondTheChunk", [] {
       unsigned char* p = take(100);
       headerOf(p)->size = 0x40000000;
       poolFree(0, p);
     }},
    {"HeaderSizeNotWholeUnits", [] {
       unsigned char* p = take(100);
       headerOf(p)->size += 8;
       poolFree(0, p);
     }},
    {"OwnerZero", [] {
       unsigned char* p = take(100);
       headerOf(p)->owner = 0;
       poolFree(0, p);
     }},
    {"OwnerOutOfRange", [] {
       unsigned char* p = take(100);
       headerOf(p)->owner = 0xFFFFFFFFu;
       poolFree(0, p);
     }},
    {"OwnerNamesNoLiveChunk", [] {
       unsigned char* p = take(100);
       headerOf(p)->owner = 60000;
       poolFree(0, p);
     }},
    {"OwnerNamesAChunkOfAnotherPool", [] {
       unsigned char* other = take(100, 1);
       unsigned char* p = take(100);
       // The forged owner is a live chunk, but p does not lie inside it.
       headerOf(p)->owner = headerOf(other)->owner;
       poolFree(0, p);
     }},
    {"OwnerNamesAnotherChunkOfThePool", [] {
       // The filler's block is 524224 bytes, 64 short of 512 KiB, which leaves no room for p in
       // the same chunk.
       unsigned char* filler = take(524180);
       unsigned char* p = take(100);  // second chunk
       headerOf(p)->owner = headerOf(filler)->owner;
       poolFree(0, p);
     }},
    {"ChunkSignatureOverwritten", [] {
       unsigned char* p = take(100);
       take(0);
       chunkOf(p)->signature = 0;
       poolFree(0, p);
     }},
    {"ChunkSizeWordOverwritten", [] {
       unsigned char* p = take(100);
       take(0);
       // The value is a multiple of 32, so a check for whole units alone would let it through.
       chunkOf(p)->totalSize = 0x7FFFFFE0u;  // would let the heap walk far past the chunk
       poolFree(0, p);
     }},
    {"InUseListNewerLinkBroken", [] {
       unsigned char* older = take(100);
       unsigned char* p = take(100);
       take(100);
       // prev should name the block taken after p. It is made to name the older one, a genuine
       // block whose links don't match.
       headerOf(p)->prev = static_cast<uint32_t>(older - 32 - reinterpret_cast<unsigned char*>(chunkOf(p)));
       poolFree(0, p);
     }},
    {"InUseListOlderLinkBroken", [] {
       take(100);
       unsigned char* p = take(100);
       unsigned char* newer = take(100);
       // The mirror case: next should name the older block and names the newer one.
       headerOf(p)->next = static_cast<uint32_t>(newer - 32 - reinterpret_cast<unsigned char*>(chunkOf(p)));
       poolFree(0, p);
     }},
    {"InUseListNewestOfTheChunkBroken", [] {
       unsigned char* p = take(100);
       unsigned char* q = take(100);
       // q was taken last and has no newer block, so the chunk's newest must be q; it now names p.
       chunkOf(q)->newest = static_cast<uint32_t>(p - 32 - reinterpret_cast<unsigned char*>(chunkOf(p)));
       poolFree(0, q);
     }},
    {"InUseListLinkOutsideTheChunk", [] {
       take(100);
       unsigned char* p = take(100);
       headerOf(p)->next = 0x7FFFFFE0u;
       poolFree(0, p);
     }},
    {"FollowingHeaderOverwritten", [] {
       unsigned char* above = take(100);
       unsigned char* p = take(100);
       // Blocks taken earlier lie higher, so the header that follows p is that of above.
       headerOf(above)->signature = 0x12345678;
       poolFree(0, p);
     }},
    {"FollowingFreeHeaderOverwritten", [] {
       unsigned char* p = blockUnderAHole(200);
       // p plus its block size is the data address of the next block, so headerOf gives the header
       // of the hole.
       headerOf(p + headerOf(p)->size)->signature = 0;
       poolFree(0, p);
     }},
    {"BlockOverlapsTheNextFreeBlock", [] {
       unsigned char* p = blockUnderAHole(200);
       // p grows from 160 to 416 bytes. Its end still falls on a real header, so only the
       // swallowed free block gives it away.
       headerOf(p)->size += blockSizeFor(200);  // now ends where the block above the hole starts
       poolFree(0, p);
     }},
    {"FreeBlockWithoutSignatureMetBySearch", [] {
       unsigned char* p = blockUnderAHole(200);
       // No release follows; the next allocation has to notice the damage while it looks for
       // space.
       headerOf(p + headerOf(p)->size)->signature = kHeapUsedSignature;
       take(100);
     }},
    {"FreeRingLinkOutsideTheChunkMetBySearch", [] {
       unsigned char* p = take(100);
       HeapChunkHeader* chunk = chunkOf(p);
       chunk->sentinel.next = chunk->totalSize + 64;
       take(100);
     }},
    {"RoverOverwrittenMetBySearch", [] {
       unsigned char* p = take(100);
       // 48 is not a multiple of 32, so no block can start there.
       chunkOf(p)->rover = 48;
       take(100);
     }},
    {"SentinelSignatureMetByRelease", [] {
       unsigned char* p = take(100);
       chunkOf(p)->sentinel.signature = 0;
       poolFree(0, p);
     }},
    {"SentinelSignatureMetBehindManyBlocksInUse", [] {
       take(300);
       for (int i = 0; i < 20; ++i) take(40);
       unsigned char* p = take(100);
       // p now has blocks in use on both sides: the earlier ones above it and this one below.
       take(0);
       chunkOf(p)->sentinel.signature = 0;
       poolFree(0, p);
     }},
    {"FreeRingNamesABlockInUse", [] {
       unsigned char* p = take(100);
       unsigned char* q = take(100);
       HeapChunkHeader* chunk = chunkOf(p);
       unsigned char* base = reinterpret_cast<unsigned char*>(chunk);
       HeapBlockHeader* whole = reinterpret_cast<HeapBlockHeader*>(base + kHeapFirstBlockOffset);
       // The free block at the bottom of the chunk is made to link to q, which is in use. The
       // rover is set to that free block, so a search starting there meets the forged link next.
       whole->next = static_cast<uint32_t>(q - 32 - base);
       chunk->rover = kHeapFirstBlockOffset;
       poolFree(0, p);
     }},
    {"HeapFatalItself", [] { heapFatal(); }},
};

class Fatal : public ::testing::TestWithParam<Damage> {
 protected:
  // The threadsafe style runs the test binary anew for the child, so it starts with an untouched
  // heap and not a forked copy of the parent's. gtest restores its flags after each test, hence
  // the setting in SetUp.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The damage is done in the child only. If run returns without ending the process, the death test
// fails.
TEST_P(Fatal, EndsTheProcessWithoutAWord) {
  // "^$": the child writes nothing at all before it ends.
  EXPECT_EXIT(GetParam().run(), endedByFatalStop, kSanitized ? "" : "^$");
}

INSTANTIATE_TEST_SUITE_P(Damages, Fatal, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

// The same steps without the damage run through, so each case above dies of its damage alone.
TEST(FatalControls, UndamagedStepsCompleteAndLeaveAWholeHeap) {
  unsigned char* p = blockUnderAHole(200);
  poolFree(0, p);
  unsigned char* q = take(20);
  // The last byte that belongs to the request. Writing it must not count as damage, unlike p[20]
  // in the guard cases.
  q[19] = 0xAA;
  poolFree(0, q);
  // Same sizes as in the two-chunk cases, so a second chunk is opened and emptied here too.
  unsigned char* filler = take(524180);
  unsigned char* r = take(100);
  poolFree(0, r);
  poolFree(0, filler);
  PoolWalk walk = walkPool(0);
  EXPECT_EQ(walk.fault, "");
}

}  // namespace
