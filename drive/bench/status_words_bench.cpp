// Cost of showing a received command on the status line, on the worker's path before the command is
// answered: the echo alone (as the block came), and the words (one text looked up in the built-in
// table, its conversions checked, filled), each written to the store's _Status; and the words of a
// refusal, made after the answer went out. Run by hand: build/<tree>/drive/tavrin_status_words_bench
#include <benchmark/benchmark.h>

#include <cstring>

#include "drive/service_loop.h"
#include "drive/status_words.h"
#include "framework/store/varn.h"

namespace {

VarnStore Store() {
  static VarnStore store = varnOpen("bench:status");
  return store;
}

void Fill(ReceiveBuffer* block, const char* text) {
  block->count = static_cast<uint32_t>(std::strlen(text));
  std::memcpy(block->bytes, text, block->count);
}

void BM_ShowEcho(benchmark::State& state) {
  ReceiveBuffer block;
  Fill(&block, "W12\r");
  for (auto _ : state) ShowReceivedBlock(Store(), &block);
}
BENCHMARK(BM_ShowEcho);

void BM_ShowWords(benchmark::State& state) {
  ReceiveBuffer block;
  Fill(&block, "W12\r");
  StatusLine status;
  StatusLineBegin(&status, Store());
  for (auto _ : state) StatusLineBlock(&status, &block);
}
BENCHMARK(BM_ShowWords);

void BM_RefusalWords(benchmark::State& state) {
  ReceiveBuffer block;
  Fill(&block, "R5\r");
  DriveState drive;
  std::memcpy(drive.refusal, "D1FF0000", 9);
  StatusLine status;
  StatusLineBegin(&status, Store());
  for (auto _ : state) StatusLineServed(&status, &block, &drive, 0);
}
BENCHMARK(BM_RefusalWords);

}  // namespace

BENCHMARK_MAIN();
