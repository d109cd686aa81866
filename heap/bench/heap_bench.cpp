// Speed of the tracked heap against the system allocator (malloc/free) for the three ways the
// drive uses memory: disk images, mixed small blocks with a few hundred live, and the 64-byte
// description buffers of cable discovery. After the runs it prints each heap/system ratio.
// The heap does more per call by design: it zero-fills every block, writes guard and trailer, and
// verifies header, neighbours and guard at every release.
#include "heap/heap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const char kThisFile[] = __FILE__;
const uint32_t kImageSize = 84160;

struct HeapAllocator {
  static void* take(uint32_t size) { return poolAlloc(0, size, kThisFile, __LINE__); }
  static void give(void* p) { poolFree(0, p); }
};

struct SystemAllocator {
  static void* take(uint32_t size) { return std::malloc(size); }
  static void give(void* p) { std::free(p); }
};

// The system allocator with the zero fill the heap gives: the fairer figure for disk images.
struct SystemZeroAllocator {
  static void* take(uint32_t size) { return std::calloc(1, size); }
  static void give(void* p) { std::free(p); }
};

template <class A>
void Images(benchmark::State& state) {
  for (auto _ : state) {
    void* image = A::take(kImageSize);
    benchmark::DoNotOptimize(image);
    static_cast<unsigned char*>(image)[kImageSize - 1] = 1;
    A::give(image);
  }
}

// One fixed random sequence for both allocators: which live block goes, and the size of the one
// that takes its place.
struct MixedPlan {
  static const size_t kLive = 300;
  static const size_t kSteps = 8192;
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
  MixedPlan() : slot(kSteps), size(kSteps) {
    std::mt19937 random(12345);
    for (size_t i = 0; i < kSteps; ++i) {
      slot[i] = random() % kLive;
      size[i] = random() % 513;
    }
  }
};

const MixedPlan& plan() {
  static const MixedPlan p;
  return p;
}

template <class A>
void MixedSmall(benchmark::State& state) {
  const MixedPlan& p = plan();
  void* live[MixedPlan::kLive];
  for (size_t i = 0; i < MixedPlan::kLive; ++i) live[i] = A::take(p.size[i]);
  size_t step = 0;
  for (auto _ : state) {
    uint32_t s = p.slot[step];
    A::give(live[s]);
    live[s] = A::take(p.size[step]);
    benchmark::DoNotOptimize(live[s]);
    step = (step + 1) % MixedPlan::kSteps;
  }
  for (void* block : live) A::give(block);
}

// Cable discovery with four attached devices: a pointer array with a null entry after the last,
// one 64-byte description buffer per device, everything released before it returns.
template <class A>
void DiscoveryBuffers(benchmark::State& state) {
  const uint32_t devices = 4;
  for (auto _ : state) {
    char** list = static_cast<char**>(A::take((devices + 1) * sizeof(char*)));
    for (uint32_t i = 0; i < devices; ++i) {
      list[i] = static_cast<char*>(A::take(64));
      std::memcpy(list[i], "USB <-> Serial Cable", 21);
    }
    list[devices] = nullptr;
    benchmark::DoNotOptimize(list);
    for (uint32_t i = 0; i < devices; ++i) A::give(list[i]);
    A::give(list);
  }
}

BENCHMARK_TEMPLATE(Images, HeapAllocator);
BENCHMARK_TEMPLATE(Images, SystemAllocator);
BENCHMARK_TEMPLATE(Images, SystemZeroAllocator);
BENCHMARK_TEMPLATE(MixedSmall, HeapAllocator);
BENCHMARK_TEMPLATE(MixedSmall, SystemAllocator);
BENCHMARK_TEMPLATE(DiscoveryBuffers, HeapAllocator);
BENCHMARK_TEMPLATE(DiscoveryBuffers, SystemAllocator);

// Keeps the console output (without colour codes) and remembers each benchmark's time for the
// ratios: the median when the run is repeated, else the single figure.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : benchmark::ConsoleReporter(OO_None) {}
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration) {
        singles[name] = run.GetAdjustedRealTime();
      }
      times[name] = medians.count(name) ? medians[name] : singles[name];
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::map<std::string, double> medians;
  std::map<std::string, double> singles;
};

void printRatio(const RatioReporter& reporter, const char* what, const std::string& heap,
                const std::string& system) {
  auto h = reporter.times.find(heap);
  auto s = reporter.times.find(system);
  if (h == reporter.times.end() || s == reporter.times.end() || s->second <= 0) return;
  std::printf("ratio %-40s %6.2f x\n", what, h->second / s->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  printRatio(reporter, "84,160-byte images / malloc", "Images<HeapAllocator>",
             "Images<SystemAllocator>");
  printRatio(reporter, "84,160-byte images / calloc", "Images<HeapAllocator>",
             "Images<SystemZeroAllocator>");
  printRatio(reporter, "mixed 0..512 bytes, 300 live / malloc", "MixedSmall<HeapAllocator>",
             "MixedSmall<SystemAllocator>");
  printRatio(reporter, "discovery 64-byte buffers / malloc", "DiscoveryBuffers<HeapAllocator>",
             "DiscoveryBuffers<SystemAllocator>");
  benchmark::Shutdown();
  return 0;
}
