// The help entries, Contents, About and the language entry in the real panel of the real language
// packages, run by the real framework: the program's folder holds copies of the four packages and no
// help files but those a test puts there. Message boxes go through the answer seam and the shell's
// open through its recording, so nothing waits for a person and no viewer starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/language_package.h"
#include "app/menu_texts.h"
#include "framework/dialog/quen.h"
#include "framework/dialog/quen_answers.h"
#include "framework/store/varn.h"
#include "panel/help.h"
#include "panel/help_shell.h"

namespace {

std::string Folder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\'));
}

std::string PackageText(const char* package, UINT id) {
  HMODULE p = LoadLibraryExA((Folder() + "\\" + package + ".dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  char text[1024] = "";
  if (p) {
    LoadStringA(p, id, text, sizeof text);
    FreeLibrary(p);
  }
  return text;
}

void PutFile(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
  CloseHandle(f);
}

const char* const kHelpFiles[] = {"TavrinNl.chm", "TavrinEn.chm", "TavrinFr.chm", "TavrinGe.chm"};

// ---- the running panel ----

struct Panel {
  HWND window = nullptr;
  VarnStore store = 0;
};

const std::function<void(Panel&)>* pendingStep = nullptr;
Panel running;

BOOL CALLBACK FindDialogWith(HWND window, LPARAM id) {
  char cls[16];
  if (GetClassNameA(window, cls, sizeof cls) && std::strcmp(cls, "#32770") == 0 && GetDlgItem(window, static_cast<int>(id)) &&
      IsWindowVisible(window)) {
    running.window = window;
    return FALSE;
  }
  return TRUE;
}

// A dialog of this thread that has a control with this identifier, or null.
HWND DialogWith(int id) {
  HWND keep = running.window;
  running.window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialogWith, id);
  HWND found = running.window;
  running.window = keep;
  return found;
}

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND panel = DialogWith(1013);
  if (!pendingStep || !panel) return;  // not up yet: the timer comes again
  KillTimer(nullptr, timer);
  running.window = panel;
  const std::function<void(Panel&)>* step = pendingStep;
  pendingStep = nullptr;
  (*step)(running);
  quenEndDialog(panel, 1);  // keeps an end code the panel already took
}

// Runs the panel "TavrinRes|Emulator" of `package` with a fresh panel store whose TavrinRes names
// it, and calls `step` once the panel is up; the panel then ends. Returns the panel's end code.
int RunPanel(const char* package, const std::function<void(Panel&)>& step,
             const char* tavrinRes = nullptr) {
  quenSetPackageInUse("TavrinRes", package);
  UseLanguagePackage(LoadLanguagePackage(package));
  VarnStore store = varnOpen("HelpTest");
  varnSetString(store, "TavrinRes", tavrinRes ? tavrinRes : package);
  running = Panel();
  running.store = store;
  pendingStep = &step;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, RunStep);
  int end = quenDoDialog(nullptr, "TavrinRes|Emulator", 0, store);
  KillTimer(nullptr, timer);
  pendingStep = nullptr;
  varnClose(store);
  return end;
}

void Click(HWND panel, int id) {
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
}

