// The version lookup on files whose version resources differ (resource-only DLLs beside the test).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/store/varn.h"
#include "panel/version.h"

namespace {

// Builds a path in the test executable's own folder, so the lookup does not depend on the current
// directory. The cut keeps the last backslash; with none, npos + 1 is 0 and the bare name is
// returned.
std::string Beside(const char* name) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

}  // namespace

TEST(VersionLookup, SetsClearsOrLeavesTheField) {
  struct Case {
    const char* file;
    int result;
    int kind;           // what the field holds afterwards
    const char* value;  // and its text
  } cases[] = {
      {"VersionFull.dll", TAVRIN_VERSION_SET, VARN_KIND_STRING, "3.2.1 beta"},
      {"VersionGerman.dll", TAVRIN_VERSION_SET, VARN_KIND_STRING, "Deutsch 7.0"},  // the first translation's
      {"VersionNoProduct.dll", TAVRIN_VERSION_CLEARED, VARN_KIND_NONE, ""},
      {"VersionEmpty.dll", TAVRIN_VERSION_CLEARED, VARN_KIND_NONE, ""},
      {"VersionShort.dll", TAVRIN_VERSION_CLEARED, VARN_KIND_NONE, ""},  // half a translation entry
      {"VersionNoTranslation.dll", TAVRIN_VERSION_CLEARED, VARN_KIND_NONE, ""},
      {"VersionNone.dll", TAVRIN_VERSION_UNREAD, VARN_KIND_STRING, "stale"},
      {"NoSuchFile.dll", TAVRIN_VERSION_UNREAD, VARN_KIND_STRING, "stale"},
  };
  VarnStore store = varnOpen("VersionLookup");
  for (const Case& c : cases) {
    // Written anew for each case, so the three outcomes can be told apart: set replaces the text,
    // cleared leaves no value, and unread keeps "stale".
    varnSetString(store, "TavrinVersion", "stale");
    std::string path = Beside(c.file);
    EXPECT_EQ(c.result, TavrinVersionToField(path.c_str(), store, "TavrinVersion")) << c.file;
    // The kind is checked as well as the text, because a cleared field and an empty string would
    // both read as "".
    EXPECT_EQ(c.kind, varnFieldKind(store, "TavrinVersion")) << c.file;
    char value[64] = "";
    varnGetString(store, "TavrinVersion", value, sizeof value);
    EXPECT_STREQ(c.value, value) << c.file;
  }
  // A null path counts as a file that cannot be read.
  EXPECT_EQ(TAVRIN_VERSION_UNREAD, TavrinVersionToField(nullptr, store, "TavrinVersion"));
  varnClose(store);
}
