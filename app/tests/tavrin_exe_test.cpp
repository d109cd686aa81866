// Tavrin.exe itself, copied alone with its host library into a folder of its own (no language
// package beside it): the whole start-up, the main procedure's message without a package, the exit
// handler, and the exports the dialog descriptions and the host library look up by name. The runs that
// read back what was shown use the test build beside it, Tavrin-test.exe (the same sources, answering
// its dialogs from the script the test gives it); the shipped executable itself reads no script and
// shows its real message box, which the test finds and presses.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/tests/child_process.h"

namespace {

std::string Exe() { return ProgramFolder() + "exe-alone\\Tavrin.exe"; }
std::string TestExe() { return ProgramFolder() + "exe-alone\\Tavrin-test.exe"; }

TEST(TavrinExe, WithoutAPackageItSaysSoAndEndsCleanly) {
  ChildRun run = RunChild(TestExe(), "", {}, {});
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
    ChildRun run = RunChild(TestExe(), "", {}, {});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.messages, (std::vector<std::string>{std::string("0|") + BuiltinText(MSG_CAPTION) + "|" +
                                                      BuiltinText(MSG_NO_PACKAGE) + "|1"}));
    EXPECT_EQ(run.teloLog.size(), 7u);
    EXPECT_TRUE(DeleteFileA(package.c_str()));
  }
}

TEST(TavrinExe, TheDebugSwitchAlone) {
  ChildRun run = RunChild(TestExe(), "/d file.bpd", {}, {});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.messages, std::vector<std::string>{"16|ERROR|/d option must be used alone|1"});
  EXPECT_TRUE(run.teloLog.empty());
}

TEST(TavrinExe, ExportsByPlainName) {
  // The test build exports the same: what the host library and the descriptions find in it is the
  // product's.
  for (const std::string& path : {Exe(), TestExe()}) {
    SCOPED_TRACE(path);
    HMODULE exe = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(exe, nullptr);
    std::vector<const char*> names = {"appGethAppl",   "MainProcedure",  "quenDoMessageFmtEx", "varnGetString",
                                      "varnSetString", "varnGetNumeric", "varnSetNumeric",     "varnFieldKind"};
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
}

// ---- The shipped executable and the script of a test ----

std::string FileBytes(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string WindowText(HWND window) {
  char text[1024];
  int n = GetWindowTextA(window, text, sizeof text);
  return std::string(text, n > 0 ? n : 0);
}

// A visible dialog window (a message box among them) of the process `id`.
struct BoxSearch {
  DWORD processId;
  HWND box;
};

BOOL CALLBACK DialogOf(HWND window, LPARAM context) {
  BoxSearch* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char cls[16];
  if (owner == search->processId && IsWindowVisible(window) && GetClassNameA(window, cls, sizeof cls) &&
      std::strcmp(cls, "#32770") == 0) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK AddChildText(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<std::string>*>(context)->push_back(WindowText(window));
  return TRUE;
}

TEST(TavrinExe, TheShippedExecutableReadsNoScriptFromItsEnvironment) {
  // A script and a log named as a test names them for Tavrin-test.exe: the shipped program shows its
  // real message box all the same, waits for the knitter, and writes no log.
  std::string folder = ProgramFolder() + "exe-alone\\";
  std::string script = folder + "shipped-answers.txt", log = folder + "shipped-answers.log",
              teloLog = folder + "shipped-telo.log";
  DeleteFileA(log.c_str());
  DeleteFileA(teloLog.c_str());
  FILE* f = std::fopen(script.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("message 1\n", f);
  std::fclose(f);
  SetEnvironmentVariableA("TAVRIN_ANSWERS", script.c_str());
  SetEnvironmentVariableA("TAVRIN_ANSWERS_LOG", log.c_str());
  SetEnvironmentVariableA("TELO_LOG", teloLog.c_str());

  std::string commandLine = "\"" + Exe() + "\"";
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(0);
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  BOOL started = CreateProcessA(Exe().c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  for (const char* name : {"TAVRIN_ANSWERS", "TAVRIN_ANSWERS_LOG", "TELO_LOG"}) SetEnvironmentVariableA(name, nullptr);
  ASSERT_TRUE(started);

  // Until its box shows or it ends; the bound only keeps a broken run from hanging the test.
  BoxSearch search = {pi.dwProcessId, nullptr};
  for (int i = 0; i < 600 && !search.box; ++i) {
    EnumWindows(DialogOf, reinterpret_cast<LPARAM>(&search));
    if (!search.box && WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  bool boxShown = search.box != nullptr;
  EXPECT_TRUE(boxShown) << "Tavrin.exe showed no message box";
  if (boxShown) {
    EXPECT_EQ(WindowText(search.box), BuiltinText(MSG_CAPTION));
    std::vector<std::string> texts;
    EnumChildWindows(search.box, AddChildText, reinterpret_cast<LPARAM>(&texts));
    bool said = false;
    for (const std::string& t : texts) said = said || t == BuiltinText(MSG_NO_PACKAGE);
    EXPECT_TRUE(said) << ::testing::PrintToString(texts);
    EXPECT_FALSE(Exists(log)) << "the box was logged";
    HWND ok = GetDlgItem(search.box, IDOK);
    EXPECT_NE(ok, nullptr);
    PostMessageA(ok, BM_CLICK, 0, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0xDEAD);
  DWORD exitCode = 0xFFFFFFFF;
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  // Pressed, the box let the program end as it ends without a package: deregistered, exit code 0.
  EXPECT_EQ(exitCode, 0u);
  std::vector<std::string> telo = ReadLines(teloLog);
  ASSERT_EQ(telo.size(), 7u) << ::testing::PrintToString(telo);
  EXPECT_EQ(telo[6], "teloQuitAppl 0 0");
  EXPECT_FALSE(Exists(log)) << "Tavrin.exe wrote the log TAVRIN_ANSWERS_LOG named";
  DeleteFileA(script.c_str());
  DeleteFileA(teloLog.c_str());
}

TEST(TavrinExe, OnlyTheTestBuildHoldsTheScript) {
  // The names of the variables, and of the script's entries, are in the test build and nowhere in the
  // shipped executable's bytes.
  std::string shipped = FileBytes(Exe()), test = FileBytes(TestExe());
  ASSERT_FALSE(shipped.empty());
  ASSERT_FALSE(test.empty());
  for (const char* mark : {"TAVRIN_ANSWERS", "QuenAnswersBegin", "QuenAnswersFromEnvironment", "QuenShownAt"}) {
    EXPECT_NE(test.find(mark), std::string::npos) << mark << " is not in Tavrin-test.exe";
    EXPECT_EQ(shipped.find(mark), std::string::npos) << mark << " is in Tavrin.exe";
  }
}

}  // namespace
