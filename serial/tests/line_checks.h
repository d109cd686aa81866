// Shared by the tests of both line backends.
//
// WaitQueued polls the queued count of a line until it reaches count, or gives up after about 5 s
// of polls, and returns the last count seen.
//
// ExpectEveryOperationFails: on a number that names no open port, every line operation fails (the
// wait too, rather than saying that it cannot wait) and leaves its out-parameter at 0. `writeToo` false leaves out the write, for a
// descriptor such as /dev/null that takes writes but is no tty.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "serial/line.h"

inline uint32_t WaitQueued(LineId line, uint32_t count) {
  uint32_t q = 0;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(1, LineQueued(line, &q));
    if (q >= count) break;
    LinePause(5);
  }
  return q;
}

inline void ExpectEveryOperationFails(LineId id, bool writeToo = true) {
  uint32_t v = 77;
  uint8_t buf[4];
  if (writeToo) {
    EXPECT_EQ(0, LineWrite(id, "x", 1, &v));
    EXPECT_EQ(0u, v);
  }
  v = 77;
  EXPECT_EQ(0, LineQueued(id, &v));
  EXPECT_EQ(0u, v);
  v = 77;
  EXPECT_EQ(0, LineRead(id, buf, sizeof buf, &v));
  EXPECT_EQ(0u, v);
  v = 77;
  EXPECT_EQ(0, LineGetBaudRate(id, &v));
  EXPECT_EQ(0u, v);
  EXPECT_EQ(0, LineSetBaudRate(id, 9600));
  EXPECT_EQ(0, LineEscape(id, LINE_SETDTR));
  v = 77;
  EXPECT_EQ(0, LineModemStatus(id, &v));
  EXPECT_EQ(0u, v);
  v = 77;
  EXPECT_EQ(0, LineWait(id, 0, &v));
  EXPECT_EQ(0u, v);
}
