// The platform check as the main procedure makes it, in a child process whose reported Windows
// version is set through Wine's per-program settings.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/tests/child_process.h"
#include "app/tests/main_test_support.h"

namespace {

const char kAppDefaults[] = "Software\\Wine\\AppDefaults\\app_main_child.exe";

void SetReportedVersion(const char* version) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAppDefaults, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                 static_cast<DWORD>(strlen(version) + 1));
  RegCloseKey(key);
}

TEST(Platform, OnlyWindows7AndLaterMayRunIt) {
  struct Case {
    const char* version;
    DWORD exitCode;
    std::vector<std::string> messages;
  } cases[] = {
      {"nt40", 1, {"0|Test caption En|Platform En|1"}},
      {"win98", 1, {"0|Test caption En|Platform En|1"}},
      {"win2k", 1, {"0|Test caption En|Platform En|1"}},
      {"winxp", 1, {"0|Test caption En|Platform En|1"}},
      {"vista", 1, {"0|Test caption En|Platform En|1"}},
      {"win7", 1, {}},  // it runs: no cable here, so the cable dialog, which ends at once
      {"win10", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    RemoveProfiles();
    SetReportedVersion(c.version);
    UseCable(false);
    ChildRun run = RunChild(ProgramFolder() + "app_main_child.exe", "", {}, {});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.messages, c.messages);
  }
  RegDeleteKeyA(HKEY_CURRENT_USER, kAppDefaults);
  RemoveProfiles();
}

}  // namespace