// A menu entry as the menu sends it.
void Choose(HWND panel, int id) { SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : kHelpFiles) DeleteFileA((Folder() + "\\" + f).c_str());
    // The current directory is elsewhere, and holds every help file: none of them may be taken.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    elsewhere = std::string(temp) + "tavrin-help-elsewhere";
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    for (const char* f : kHelpFiles) PutFile(elsewhere + "\\" + f);
    GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA(elsewhere.c_str());
    QuenAnswersBegin();
    HelpShellRecordBegin();
  }
  void TearDown() override {
    HelpShellRecordEnd();
    QuenAnswersEnd();
    SetCurrentDirectoryA(previous);
    for (const char* f : kHelpFiles) {
      DeleteFileA((Folder() + "\\" + f).c_str());
      DeleteFileA((elsewhere + "\\" + f).c_str());
    }
    RemoveDirectoryA(elsewhere.c_str());
  }
  // Puts the help file beside the program.
  void Beside(const char* file) { PutFile(Folder() + "\\" + file); }

  void ExpectOpened(const char* file, HWND owner) {
    ASSERT_EQ(HelpShellRecordedCount(), 1) << file;
    const HelpShellCall* c = HelpShellRecordedAt(0);
    EXPECT_EQ(c->owner, owner);
    EXPECT_STREQ(c->verb, "Open");
    EXPECT_STREQ(c->file, file);
    EXPECT_FALSE(c->hasParameters);
    EXPECT_TRUE(c->hasDirectory);
    EXPECT_STREQ(c->directory, Folder().c_str());
    EXPECT_EQ(c->show, SW_SHOWNA);
    EXPECT_EQ(QuenShownCount(), 0) << QuenShownAt(0)->text;
  }

  void ExpectMissing(const char* package, UINT textId, HWND owner) {
    EXPECT_EQ(HelpShellRecordedCount(), 0);
    ASSERT_EQ(QuenShownCount(), 1) << textId;
    const QuenShown* m = QuenShownAt(0);
    EXPECT_EQ(m->kind, QUEN_SHOWN_MESSAGE);
    EXPECT_EQ(m->owner, owner);
    EXPECT_EQ(m->style, 0u);
    EXPECT_EQ(m->caption, PackageText(package, 3001));
    EXPECT_EQ(m->text, PackageText(package, textId));
    EXPECT_FALSE(PackageText(package, textId).empty());
  }

  void Again() {
    QuenAnswersBegin();
    HelpShellRecordBegin();
  }

  std::string elsewhere;
  char previous[MAX_PATH];
};

struct Entry {
  int id;
  const char* file;
  UINT missingText;
};
const Entry kEntries[] = {{1012, "TavrinNl.chm", 3017}, {1013, "TavrinEn.chm", 3004},
                          {1014, "TavrinFr.chm", 3018}, {1015, "TavrinGe.chm", 3019}};

TEST_F(Help, EachEntryOpensItsFileBesideTheExecutableWithoutActivatingIt) {
  for (const Entry& e : kEntries) {
    Beside(e.file);
    Again();
    int end = RunPanel("TavrinGe", [&](Panel& p) {
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p.window, e.id))) << "a state query gets the default answer";
      Click(p.window, e.id);
      ExpectOpened(e.file, p.window);
      EXPECT_TRUE(IsWindowVisible(p.window)) << "the panel stays open";
    });
    EXPECT_EQ(end, 1);
    DeleteFileA((Folder() + "\\" + e.file).c_str());
  }
}

TEST_F(Help, EachEntryReportsItsMissingFileInTheLanguageInUse) {
  for (const char* package : {"TavrinEn", "TavrinFr"}) {
    for (const Entry& e : kEntries) {
      // Every other help file is there; this one only in the current directory.
      for (const char* f : kHelpFiles) {
        if (std::strcmp(f, e.file) != 0) Beside(f);
      }
      Again();
      RunPanel(package, [&](Panel& p) {
        Click(p.window, e.id);
        ExpectMissing(package, e.missingText, p.window);
      });
      for (const char* f : kHelpFiles) DeleteFileA((Folder() + "\\" + f).c_str());
    }
  }
}

TEST_F(Help, ContentsOpensTheHelpOfThePackageInUse) {
  struct Case {
    const char* tavrinRes;
    const char* file;
  } cases[] = {{"TavrinNl", "TavrinNl.chm"}, {"TavrinEn", "TavrinEn.chm"}, {"tavrinfr", "TavrinFr.chm"},
               {"TAVRINGE", "TavrinGe.chm"}, {"", "TavrinEn.chm"},         {"TavrinXx", "TavrinEn.chm"}};
  for (const char* f : kHelpFiles) Beside(f);
  for (const Case& c : cases) {
    Again();
    RunPanel("TavrinNl", [&](Panel& p) {
      Choose(p.window, 1021);
      ExpectOpened(c.file, p.window);
    }, c.tavrinRes);
  }
}

TEST_F(Help, ContentsReportsAMissingHelpOfThePackageInUse) {
  for (const Entry& e : kEntries) {
    const char* package = e.id == 1012 ? "TavrinNl" : e.id == 1013 ? "TavrinEn" : e.id == 1014 ? "TavrinFr" : "TavrinGe";
    for (const char* f : kHelpFiles) {
      if (std::strcmp(f, e.file) != 0) Beside(f);
    }
    Again();
    RunPanel(package, [&](Panel& p) {
      Choose(p.window, 1021);
      ExpectMissing(package, e.missingText, p.window);
    });
    for (const char* f : kHelpFiles) DeleteFileA((Folder() + "\\" + f).c_str());
  }
}

