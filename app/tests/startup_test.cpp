// Start-up as a whole, in a child process: which host operations are called, with which arguments and
// in which order, what the main procedure is given, the questions and errors of the debug start, and
// the exit handler. The child (startup_child_main.cpp) is the real start-up with a main procedure
// that logs what it got.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/child_process.h"

namespace {

const char kDialogsKey[] = "Software\\Velmarsh\\Telo\\Dialogs";
const char kQuestion[] = "36|WARNING|Debugging while Dozeruv is not running.  \nContinue?|";
const char kAlone[] = "16|ERROR|/d option must be used alone|1";
const char kFailure[] = "16|Startup|Application failure|1";

std::string Child() { return ProgramFolder() + "app_startup_child.exe"; }
std::string HostedChild() { return ProgramFolder() + "host-double\\app_startup_child_hosted.exe"; }

// The "Dozeruv" section of WIN.INI: key CmdLine with that value, or no section at all for null.
void SetProfileCommandLine(const char* value) {
  WriteProfileStringA("Dozeruv", nullptr, nullptr);
  if (value != nullptr) WriteProfileStringA("Dozeruv", "CmdLine", value);
}

// The child's log with its own thread id, instance handle and store handle put in for {thread},
// {instance} and {store} of the expected lines; the "ids" line that told them is left out.
std::vector<std::string> Expand(const std::vector<std::string>& log, const std::vector<std::string>& expected,
                                std::vector<std::string>* actual) {
  std::string thread = "?", instance = "?", store = "?";
  for (const std::string& line : log) {
    if (line.compare(0, 4, "ids ") != 0) {
      actual->push_back(line);
      continue;
    }
    size_t t = line.find("thread="), i = line.find(" instance="), p = line.find(" presentation=");
    thread = line.substr(t + 7, i - t - 7);
    instance = line.substr(i + 10, p - i - 10);
    store = line.substr(p + 14);
  }
  std::vector<std::string> out;
  for (std::string e : expected) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{thread}", thread}, {"{instance}", instance},
                              {"{store}", store}}) {
      size_t at = e.find(key);
      if (at != std::string::npos) e.replace(at, key.size(), value);
    }
    out.push_back(e);
  }
  return out;
}

// The lines of a run registered with identifiers m and a, whose main procedure got `procedure`.
std::vector<std::string> RegisteredRun(const std::string& m, const std::string& a, const std::string& procedure,
                                       const std::string& appl) {
  return {
      "teloStartAppl " + m + " " + a + " {thread} {instance} 0",
      "teloGetDialogXY {store}",
      "teloGetStoreName " + m + " " + a,
      "teloRegisterSwitchToMenu",
      "teloRegisterHideMenu",
      "MainProcedure " + procedure + " parent=window presentation=TeloMain:Telo panel=appmain:Perm",
      "appGethAppl " + appl + " | cd",
      "base window destroyed",
      "teloSaveDialogXY {store}",
      "teloQuitAppl " + m + " " + a,
  };
}

std::string Tokens(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? " t" : "t") + std::to_string(i);
  return s;
}

struct Case {
  const char* name;
  std::string arguments;
  const char* profileCommandLine;  // null: no "Dozeruv" section
  std::vector<int> answers;
  std::vector<std::string> environment;
  std::vector<std::string> log;
  std::vector<std::string> messages;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProfileCommandLine(nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, kDialogsKey);
  }
  void TearDown() override {
    SetProfileCommandLine(nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, kDialogsKey);
  }
  static void Check(const std::string& program, const Case& c) {
    SCOPED_TRACE(c.name);
    SetProfileCommandLine(c.profileCommandLine);
    ChildRun run = RunChild(program, c.arguments, c.environment, c.answers);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> actual;
    std::vector<std::string> expected = Expand(run.teloLog, c.log, &actual);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(run.messages, c.messages);
  }
};

TEST_F(Startup, CommandLinesAndTheHostCalls) {
  const std::string cut(300, 'x');
  const Case cases[] = {
      {"host identifiers and two files", "/M:12 /A:3 file1 file2", nullptr, {}, {},
       RegisteredRun("12", "3", "3 =MainProcedure|file1|file2", "0c 00 00 00 03 00"), {}},
      {"no arguments: without the host, silently", "", nullptr, {}, {},
       RegisteredRun("0", "0", "1 =MainProcedure", "00 00 00 00 00 00"), {}},
      {"application id beyond 16 bits", "/a:70000 /m:1", nullptr, {}, {},
       RegisteredRun("1", "4464", "1 =MainProcedure", "01 00 00 00 70 11"), {}},
      {"a monitor id that is no number: both 0", "/m:x /a:5", nullptr, {}, {},
       RegisteredRun("0", "0", "1 =MainProcedure", "00 00 00 00 00 00"), {}},
      {"a negative monitor id", "/m:-2 /a:65535", nullptr, {}, {},
       RegisteredRun("-2", "65535", "1 =MainProcedure", "fe ff ff ff ff ff"), {}},
      {"/dx is an argument", "/dx", nullptr, {}, {},
       RegisteredRun("0", "0", "2 =MainProcedure|/dx", "00 00 00 00 00 00"), {}},
      {"thirty arguments: 25 kept", Tokens(30), nullptr, {}, {},
       RegisteredRun("0", "0",
                     "26 =MainProcedure|t1|t2|t3|t4|t5|t6|t7|t8|t9|t10|t11|t12|t13|t14|t15|t16|t17|t18|t19|t20|"
                     "t21|t22|t23|t24|t25",
                     "00 00 00 00 00 00"),
       {}},
      {"a line longer than 255 characters is cut", "/m:5 /a:6 " + cut + " /a:7", nullptr, {}, {},
       RegisteredRun("5", "6", "2 =MainProcedure|" + std::string(255 - 10, 'x'), "05 00 00 00 06 00"), {}},
      {"debug start with the host's line in the profile", "/d", "/m:4 /a:9", {}, {},
       RegisteredRun("4", "9", "1 =MainProcedure", "04 00 00 00 09 00"), {}},
      {"/D like /d, the profile's arguments kept", "/D", "/m:4 /a:9 one two", {}, {},
       RegisteredRun("4", "9", "3 =MainProcedure|one|two", "04 00 00 00 09 00"), {}},
      {"debug start without the host, continued", "/d", nullptr, {IDYES}, {},
       RegisteredRun("0", "0", "1 =MainProcedure", "00 00 00 00 00 00"), {std::string(kQuestion) + "6"}},
      {"debug start with one identifier only, continued", "/d", "/m:4", {IDYES}, {},
       RegisteredRun("0", "0", "1 =MainProcedure", "00 00 00 00 00 00"), {std::string(kQuestion) + "6"}},
      {"debug start without the host, declined", "/d", nullptr, {IDNO}, {}, {}, {std::string(kQuestion) + "7"}},
      {"/d with an argument", "/d file", nullptr, {}, {}, {}, {kAlone}},
      {"/D with host identifiers", "/D /m:3 /a:4", "/m:4 /a:9", {}, {}, {}, {kAlone}},
  };
  for (const Case& c : cases) Check(Child(), c);
}

