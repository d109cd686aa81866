/*
 * Tests the list functions on plain strings, without a registry or a store. Tables of cases cover
 * the name check and the walk, where a helper turns each list into a vector that can be compared
 * in one step. Lookup and append are checked call by call, and the append calls build on the
 * buffer left by the one before.
 */
#include "framework/host/dialog_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Walks a whole list: each entry as "+name" (taken) or "-" (skipped).
std::vector<std::string> Walk(const char* list) {
  std::vector<std::string> out;
  const char* cursor = list;
  char name[DIALOG_NAME_SIZE];
  int r;
  while ((r = DialogListNext(&cursor, name)) != -1) {
    if (r == 1) {
      out.push_back("+" + std::string(name));
    } else {
      // A skipped entry must also leave the name empty, even right after a valid one filled the
      // same buffer.
      EXPECT_STREQ(name, "");
      out.push_back("-");
    }
    if (out.size() > 100) break;  // a cursor that stopped moving
  }
  return out;
}

TEST(DialogList, NamesAreCheckedOneByOne) {
  // The two lengths on either side of the limit: 63 characters pass, 64 don't.
  const std::string longest(63, 'a'), tooLong(64, 'a');
  struct Case {
    std::string name;
    int valid;
  } cases[] = {
      {"Emulator", 1},         {"CableNotFound", 1},  {"Tavrin Res|Emulator", 1}, {longest, 1},
      {"", 0},                 {tooLong, 0},          {"a;b", 0},                 {"tab\there", 0},
      {"line\nfeed", 0},       {"del\x7f", 0},        {"\xe9t\xe9", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogNameIsValid(c.name.c_str()), c.valid) << c.name;
  EXPECT_EQ(DialogNameIsValid(nullptr), 0);
}

TEST(DialogList, WalkSkipsBadEntriesAndKeepsGoing) {
  const std::string tooLong(64, 'x');
  // A ";" at the end adds no entry, while each leading one yields an empty entry. In the last two
  // lists B must still be reached after the bad entry.
  struct Case {
    std::string list;
    std::vector<std::string> walk;
  } cases[] = {
      {"", {}},
      {"Emulator", {"+Emulator"}},
      {"Emulator;CableNotFound", {"+Emulator", "+CableNotFound"}},
      {"Emulator;", {"+Emulator"}},
      {";;Emulator", {"-", "-", "+Emulator"}},
      {"A;" + tooLong + ";B", {"+A", "-", "+B"}},
      {"A;bad\x01name;B", {"+A", "-", "+B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.list.c_str()), c.walk) << c.list;
}

TEST(DialogList, HasComparesWholeEntries) {
  EXPECT_EQ(DialogListHas("Emulator;CableNotFound", "Emulator"), 1);
  EXPECT_EQ(DialogListHas("Emulator;CableNotFound", "CableNotFound"), 1);
  // A prefix or a change of case is no match.
  EXPECT_EQ(DialogListHas("Emulator;CableNotFound", "Emu"), 0);
  EXPECT_EQ(DialogListHas("Emulator;CableNotFound", "emulator"), 0);
  EXPECT_EQ(DialogListHas("", "Emulator"), 0);
}

TEST(DialogList, AppendRefusesWhatDoesNotFit) {
  char buffer[12] = "";
  EXPECT_EQ(DialogListAppend(buffer, sizeof buffer, "Abcde"), 1);
  EXPECT_STREQ(buffer, "Abcde");
  EXPECT_EQ(DialogListAppend(buffer, sizeof buffer, "Fghij"), 1);  // 11 characters and the terminator
  EXPECT_STREQ(buffer, "Abcde;Fghij");
  EXPECT_EQ(DialogListAppend(buffer, sizeof buffer, "K"), 0);
  EXPECT_STREQ(buffer, "Abcde;Fghij");
  // Six characters need seven bytes, so even a first name can be refused, and the buffer stays
  // empty.
  char small[6] = "";
  EXPECT_EQ(DialogListAppend(small, sizeof small, "Abcdef"), 0);
  EXPECT_STREQ(small, "");
}

}  // namespace