TEST_F(Help, AboutShowsTheProductVersionOfTheVersionResource) {
  for (const char* package : {"TavrinNl", "TavrinEn", "TavrinFr", "TavrinGe"}) {
    Again();
    RunPanel(package, [&](Panel& p) {
      Choose(p.window, 1020);
      EXPECT_EQ(HelpShellRecordedCount(), 0);
      ASSERT_EQ(QuenShownCount(), 1);
      const QuenShown* m = QuenShownAt(0);
      char want[512];
      std::snprintf(want, sizeof want, PackageText(package, 3026).c_str(), HELP_TEST_PRODUCT_VERSION);
      EXPECT_STREQ(m->text, want);
      EXPECT_NE(std::strstr(m->text, HELP_TEST_PRODUCT_VERSION), nullptr);
      EXPECT_EQ(m->caption, PackageText(package, 3001));
      EXPECT_EQ(m->style, static_cast<UINT>(MB_ICONINFORMATION));
      EXPECT_EQ(m->owner, p.window);
    });
  }
}

// ---- the menu's texts ----

std::string MenuString(HMENU menu, UINT where, UINT flag) {
  char text[256] = "";
  GetMenuStringA(menu, where, text, sizeof text, flag);
  return text;
}

// Each panel built takes the texts of the package in use, as after a language switch: one package
// after another, and back; a pop-up keeps its entries and their commands.
TEST_F(Help, TheMenuSpeaksThePackageInUseAfterEachSwitch) {
  struct Place {
    UINT where;
    UINT flag;
    UINT text;
  } places[] = {{0, MF_BYPOSITION, 3070}, {57600, MF_BYCOMMAND, 3071}, {2, MF_BYCOMMAND, 3072},
                {1, MF_BYPOSITION, 3073}, {1021, MF_BYCOMMAND, 3074}, {1020, MF_BYCOMMAND, 3075}};
  for (const char* package : {"TavrinGe", "TavrinNl", "TavrinFr", "TavrinEn", "TavrinGe"}) {
    SCOPED_TRACE(package);
    RunPanel(package, [&](Panel& p) {
      HMENU bar = GetMenu(p.window);
      ASSERT_TRUE(bar);
      for (const Place& place : places) {
        EXPECT_FALSE(PackageText(package, place.text).empty()) << place.text;
        EXPECT_EQ(MenuString(bar, place.where, place.flag), PackageText(package, place.text)) << place.text;
      }
      HMENU file = GetSubMenu(bar, 0), help = GetSubMenu(bar, 1);
      ASSERT_TRUE(file && help);
      EXPECT_EQ(GetMenuItemCount(file), 3);
      EXPECT_EQ(GetMenuItemID(file, 0), 57600u);
      EXPECT_EQ(GetMenuItemID(file, 2), 2u);
      EXPECT_EQ(GetMenuItemCount(help), 2);
      EXPECT_EQ(GetMenuItemID(help, 0), 1021u);
      EXPECT_EQ(GetMenuItemID(help, 1), 1020u);
    });
  }
}

