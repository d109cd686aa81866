// Tavrin.exe itself, copied alone with its host library into a folder of its own (no language
// package beside it): the whole start-up, the main procedure's message without a package, the exit
// handler, and the exports the dialog descriptions and the host library look up by name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages.h"
#include "app/tests/child_process.h"

namespace {

std::string Exe() { return ProgramFolder() + "exe-alone\\Tavrin.exe"; }

TEST(TavrinExe, WithoutAPackageItSaysSoAndEndsCleanly) {
  ChildRun run = RunChild(Exe(), "", {}, {});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.messages, (std::vector<std::string>{std::string("0|") + BuiltinText(MSG_CAPTION) + "|" +
                                                    BuiltinText(MSG_NO_PACKAGE) + "|1"}));
  ASSERT_EQ(run.teloLog.size(), 7u) << ::testing::PrintToString(run.teloLog);
  EXPECT_EQ(run.teloLog[0].compare(0, 18, "teloStartAppl 0 0 "), 0) << run.teloLog[0];
  EXPECT_EQ(run.teloLog[0].substr(run.teloLog[0].size() - 2), " 0");
  EXPECT_EQ(run.teloLog[1].compare(0, 16, "teloGetDialogXY "), 0);
  EXPECT_EQ(run.teloLog[2], "teloGetStoreName 0 0");
  EXPECT_EQ(run.teloLog[3], "teloRegisterSwitchToMenu");
  EXPECT_EQ(run.teloLog[4], "teloRegisterHideMenu");
  EXPECT_EQ(run.teloLog[5], "teloSaveDialogXY " + run.teloLog[1].substr(16));
  EXPECT_EQ(run.teloLog[6], "teloQuitAppl 0 0");
}

TEST(TavrinExe, ACutOrForeignFallbackPackageIsNoPackage) {
  // A broken download of the English package, and another DLL in its place: said as no package at
  // all, and the program ends as cleanly as without one.
  std::string folder = ProgramFolder() + "exe-alone\\";
  std::string package = folder + "TavrinEn.dll";
  struct Case {
    const char* name;
    std::string from;
    DWORD size;  // bytes taken from the start of `from`
  } cases[] = {
      {"the English package cut at 8192 bytes", folder + "whole\\TavrinEn.dll", 8192},
      {"the English package cut right after its headers", folder + "whole\\TavrinEn.dll", 1024},
      {"the host library as the English package", folder + "TELO32.dll", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CopyFileA(c.from.c_str(), package.c_str(), FALSE));
    if (c.size) {
      HANDLE f = CreateFileA(package.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(f, INVALID_HANDLE_VALUE);
      ASSERT_NE(SetFilePointer(f, static_cast<LONG>(c.size), nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
      ASSERT_TRUE(SetEndOfFile(f));
      CloseHandle(f);
    }
    ChildRun run = RunChild(Exe(), "", {}, {});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.messages, (std::vector<std::string>{std::string("0|") + BuiltinText(MSG_CAPTION) + "|" +
                                                      BuiltinText(MSG_NO_PACKAGE) + "|1"}));
    EXPECT_EQ(run.teloLog.size(), 7u);
    EXPECT_TRUE(DeleteFileA(package.c_str()));
  }
}

TEST(TavrinExe, TheDebugSwitchAlone) {
  ChildRun run = RunChild(Exe(), "/d file.bpd", {}, {});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.messages, std::vector<std::string>{"16|ERROR|/d option must be used alone|1"});
  EXPECT_TRUE(run.teloLog.empty());
}

TEST(TavrinExe, ExportsByPlainName) {
  HMODULE exe = LoadLibraryExA(Exe().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(exe, nullptr);
  std::vector<const char*> names = {"appGethAppl",    "MainProcedure",  "quenDoMessageFmtEx", "varnGetString",
                                    "varnSetString",  "varnGetNumeric", "varnSetNumeric",     "varnFieldKind"};
#ifdef TAVRIN_EXE_HAS_PANEL
  for (const char* n : {"CB_Color", "CB_NewColor", "ColorWndProc", "ColorBtnWndProc", "CB_ZI100", "CB_brother",
                        "CB_RightAlign", "CB_TavrinVersion"})
    names.push_back(n);
#endif
#ifdef TAVRIN_EXE_HAS_BITMAP
  names.push_back("BitmapFld");
  names.push_back("BitmapWndProc");
#endif
  for (const char* name : names) EXPECT_NE(GetProcAddress(exe, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(exe, "appGethAppl@4"), nullptr);  // no decorated names
  FreeLibrary(exe);
}

}  // namespace
