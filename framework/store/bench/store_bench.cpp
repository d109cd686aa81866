// Cost of the store operations the drive's worker makes for each command, alone and with the panel's
// thread calling at the same time. Run by hand: build/<tree>/framework/tavrin_store_bench
#include "framework/store/varn.h"

#include <benchmark/benchmark.h>

namespace {

// The static is initialised once, even when several threads arrive together, so the benchmarks
// that call this share one store and their threads compete for it. It stays open until the process
// ends.
VarnStore Store() {
  static VarnStore store = varnOpen("bench:appmain:Perm");
  return store;
}

void BM_SetNumeric(benchmark::State& state) {
  VarnStore s = Store();
  int32_t v = 0;
  // The mask keeps the value between 0 and 255, so successive writes differ.
  for (auto _ : state) benchmark::DoNotOptimize(varnSetNumeric(s, "Access", v++ & 255));
}
BENCHMARK(BM_SetNumeric)->Threads(1)->Threads(2)->Threads(4);

void BM_GetNumeric(benchmark::State& state) {
  VarnStore s = Store();
  // Set before the loop, so the write is not part of the measured time.
  varnSetNumeric(s, "hCom1", 0x1234);
  for (auto _ : state) benchmark::DoNotOptimize(varnGetNumeric(s, "hCom1"));
}
BENCHMARK(BM_GetNumeric)->Threads(1)->Threads(2)->Threads(4);

void BM_SetString(benchmark::State& state) {
  VarnStore s = Store();
  for (auto _ : state) benchmark::DoNotOptimize(varnSetString(s, "_Status", "W5"));
}
BENCHMARK(BM_SetString)->Threads(1)->Threads(2);

void BM_GetString(benchmark::State& state) {
  VarnStore s = Store();
  varnSetString(s, "Disk", "closed.bmp");
  char buffer[64];
  for (auto _ : state) benchmark::DoNotOptimize(varnGetString(s, "Disk", buffer, sizeof buffer));
}
BENCHMARK(BM_GetString)->Threads(1)->Threads(2);

void Ignore(VarnStore, const char*, void* context) { ++*static_cast<long*>(context); }

// A write told to one watcher (the dialog framework's), each thread watching its own store.
void BM_SetNumericWatched(benchmark::State& state) {
  VarnStore s = varnOpen("bench:watched");
  long calls = 0;
  int id = varnWatch(s, Ignore, &calls);
  for (auto _ : state) benchmark::DoNotOptimize(varnSetNumeric(s, "Access", 255));
  // The watcher holds a pointer to the local counter, so it is removed before that counter goes
  // out of scope.
  varnUnwatch(s, id);
  varnClose(s);
}
BENCHMARK(BM_SetNumericWatched);

// After filling, name still holds the last row, "Com04" or "Com64", so the search is for the row
// furthest from the start.
void BM_FindPort(benchmark::State& state) {
  VarnStore s = Store();
  VarnTable t = varnTableCreate(1, 0);
  varnTableSetRow(t, VARN_ROW_COLUMN_NAME, "Port1", 6);
  char name[8] = "Com";
  for (int i = 1; i <= state.range(0); ++i) {
    name[3] = static_cast<char>('0' + i / 10);
    name[4] = static_cast<char>('0' + i % 10);
    name[5] = 0;
    varnTableSetRow(t, VARN_ROW_APPEND, name, 6);
  }
  varnSetTable(s, "Ports", t);
  // The field has its own copy of the table, so the original can go before the loop.
  varnTableDestroy(t);
  for (auto _ : state) benchmark::DoNotOptimize(varnTableFindField(s, "Ports", name, 5, 0, 0));
}
BENCHMARK(BM_FindPort)->Arg(4)->Arg(64);

void BM_OpenClose(benchmark::State& state) {
  // No other handle keeps this store open, so each turn creates it and drops it again.
  for (auto _ : state) varnClose(varnOpen("bench:short"));
}
BENCHMARK(BM_OpenClose);

}  // namespace

BENCHMARK_MAIN();