// Entries others add to File (recent disks, before the separator) keep their texts and places; only
// the table's places change, found by command and by position in the menu bar.
TEST(MenuTexts, EntriesAddedAtRunTimeStayAsTheyAre) {
  UseLanguagePackage(LoadLanguagePackage("TavrinFr"));
  HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), "IDR_MENU");
  ASSERT_TRUE(bar);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_TRUE(InsertMenuA(file, 1, MF_BYPOSITION | MF_STRING, 4001, "&1 C:\\Disks\\winter.bpd"));
  ASSERT_TRUE(InsertMenuA(file, 2, MF_BYPOSITION | MF_STRING | MF_GRAYED, 4002, "&2 C:\\Disks\\Exit.bpd"));
  ASSERT_TRUE(InsertMenuA(file, 3, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(SetPanelMenuTexts(nullptr), 0);
  EXPECT_EQ(SetMenuTexts(bar, LanguageText), 6);
  EXPECT_EQ(MenuString(bar, 0, MF_BYPOSITION), PackageText("TavrinFr", 3070));
  ASSERT_EQ(GetMenuItemCount(file), 6);
  EXPECT_EQ(MenuString(file, 0, MF_BYPOSITION), PackageText("TavrinFr", 3071));
  EXPECT_EQ(MenuString(file, 1, MF_BYPOSITION), "&1 C:\\Disks\\winter.bpd");
  EXPECT_EQ(MenuString(file, 2, MF_BYPOSITION), "&2 C:\\Disks\\Exit.bpd");
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED)) << "its state too";
  EXPECT_EQ(MenuString(file, 5, MF_BYPOSITION), PackageText("TavrinFr", 3072));
  EXPECT_EQ(MenuString(bar, 1, MF_BYPOSITION), PackageText("TavrinFr", 3073));
  EXPECT_EQ(GetSubMenu(bar, 1) != nullptr, true) << "Help keeps its pop-up";
  // A package without menu texts leaves the menu as it is.
  UseLanguagePackage(nullptr);
  EXPECT_EQ(SetMenuTexts(bar, LanguageText), 0);
  EXPECT_EQ(MenuString(bar, 0, MF_BYPOSITION), PackageText("TavrinFr", 3070));
  DestroyMenu(bar);
}

// ---- the language entry ----

struct Choice {
  int button;  // in LanguageSelect; IDCANCEL leaves the fields
  const char* language;
  const char* package;
};
const Choice* pendingChoice = nullptr;
HWND choiceOwner = nullptr;
std::string choiceTitle;

void CALLBACK ChooseLanguage(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND select = DialogWith(1101);
  if (!select || !pendingChoice) return;
  KillTimer(nullptr, timer);
  choiceOwner = GetWindow(select, GW_OWNER);
  char title[128] = "";
  GetWindowTextA(select, title, sizeof title);
  choiceTitle = title;
  Click(select, pendingChoice->button);
  pendingChoice = nullptr;
}

TEST_F(Help, LanguageRunsTheChoiceOverThePanelAndEndsThePanelForTheSwitch) {
  const Choice choices[] = {{1101, "Dutch", "TavrinNl"},
                            {1102, "English", "TavrinEn"},
                            {1103, "French", "TavrinFr"},
                            {1104, "German", "TavrinGe"},
                            {IDCANCEL, "Unchanged", "TavrinFr"}};
  for (const Choice& c : choices) {
    pendingChoice = &c;
    choiceOwner = nullptr;
    choiceTitle.clear();
    std::string language, package;
    HWND panel = nullptr;
    int end = RunPanel("TavrinFr", [&](Panel& p) {
      panel = p.window;
      varnSetString(p.store, "Language", "Unchanged");
      UINT_PTR t = SetTimer(nullptr, 0, 20, ChooseLanguage);
      Click(p.window, 1016);
      KillTimer(nullptr, t);
      char text[64] = "";
      varnGetString(p.store, "Language", text, sizeof text);
      language = text;
      varnGetString(p.store, "TavrinRes", text, sizeof text);
      package = text;
    });
    EXPECT_EQ(end, 1022) << c.language;
    EXPECT_EQ(choiceOwner, panel) << c.language;
    EXPECT_EQ(choiceTitle, "Langue") << "the choice comes from the package in use";
    EXPECT_EQ(language, c.language);
    EXPECT_EQ(package, c.package);
  }
}

// ---- a help path that does not fit ----