TEST_F(Startup, AFailedMainProcedureIsReportedAndTheProcessStillEndsNormally) {
  std::vector<std::string> log = RegisteredRun("12", "3", "1 =MainProcedure", "0c 00 00 00 03 00");
  Check(Child(), {"main procedure -1", "/m:12 /a:3", nullptr, {}, {"APP_CHILD_RESULT=-1"}, log, {kFailure}});
  // Any other result is no failure.
  Check(Child(), {"main procedure 1", "/m:12 /a:3", nullptr, {}, {"APP_CHILD_RESULT=1"}, log, {}});
}

TEST_F(Startup, AnExitDuringTheMainProcedureStillDeregisters) {
  // The base window still exists when the exit handler runs: it is destroyed there, once.
  Check(Child(), {"exit inside", "/m:12 /a:3", nullptr, {}, {"APP_CHILD_EXIT=1"},
                  {
                      "teloStartAppl 12 3 {thread} {instance} 0",
                      "teloGetDialogXY {store}",
                      "teloGetStoreName 12 3",
                      "teloRegisterSwitchToMenu",
                      "teloRegisterHideMenu",
                      "MainProcedure 1 =MainProcedure parent=window presentation=TeloMain:Telo panel=appmain:Perm",
                      "appGethAppl 0c 00 00 00 03 00 | cd",
                      "exit from the main procedure",
                      "base window destroyed",
                      "teloSaveDialogXY {store}",
                      "teloQuitAppl 12 3",
                  },
                  {}});
}

TEST_F(Startup, ThePanelsPlaceIsKeptForTheNextRun) {
  ChildRun first = RunChild(Child(), "", {"APP_CHILD_PLACE=-40,300"}, {});
  EXPECT_EQ(first.exitCode, 0u);
  ChildRun next = RunChild(Child(), "", {"APP_CHILD_SHOW=Emulator"}, {});
  EXPECT_EQ(next.exitCode, 0u);
  bool found = false;
  for (const std::string& line : next.teloLog) found = found || line == "remembered Emulator -40,300";
  EXPECT_TRUE(found) << ::testing::PrintToString(next.teloLog);
}

TEST_F(Startup, AHostThatRegistersMenusAndNamesAStore) {
  // Menus registered are deregistered by the exit handler, in this order, before the positions are
  // saved. A store the host names is opened only if it exists, which it never does in this process:
  // the main procedure does not run and the failure is reported.
  Check(HostedChild(), {"menus and a store", "/m:7 /a:8", nullptr, {},
                        {"TELO_DOUBLE_STORE=HostStore", "TELO_DOUBLE_MENUS=5,6"},
                        {
                            "teloStartAppl 7 8 (double)",
                            "teloGetDialogXY",
                            "teloGetStoreName 7 8",
                            "teloRegisterSwitchToMenu",
                            "teloRegisterHideMenu",
                            "teloUnregisterSwitchToMenu 5",
                            "teloUnregisterHideMenu 6",
                            "teloSaveDialogXY",
                            "teloQuitAppl 7 8",
                        },
                        {kFailure}});
  // Only the menus registered are deregistered.
  Check(HostedChild(), {"one menu", "/m:7 /a:8", nullptr, {}, {"TELO_DOUBLE_MENUS=0,6"},
                        {
                            "teloStartAppl 7 8 (double)",
                            "teloGetDialogXY",
                            "teloGetStoreName 7 8",
                            "teloRegisterSwitchToMenu",
                            "teloRegisterHideMenu",
                            "MainProcedure 1 =MainProcedure parent=window presentation=TeloMain:Telo "
                            "panel=appmain:Perm",
                            "appGethAppl 07 00 00 00 08 00 | cd",
                            "base window destroyed",
                            "teloUnregisterHideMenu 6",
                            "teloSaveDialogXY",
                            "teloQuitAppl 7 8",
                        },
                        {}});
}

}  // namespace
