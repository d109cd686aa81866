// The list of recent disks: newest first, at most five, one entry a file, and the menu texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/recent_disks.h"

namespace {

// Copies out just the first count entries, so a single EXPECT_EQ checks the length, the order and
// the spelling of the list together.
std::vector<std::string> Paths(const RecentDisks& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; ++i) out.push_back(list.paths[i]);
  return out;
}

TEST(RecentDisks, AddingPutsTheDiskFirstKeepsFiveAndListsAFileOnce) {
  struct Case {
    const char* name;
    // Plain pointers rather than std::string, because one case adds nullptr and a std::string
    // can't be built from null.
    std::vector<const char*> added;
    std::vector<std::string> expected;
  } cases[] = {
      {"one", {"C:\\a.bpd"}, {"C:\\a.bpd"}},
      {"newest first", {"C:\\a.bpd", "C:\\b.bpd", "C:\\c.bpd"}, {"C:\\c.bpd", "C:\\b.bpd", "C:\\a.bpd"}},
      {"again moves it up", {"C:\\a.bpd", "C:\\b.bpd", "C:\\a.bpd"}, {"C:\\a.bpd", "C:\\b.bpd"}},
      {"case and slashes name the same file", {"C:\\Knit\\A.BPD", "C:\\b.bpd", "c:/knit/a.bpd"},
       {"c:/knit/a.bpd", "C:\\b.bpd"}},
      {"the sixth pushes the oldest out",
       {"C:\\1.bpd", "C:\\2.bpd", "C:\\3.bpd", "C:\\4.bpd", "C:\\5.bpd", "C:\\6.bpd"},
       {"C:\\6.bpd", "C:\\5.bpd", "C:\\4.bpd", "C:\\3.bpd", "C:\\2.bpd"}},
      {"a full list with one again loses none",
       {"C:\\1.bpd", "C:\\2.bpd", "C:\\3.bpd", "C:\\4.bpd", "C:\\5.bpd", "C:\\2.bpd"},
       {"C:\\2.bpd", "C:\\5.bpd", "C:\\4.bpd", "C:\\3.bpd", "C:\\1.bpd"}},
      {"empty and null are no disk", {"C:\\a.bpd", "", nullptr}, {"C:\\a.bpd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentDisks list;
    RecentDisksClear(&list);
    for (const char* path : c.added) RecentDisksAdd(&list, path);
    // The spelling counts too: adding c:/knit/a.bpd after C:\Knit\A.BPD leaves one entry, in the
    // newer spelling.
    EXPECT_EQ(c.expected, Paths(list));
  }
}

TEST(RecentDisks, APathTooLongToKeepIsNotAdded) {
  RecentDisks list;
  RecentDisksClear(&list);
  RecentDisksAdd(&list, "C:\\a.bpd");
  // RECENT_DISKS_PATH_SIZE includes the ending zero, so a path of one character less is the
  // longest that fits. One more character makes the add return 0, and the path is refused whole,
  // not cut.
  std::string longest(RECENT_DISKS_PATH_SIZE - 1, 'x');
  EXPECT_EQ(1, RecentDisksAdd(&list, longest.c_str()));
  EXPECT_EQ(0, RecentDisksAdd(&list, (longest + "x").c_str()));
  EXPECT_EQ((std::vector<std::string>{longest, "C:\\a.bpd"}), Paths(list));
}

TEST(RecentDisks, RemovingTakesTheOneEntryOff) {
  RecentDisks list;
  RecentDisksClear(&list);
  for (const char* p : {"C:\\1.bpd", "C:\\2.bpd", "C:\\3.bpd"}) RecentDisksAdd(&list, p);
  // Matches in another letter case, and takes the middle entry so that the next check shows the
  // gap closing with the order kept.
  EXPECT_EQ(1, RecentDisksRemove(&list, "c:\\2.BPD"));
  EXPECT_EQ((std::vector<std::string>{"C:\\3.bpd", "C:\\1.bpd"}), Paths(list));
  // A path that is no longer listed returns 0 and leaves the other two entries alone.
  EXPECT_EQ(0, RecentDisksRemove(&list, "C:\\2.bpd"));
  EXPECT_EQ(1, RecentDisksRemove(&list, "C:\\1.bpd"));
  EXPECT_EQ(1, RecentDisksRemove(&list, "C:\\3.bpd"));
  EXPECT_EQ(0, list.count);
}

TEST(RecentDisks, MenuTextsNumberTheEntriesShortenLongPathsAndShowAmpersands) {
  const std::string deep = "C:\\Users\\Marijke\\Documents\\Knitting\\Winter 2026\\Scandinavian\\cardigan.bpd";
  // The file name alone is 74 characters, too long for the menu even without its folders. The
  // expected text therefore drops the drive as well and keeps the tail, with three characters of
  // the width going to the dots.
  const std::string longName = std::string("D:\\") + std::string(70, 'n') + ".bpd";
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"C:\\Knitting\\socks.bpd", "&1 C:\\Knitting\\socks.bpd"},
      {"C:\\Knitting\\Fair & Square.bpd", "&1 C:\\Knitting\\Fair && Square.bpd"},
      {deep, "&1 C:\\...\\Knitting\\Winter 2026\\Scandinavian\\cardigan.bpd"},
      {"\\\\nas\\wool\\" + std::string(40, 'f') + "\\" + std::string(12, 'g') + "\\hat.bpd",
       "&1 \\\\nas\\wool\\...\\" + std::string(12, 'g') + "\\hat.bpd"},
      {longName, "&1 ..." + longName.substr(longName.size() - (RECENT_DISKS_MENU_WIDTH - 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RecentDisks list;
    RecentDisksClear(&list);
    RecentDisksAdd(&list, c.path.c_str());
    char text[256];
    RecentDisksMenuText(&list, 0, text, sizeof text);
    EXPECT_EQ(c.expected, text);
    std::string shown = std::string(text).substr(3);
    size_t amps = 0;
    for (char ch : std::string(text)) amps += ch == '&';
    // The width limits what the user sees, without the number and with a doubled ampersand counted
    // once. One ampersand belongs to the number and the rest come in pairs: for Fair && Square
    // there are 3, so (3 - 1) / 2 = 1 is taken from 30, giving 29.
    EXPECT_LE(shown.size() - (amps - 1) / 2, static_cast<size_t>(RECENT_DISKS_MENU_WIDTH));
  }
  // The number follows the place; an index outside the list and a small buffer are safe.
  RecentDisks list;
  RecentDisksClear(&list);
  for (const char* p : {"C:\\1.bpd", "C:\\2.bpd"}) RecentDisksAdd(&list, p);
  char text[64];
  RecentDisksMenuText(&list, 1, text, sizeof text);
  EXPECT_STREQ("&2 C:\\1.bpd", text);
  // Two entries have indexes 0 and 1, so 2 is the first one outside and gives an empty text.
  RecentDisksMenuText(&list, 2, text, sizeof text);
  EXPECT_STREQ("", text);
  // Five bytes hold four characters and the ending zero, so the text is cut after the drive
  // letter.
  RecentDisksMenuText(&list, 0, text, 5);
  EXPECT_STREQ("&1 C", text);
}

TEST(RecentDisks, AShortPathKeepsTheDriveAndTheFileName) {
  struct Case {
    const char* path;
    // Counted in characters without the ending zero. At 30, C:\...\Knitting\socks.bpd takes 25 and
    // fits, while keeping Documents too would take 35. At 20 Knitting must go as well, which
    // leaves 16.
    size_t width;
    const char* expected;
  } cases[] = {
      {"C:\\Knitting\\socks.bpd", 30, "C:\\Knitting\\socks.bpd"},
      {"C:\\Users\\Marijke\\Documents\\Knitting\\socks.bpd", 30, "C:\\...\\Knitting\\socks.bpd"},
      {"C:\\Users\\Marijke\\Documents\\Knitting\\socks.bpd", 20, "C:\\...\\socks.bpd"},
      {"C:\\Users\\Marijke\\Documents\\Knitting\\a-very-long-name-of-a-disk.bpd", 20, "...ame-of-a-disk.bpd"},
      {"", 30, ""},
  };
  for (const Case& c : cases) {
    char out[128];
    RecentDisksShortPath(c.path, c.width, out, sizeof out);
    EXPECT_STREQ(c.expected, out) << c.path << " in " << c.width;
    EXPECT_LE(std::string(out).size(), c.width);
  }
}

}  // namespace