// Runs a copy of this program as "x.exe" in a folder whose path is `length` characters long, with
// TavrinEn.chm beside it, and has it press the English help; returns what it reported.
std::vector<std::string> RunDeep(size_t length) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + "tavrin-help-deep";
  std::vector<std::string> made;
  CreateDirectoryA(folder.c_str(), nullptr);
  made.push_back(folder);
  // Segments of at most 60 characters; a segment before the last leaves at least two characters
  // for the last one (its backslash and a letter).
  while (folder.size() + 1 < length) {
    size_t remaining = length - folder.size();
    size_t add = remaining - 1 <= 60 ? remaining - 1 : (remaining - 3 < 60 ? remaining - 3 : 60);
    folder += "\\" + std::string(add, 'd');
    CreateDirectoryA(folder.c_str(), nullptr);
    made.push_back(folder);
  }
  std::vector<std::string> report;
  if (folder.size() != length || GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    report.push_back("no folder of that length");
    return report;
  }
  std::string exe = folder + "\\x.exe";
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  CopyFileA(self, exe.c_str(), FALSE);
  std::wstring chm = L"\\\\?\\" + std::wstring(folder.begin(), folder.end()) + L"\\TavrinEn.chm";
  HANDLE f = CreateFileW(chm.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  std::string reportPath = Folder() + "\\deep-report.txt";
  DeleteFileA(reportPath.c_str());
  SetEnvironmentVariableA("HELP_CHILD_REPORT", reportPath.c_str());
  SetEnvironmentVariableA("HELP_PACKAGE_DIR", Folder().c_str());
  std::string command = "\"" + exe + "\" --gtest_filter=HelpChild.*";
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  if (CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    report.push_back("the copy did not start");
  }
  SetEnvironmentVariableA("HELP_CHILD_REPORT", nullptr);
  FILE* r = std::fopen(reportPath.c_str(), "rb");
  if (r) {
    char text[1024];
    while (std::fgets(text, sizeof text, r)) {
      std::string s(text);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      report.push_back(s);
    }
    std::fclose(r);
  }
  DeleteFileW(chm.c_str());
  DeleteFileA(exe.c_str());
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
  return report;
}

TEST(HelpPath, AHelpPathThatFitsIsOpenedAndOneThatDoesNotIsReportedMissing) {
  // The folder, a backslash and "TavrinEn.chm": 246 + 13 = 259 characters fit in 260 bytes with the
  // terminator; 247 + 13 = 260 do not, although the file is there.
  std::vector<std::string> fits = RunDeep(246);
  std::vector<std::string> over = RunDeep(247);
  ASSERT_GE(fits.size(), 3u) << (fits.empty() ? "no report" : fits[0]);
  EXPECT_EQ(fits[0], "result=-2");
  EXPECT_EQ(fits[1], "shell=1 file=TavrinEn.chm folder=246 show=8");
  EXPECT_EQ(fits[2], "messages=0");
  ASSERT_GE(over.size(), 3u) << (over.empty() ? "no report" : over[0]);
  EXPECT_EQ(over[0], "result=-2");
  EXPECT_EQ(over[1], "shell=0");
  EXPECT_EQ(over[2], "messages=1 style=0 text=" + PackageText("TavrinEn", 3004));
}

// The child's side: presses the English help once, with the English package of the parent's folder.
TEST(HelpChild, PressesTheEnglishHelpBesideItself) {
  char report[MAX_PATH], packages[MAX_PATH];
  if (!GetEnvironmentVariableA("HELP_CHILD_REPORT", report, sizeof report) ||
      !GetEnvironmentVariableA("HELP_PACKAGE_DIR", packages, sizeof packages)) {
    GTEST_SKIP() << "run by HelpPath only";
  }
  UseLanguagePackage(LoadLibraryExA((std::string(packages) + "\\TavrinEn.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE));
  QuenAnswersBegin();
  HelpShellRecordBegin();
  int32_t result = CB_HelpEn(nullptr, QE_ACTIVATE, 0, nullptr);
  FILE* f = std::fopen(report, "wb");
  ASSERT_TRUE(f);
  std::fprintf(f, "result=%d\n", static_cast<int>(result));
  if (HelpShellRecordedCount() == 1) {
    const HelpShellCall* c = HelpShellRecordedAt(0);
    std::fprintf(f, "shell=1 file=%s folder=%u show=%d\n", c->file, static_cast<unsigned>(std::strlen(c->directory)),
                 c->show);
  } else {
    std::fprintf(f, "shell=%d\n", HelpShellRecordedCount());
  }
  if (QuenShownCount() == 1) {
    std::fprintf(f, "messages=1 style=%u text=%s\n", QuenShownAt(0)->style, QuenShownAt(0)->text);
  } else {
    std::fprintf(f, "messages=%d\n", QuenShownCount());
  }
  std::fclose(f);
}

}  // namespace
