// The ".bpd" extension rule as a table, and what it does when the buffer has no room left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/opensave/opensave.h"

namespace {

TEST(BpdExtensionRule, AppendsUnlessTheLastDotIsFollowedByBpd) {
  struct Case {
    const char* path;
    const char* after;
  } cases[] = {
      {"disk", "disk.bpd"},
      {"disk.bpd", "disk.bpd"},
      {"disk.BPD", "disk.BPD"},
      {"disk.bPd", "disk.bPd"},
      {"disk.txt", "disk.txt.bpd"},
      {"disk.bpdx", "disk.bpdx.bpd"},
      {"disk.bp", "disk.bp.bpd"},
      {"disk.", "disk..bpd"},
      {"disk.bpd.", "disk.bpd..bpd"},
      {"disk.txt.bpd", "disk.txt.bpd"},
      {"disk.bpd.txt", "disk.bpd.txt.bpd"},
      {"C:\\my.disks\\a", "C:\\my.disks\\a.bpd"},
      {"C:\\my.bpd\\a", "C:\\my.bpd\\a.bpd"},
      {"C:\\disks\\a.Bpd", "C:\\disks\\a.Bpd"},
      {".bpd", ".bpd"},
      {"", ".bpd"},
      {"a b.c d", "a b.c d.bpd"},
  };
  for (const Case& c : cases) {
    char path[BPD_PATH_SIZE];
    std::strcpy(path, c.path);
    EXPECT_EQ(1, BpdExtensionRule(path, sizeof path)) << '"' << c.path << '"';
    EXPECT_EQ(std::string(c.after), path) << '"' << c.path << '"';
  }
}

TEST(BpdExtensionRule, NeverWritesPastTheBuffer) {
  // A guard byte behind the buffer the rule is told of.
  struct Case {
    size_t length;  // characters of the path
    size_t size;    // the buffer size given
    int result;
  } cases[] = {
      {1019, BPD_PATH_SIZE, 1},   // the longest path the save dialog hands back
      {1020, BPD_PATH_SIZE, 0},
      {1023, BPD_PATH_SIZE, 0},
      {5, 10, 1},                 // exactly room for ".bpd" and the terminator
      {6, 10, 0},
      {0, 5, 1},
      {0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " characters in " << c.size << " bytes");
    std::string buffer(c.size + 1, '\x5A');
    std::string path(c.length, 'x');
    std::memcpy(&buffer[0], path.c_str(), c.length + 1);
    EXPECT_EQ(c.result, BpdExtensionRule(&buffer[0], c.size));
    EXPECT_EQ('\x5A', buffer[c.size]) << "the byte behind the buffer";
    std::string now(buffer.c_str());
    EXPECT_EQ(c.result ? path + ".bpd" : path, now);
  }
  EXPECT_EQ(0, BpdExtensionRule(nullptr, 10));
}

}  // namespace
