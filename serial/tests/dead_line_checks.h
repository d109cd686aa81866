// Shared by the tests of both line backends: on a number that names no open port, every line
// operation fails and leaves its out-parameter at 0. `writeToo` false leaves out the write, for a
// descriptor such as /dev/null that takes writes but is no tty.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "serial/line.h"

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
}
