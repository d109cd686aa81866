// The disk slot in a real dialog of the framework: Load, Eject and New disk pressed as the panel's
// buttons are, the file dialogs and message boxes answered by script (the answer seam), real files in
// the test program's folder, and save failures injected at each step of the save.
#include <gtest/gtest.h>
#include <windows.h>
#include <dlgs.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/opensave/opensave.h"
#include "Common/opensave/tests/bpd_file_faults.h"
#include "app/language_package.h"
#include "drive/disk_image.h"
#include "drive/service_loop.h"
#include "framework/dialog/quen_answers.h"
#include "framework/store/varn.h"
#include "heap/heap.h"
#include "panel/disk_folders.h"
#include "panel/disk_slot.h"
#include "panel/recent_disks.h"
#include "disk_slot_test_ids.h"

using namespace bpdtest;

namespace {

const uint32_t kImage = 84160;
const char kCaption[] = "Slot test";
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";
// The test package's name for the file type: the '|' and what follows must never reach the filter.
const char kFilter[] = "Disks (*.bpd)|*.BPD";

// ---- running the slot's dialog ----

struct Slot {
  HWND window = nullptr;
  QuenCtl probe = nullptr;
  VarnStore store = 0;
};

Slot running;
const std::function<void(Slot&)>* pendingStep = nullptr;

void Pump() {
  MSG msg;
  for (int round = 0; round < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!pendingStep || !running.window) return;
  KillTimer(nullptr, timer);
  Pump();
  (*pendingStep)(running);
  quenEndDialog(running.window, 1);
}

// Runs the slot's dialog with `store` and calls `step` from its message loop once it is up.
int RunSlot(VarnStore store, const std::function<void(Slot&)>& step) {
  quenSetPackageInUse("Test", "SlotTest");
  running = Slot();
  running.store = store;
  pendingStep = &step;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, RunStep);
  int result = quenDoDialog(nullptr, "Test|Slot", 0, store);
  KillTimer(nullptr, timer);
  pendingStep = nullptr;
  running = Slot();
  return result;
}

// A press of a button, as the platform reports a click (the framework asks availability again after).
void Press(const Slot& slot, int id) {
  HWND button = GetDlgItem(slot.window, id);
  SendMessageA(slot.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  Pump();
}
// The menu entry of the same identifier.
void Choose(const Slot& slot, int id) {
  SendMessageA(slot.window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  Pump();
}
bool Enabled(const Slot& slot, int id) { return IsWindowEnabled(GetDlgItem(slot.window, id)) != FALSE; }

}  // namespace

extern "C" __declspec(dllexport) int32_t __stdcall T_Probe(QuenCtl control, int32_t event, int32_t length,
                                                            char* text) {
  if (event == QE_INIT) {
    running.window = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
    running.probe = control;
  }
  return quenCtlDefProc(control, event, length, text);
}

namespace {

// The texts of the test package, and a Documents folder of the test's own: Wine links the user's
// Documents to the home folder of whoever runs the tests, where the dialogs' Documents\Knitting
// must not be made.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
class PackageEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    HMODULE package = LoadLanguagePackage("SlotTest");
    ASSERT_NE(nullptr, package);
    UseLanguagePackage(package);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0,
                                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr));
    DWORD size = sizeof saved - 1;
    had = RegQueryValueExA(key, "Personal", nullptr, &type, reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS;
    if (had) saved[size] = 0;
    std::string documents = bpdtest::ProgramFolder() + "documents";
    CreateDirectoryA(documents.c_str(), nullptr);
    RegSetValueExA(key, "Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(documents.c_str()),
                   static_cast<DWORD>(documents.size() + 1));
    RegCloseKey(key);
  }
  void TearDown() override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (had) {
      RegSetValueExA(key, "Personal", 0, type, reinterpret_cast<const BYTE*>(saved),
                     static_cast<DWORD>(std::strlen(saved) + 1));
    } else {
      RegDeleteValueA(key, "Personal");
    }
    RegCloseKey(key);
  }

 private:
  bool had = false;
  DWORD type = REG_SZ;
  char saved[MAX_PATH] = "";
};
::testing::Environment* const packageEnvironment = ::testing::AddGlobalTestEnvironment(new PackageEnvironment);

std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 11 + seed * 5 + i / 509) & 0xFF);
  return s;
}

testing::AssertionResult Same(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                     << (actual == "<missing>" ? " (no file)" : "") << ", first difference at " << i;
}

std::string ImageBytes() {
  DiskImage* image = panelDrive.image.load();
  return image ? std::string(reinterpret_cast<const char*>(image), kImage) : std::string("<no image>");
}

// What a shown message box or file dialog was, in one line: messages and file dialogs belong to the
// slot's dialog window; file dialogs also say where they start.
std::string Describe(const QuenShown& s) {
  char line[2600];
  const char* kind = s.kind == QUEN_SHOWN_MESSAGE ? "message" : s.kind == QUEN_SHOWN_OPEN ? "open" : "save";
  const char* owner = s.owner == nullptr ? "none" : s.owner == running.window ? "slot" : "another";
  if (s.kind == QUEN_SHOWN_MESSAGE) {
    std::snprintf(line, sizeof line, "%s owner=%s style=%u caption=%s text=%s", kind, owner, s.style, s.caption,
                  s.text);
  } else {
    std::snprintf(line, sizeof line, "%s owner=%s style=%u caption=%s text=%s folder=%s filter=%s", kind, owner,
                  s.style, s.caption, s.text, s.folder, s.filter);
  }
  return line;
}
std::vector<std::string> Shown() {
  std::vector<std::string> out;
  for (int i = 0; i < QuenShownCount(); ++i) out.push_back(Describe(*QuenShownAt(i)));
  return out;
}
std::string Message(int style, const std::string& text) {
  return "message owner=slot style=" + std::to_string(style) + " caption=" + kCaption + " text=" + text;
}
// The question before a changed disk comes out: Yes/No/Cancel with a question mark, Yes the default.
std::string SaveQuestion() { return Message(MB_YESNOCANCEL | MB_ICONQUESTION, "3060"); }
std::string OpenDialog(const std::string& folder, const std::string& initial = "*.BPD") {
  return "open owner=slot style=530436 caption=Open a disk text=" + initial + " folder=" + folder +
         " filter=" + kFilter;
}
std::string SaveDialog(const std::string& initial, const std::string& folder) {
  return "save owner=slot style=526340 caption=Save a disk text=" + initial + " folder=" + folder +
         " filter=" + kFilter;
}

// ---- the registry beside the port ----

std::string Setting(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "<none>";
  char value[2048] = "";
  DWORD size = sizeof value - 1, type = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<none>";
  value[size] = 0;
  return value;
}
void SetSetting(const char* name, const char* value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                           &key, nullptr));
  if (value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  } else {
    RegDeleteValueA(key, name);
  }
  RegCloseKey(key);
}
void ForgetDisks() {
  SetSetting("LastFolder", nullptr);
  for (const char* name : {"Recent1", "Recent2", "Recent3", "Recent4", "Recent5", "Recent6"}) SetSetting(name, nullptr);
}
// Recent1 to Recent5 as the registry holds them, up to the first missing one.
std::vector<std::string> Recent() {
  std::vector<std::string> out;
  for (int i = 1; i <= 6; ++i) {
    std::string v = Setting(("Recent" + std::to_string(i)).c_str());
    if (v == "<none>") break;
    out.push_back(v);
  }
  return out;
}

// The status line after a save to `path`: text 3061 with the path as the narrow field shows it.
std::string SavedTo(const std::string& path) {
  char shown[64];
  RecentDisksShortPath(path.c_str(), 30, shown, sizeof shown);
  return std::string("3061 ") + shown;
}

// The knitter's own folder for disks, Documents\Knitting, as the dialogs start in it.
std::string Knitting() {
  char documents[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
  std::string d = documents;
  if (!d.empty() && d.back() != '\\') d += '\\';
  return d + "Knitting";
}

class DiskSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = varnOpen("slot-test");
    ASSERT_NE(0u, store);
    varnSetString(store, "Disk", "open.bmp");
    folder = FreshFolder("slot-files");
    ForgetDisks();
    QuenAnswersBegin();
    panelDrive.image = nullptr;
    panelDrive.diskPresent = 0;
    panelDrive.modified = 0;
  }
  void TearDown() override {
    QuenAnswersEnd();
    DiskImage* image = panelDrive.image.exchange(nullptr);
    if (image) poolFree(0, image);
    panelDrive.diskPresent = 0;
    panelDrive.modified = 0;
    varnClose(store);
    ForgetDisks();
  }

  std::string Field(const char* name) {
    char value[BPD_PATH_SIZE + 300] = "";
    varnGetString(store, name, value, sizeof value);
    return value;
  }
  std::string File(const std::string& name) { return folder + "\\" + name; }

  // Loads `name` (84160 bytes of a pattern) through the Load button; the log is started afresh.
  void LoadDisk(const Slot& slot, const std::string& name, int seed = 1) {
    std::string path = name.find('\\') == std::string::npos ? File(name) : name;
    ASSERT_TRUE(WriteFileBytes(path, Pattern(kImage, seed)));
    QuenAnswersBegin();
    QuenAnswerFile(path.c_str());
    Press(slot, ID_LOAD);
    ASSERT_NE(nullptr, panelDrive.image.load()) << "the disk did not load";
    QuenAnswersBegin();
  }
  // What the machine does to the image: one sector written.
  void MachineWrites(int sector, int seed) {
    DiskImage* image = panelDrive.image.load();
    ASSERT_NE(nullptr, image);
    std::string data = Pattern(kSectorDataSize, seed);
    std::memcpy(image->sectors[sector].data, data.data(), kSectorDataSize);
    panelDrive.modified = 1;
  }
  // The slot holds the disk, present, with its changes.
  void ExpectDiskStillIn(const Slot& slot, DiskImage* image) {
    EXPECT_EQ(image, panelDrive.image.load());
    EXPECT_EQ(1, panelDrive.diskPresent.load());
    EXPECT_EQ(1u, panelDrive.modified.load());
    EXPECT_EQ("closed.bmp", Field("Disk"));
    EXPECT_FALSE(Enabled(slot, ID_LOAD));
  }
  void ExpectEmpty(const Slot& slot) {
    EXPECT_EQ(nullptr, panelDrive.image.load());
    EXPECT_EQ(0, panelDrive.diskPresent.load());
    EXPECT_EQ(0u, panelDrive.modified.load());
    EXPECT_EQ("open.bmp", Field("Disk"));
    EXPECT_EQ("", Field("BPDFile")) << "the slot is empty, so is the disk file field";
    EXPECT_TRUE(Enabled(slot, ID_LOAD));
  }

  VarnStore store = 0;
  std::string folder;
};

// ---- Load ----

TEST_F(DiskSlotTest, LoadsAFileOfExactly84160BytesWhateverItHolds) {
  RunSlot(store, [&](Slot& slot) {
    EXPECT_TRUE(Enabled(slot, ID_LOAD));
    for (int seed : {1, 2}) {
      SCOPED_TRACE(seed);
      std::string path = File("disk" + std::to_string(seed) + ".bpd");
      std::string bytes = Pattern(kImage, seed);
      ASSERT_TRUE(WriteFileBytes(path, bytes));
      QuenAnswersBegin();
      QuenAnswerFile(path.c_str());
      Press(slot, ID_LOAD);
      // The first time in the knitter's own folder, then in the folder of the disk loaded before.
      EXPECT_EQ(std::vector<std::string>{OpenDialog(seed == 1 ? Knitting() : folder)}, Shown());
      EXPECT_TRUE(Same(bytes, ImageBytes()));
      EXPECT_EQ(1, panelDrive.diskPresent.load());
      EXPECT_EQ(0u, panelDrive.modified.load());
      EXPECT_EQ(path, Field("BPDFile"));
      EXPECT_EQ("closed.bmp", Field("Disk"));
      EXPECT_FALSE(Enabled(slot, ID_LOAD));
      EXPECT_EQ(folder, Setting("LastFolder"));
      QuenAnswersBegin();
      Press(slot, ID_EJECT);
      EXPECT_EQ(std::vector<std::string>{}, Shown()) << "an unchanged disk is ejected without a question";
      ExpectEmpty(slot);
    }
    EXPECT_EQ((std::vector<std::string>{File("disk2.bpd"), File("disk1.bpd")}), Recent());
  });
}

TEST_F(DiskSlotTest, RefusedFilesLeaveTheSlotAndBPDFileAsTheyWere) {
  struct Case {
    const char* name;
    long length;  // -1: no such file
    int readFault;  // 0 none, 1 the read fails, 2 the file ends early (cut meanwhile)
    int message;
  } cases[] = {
      {"missing.bpd", -1, 0, 3013}, {"short.bpd", kImage - 1, 0, 3011}, {"long.bpd", kImage + 1, 0, 3011},
      {"empty.bpd", 0, 0, 3011},    {"unreadable.bpd", kImage, 1, 3012}, {"cut.bpd", kImage, 2, 3012},
  };
  varnSetString(store, "BPDFile", "C:\\earlier\\disk.bpd");
  RunSlot(store, [&](Slot& slot) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string path = File(c.name);
      if (c.length >= 0) {
        ASSERT_TRUE(WriteFileBytes(path, Pattern(static_cast<size_t>(c.length), 3)));
      }
      QuenAnswersBegin();
      QuenAnswerFile(path.c_str());
      if (c.readFault) {
        InjectedReadFault fault(c.readFault == 2);
        Press(slot, ID_LOAD);
      } else {
        Press(slot, ID_LOAD);
      }
      EXPECT_EQ((std::vector<std::string>{OpenDialog(Knitting()), Message(16, std::to_string(c.message) + " " + path)}),
                Shown());
      EXPECT_EQ(nullptr, panelDrive.image.load());
      EXPECT_EQ(0, panelDrive.diskPresent.load());
      EXPECT_EQ("C:\\earlier\\disk.bpd", Field("BPDFile"));
      EXPECT_EQ("open.bmp", Field("Disk"));
      EXPECT_TRUE(Enabled(slot, ID_LOAD));
    }
    // A cancelled dialog changes nothing either; a refused file is no recent disk.
    QuenAnswersBegin();
    QuenAnswerCancel();
    Press(slot, ID_LOAD);
    EXPECT_EQ(std::vector<std::string>{OpenDialog(Knitting())}, Shown());
    EXPECT_EQ(nullptr, panelDrive.image.load());
    EXPECT_EQ(std::vector<std::string>{}, Recent());
    EXPECT_EQ("<none>", Setting("LastFolder"));
  });
}

TEST_F(DiskSlotTest, LoadIsAvailableExactlyWhileNoImageIsHeldWhateverThePictureShows) {
  RunSlot(store, [&](Slot& slot) {
    // The picture's name may be anything a store kept or a picture that did not load left: the
    // drive's own state decides, so that the knitter is never left without Load.
    for (const char* disk : {"open.bmp", "closed.bmp", "OPEN.BMP", "missing.bmp", ""}) {
      SCOPED_TRACE(disk);
      varnSetString(store, "Disk", disk);
      Pump();
      EXPECT_EQ(QE_AVAILABLE, CB_Load(slot.probe, QE_QUERYSTATE, 0, nullptr));
      EXPECT_TRUE(Enabled(slot, ID_LOAD));
    }
    // A held image keeps Load unavailable even where the picture says the slot is empty (a store
    // that kept an old value), and pressing it then does nothing at all.
    LoadDisk(slot, "held.bpd");
    DiskImage* held = panelDrive.image.load();
    varnSetString(store, "Disk", "open.bmp");
    Pump();
    EXPECT_EQ(QE_UNAVAILABLE, CB_Load(slot.probe, QE_QUERYSTATE, 0, nullptr));
    EXPECT_FALSE(Enabled(slot, ID_LOAD));
    ASSERT_TRUE(WriteFileBytes(File("other.bpd"), Pattern(kImage, 8)));
    QuenAnswersBegin();
    QuenAnswerFile(File("other.bpd").c_str());
    EXPECT_EQ(QE_DONE, CB_Load(slot.probe, QE_ACTIVATE, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{}, Shown()) << "no dialog";
    EXPECT_EQ(held, panelDrive.image.load());
    EXPECT_TRUE(Same(Pattern(kImage, 1), ImageBytes()));
    EXPECT_EQ(File("held.bpd"), Field("BPDFile"));
  });
}

// ---- Eject ----

TEST_F(DiskSlotTest, EjectIsAColourButtonAndAnEmptySlotStaysAsItIs) {
  RunSlot(store, [&](Slot& slot) {
    EXPECT_NE(nullptr, GetPropA(GetDlgItem(slot.window, ID_EJECT), "hColor")) << "CB_NewColor is its parent";
    Press(slot, ID_EJECT);
    EXPECT_EQ(std::vector<std::string>{}, Shown());
    ExpectEmpty(slot);
    // A picture that says "in" while nothing is held (a store that kept an old value) is put right.
    varnSetString(store, "Disk", "closed.bmp");
    Pump();
    Press(slot, ID_EJECT);
    EXPECT_EQ(std::vector<std::string>{}, Shown());
    ExpectEmpty(slot);
  });
}

// Each answer to the question, and the answers after a cancelled save dialog.
TEST_F(DiskSlotTest, EjectOfAChangedDiskAsksFirstAndEachAnswerDoesWhatItSays) {
  enum Step { kYes, kNo, kCancel, kChoose, kCancelDialog };
  struct Case {
    const char* name;
    std::vector<Step> answers;
    bool saved;    // mine.bpd holds the changes afterwards
    bool stays;    // the disk is still in the slot, changed
  } cases[] = {
      {"Yes and a file", {kYes, kChoose}, true, false},
      {"Yes, the dialog cancelled, then No", {kYes, kCancelDialog, kNo}, false, false},
      {"Yes, the dialog cancelled twice, then Yes and a file", {kYes, kCancelDialog, kYes, kCancelDialog, kYes, kChoose},
       true, false},
      {"Yes, the dialog cancelled, then Cancel", {kYes, kCancelDialog, kCancel}, false, true},
      {"No", {kNo}, false, false},
      {"Cancel", {kCancel}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = FreshFolder("slot-files");
    RunSlot(store, [&](Slot& slot) {
      LoadDisk(slot, "mine.bpd");
      DiskImage* image = panelDrive.image.load();
      MachineWrites(0, 42);
      std::string changed = ImageBytes();
      std::vector<std::string> expected;
      for (Step a : c.answers) {
        switch (a) {
          case kYes: QuenAnswerMessage(IDYES); expected.push_back(SaveQuestion()); break;
          case kNo: QuenAnswerMessage(IDNO); expected.push_back(SaveQuestion()); break;
          case kCancel: QuenAnswerMessage(IDCANCEL); expected.push_back(SaveQuestion()); break;
          case kChoose:
            QuenAnswerFile(File("mine.bpd").c_str());
            expected.push_back(SaveDialog(File("mine.bpd"), folder));
            break;
          case kCancelDialog:
            QuenAnswerCancel();
            expected.push_back(SaveDialog(File("mine.bpd"), folder));
            break;
        }
      }
      std::set<std::string> files = FilesIn(folder);
      Press(slot, ID_EJECT);
      EXPECT_EQ(expected, Shown());
      EXPECT_EQ(files, FilesIn(folder)) << "no file made, none left";
      EXPECT_TRUE(Same(c.saved ? changed : Pattern(kImage, 1), ReadFileBytes(File("mine.bpd"))));
      EXPECT_EQ(c.saved ? SavedTo(File("mine.bpd")) : std::string(), Field("_Status"));
      if (c.stays) {
        // The drive serves the disk as before: present, changed, the file field its file.
        ExpectDiskStillIn(slot, image);
        EXPECT_TRUE(Same(changed, ImageBytes()));
        EXPECT_EQ(File("mine.bpd"), Field("BPDFile"));
        // Ejected again, it can still be saved.
        QuenAnswersBegin();
        QuenAnswerMessage(IDYES);
        QuenAnswerFile(File("mine.bpd").c_str());
        Press(slot, ID_EJECT);
        EXPECT_TRUE(Same(changed, ReadFileBytes(File("mine.bpd"))));
      }
      ExpectEmpty(slot);
      // Nothing is left to save.
      QuenAnswersBegin();
      Press(slot, ID_EJECT);
      EXPECT_EQ(std::vector<std::string>{}, Shown());
      ExpectEmpty(slot);
    });
    varnSetString(store, "_Status", "");
  }
}

TEST_F(DiskSlotTest, SavingUnderAnotherNameAppendsTheExtensionAndAsksBeforeReplacingAFile) {
  struct Case {
    const char* answer;    // what the user types
    bool exists;           // the file it names (with ".bpd") exists already
    int reply;             // the answer to message 3025 (0: none shown)
  } cases[] = {{"copy", false, 0}, {"copy.BPD", false, 0}, {"other", true, IDYES}, {"other.bpd", true, IDNO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    folder = FreshFolder("slot-files");
    ForgetDisks();
    char withExtension[BPD_PATH_SIZE];
    std::snprintf(withExtension, sizeof withExtension, "%s", File(c.answer).c_str());
    ASSERT_EQ(1, BpdExtensionRule(withExtension, sizeof withExtension));
    std::string target = withExtension;
    std::string old = Pattern(kImage, 99);
    if (c.exists) {
      ASSERT_TRUE(WriteFileBytes(target, old));
    }
    RunSlot(store, [&](Slot& slot) {
      LoadDisk(slot, "mine.bpd");
      MachineWrites(79, 41);
      std::string changed = ImageBytes();
      QuenAnswerMessage(IDYES);
      QuenAnswerFile(File(c.answer).c_str());
      if (c.reply) QuenAnswerMessage(c.reply);
      if (c.reply == IDNO) QuenAnswerFile(File("fresh").c_str());
      Press(slot, ID_EJECT);
      std::vector<std::string> expected{SaveQuestion(), SaveDialog(File("mine.bpd"), folder)};
      if (c.reply) expected.push_back(Message(260, "3025 " + target));
      if (c.reply == IDNO) expected.push_back(SaveDialog(target, folder));
      EXPECT_EQ(expected, Shown());
      std::string written = c.reply == IDNO ? File("fresh.bpd") : target;
      EXPECT_TRUE(Same(changed, ReadFileBytes(written)));
      if (c.reply == IDNO) {
        EXPECT_TRUE(Same(old, ReadFileBytes(target))) << "the file the user kept";
      }
      EXPECT_TRUE(Same(Pattern(kImage, 1), ReadFileBytes(File("mine.bpd")))) << "the loaded file is untouched";
      EXPECT_EQ(SavedTo(written), Field("_Status")) << "the status line says where the disk went";
      EXPECT_EQ((std::vector<std::string>{written, File("mine.bpd")}), Recent());
      ExpectEmpty(slot);
    });
    varnSetString(store, "_Status", "");
  }
}

TEST_F(DiskSlotTest, ADiskSavedInAnotherFolderIsThatFileAndTheNextDialogStartsThere) {
  const std::string other = FreshFolder("slot-other");
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "mine.bpd");
    MachineWrites(2, 60);
    std::string changed = ImageBytes();
    // While the question is shown, the field still names the file the disk came from.
    QuenAnswerMessage(IDYES);
    QuenAnswerFile((other + "\\copy").c_str());
    Press(slot, ID_EJECT);
    EXPECT_EQ((std::vector<std::string>{SaveQuestion(), SaveDialog(File("mine.bpd"), folder)}), Shown());
    EXPECT_TRUE(Same(changed, ReadFileBytes(other + "\\copy.bpd")));
    EXPECT_EQ(SavedTo(other + "\\copy.bpd"), Field("_Status"));
    ExpectEmpty(slot);
    EXPECT_EQ(other, Setting("LastFolder"));
    // Load, then New disk: both start in the folder the disk was saved to.
    QuenAnswersBegin();
    QuenAnswerCancel();
    Press(slot, ID_LOAD);
    QuenAnswerCancel();
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{OpenDialog(other), SaveDialog("*.BPD", other)}), Shown());
    // Loaded from there, ejected after a change: the save dialog offers that file.
    LoadDisk(slot, other + "\\copy.bpd", 5);
    EXPECT_EQ(other + "\\copy.bpd", Field("BPDFile"));
    MachineWrites(4, 61);
    QuenAnswerMessage(IDYES);
    QuenAnswerFile((other + "\\copy.bpd").c_str());
    Press(slot, ID_EJECT);
    EXPECT_EQ((std::vector<std::string>{SaveQuestion(), SaveDialog(other + "\\copy.bpd", other)}), Shown());
    ExpectEmpty(slot);
  });
}

TEST_F(DiskSlotTest, ASaveThatFailsAtAnyStepKeepsTheDiskInAndTheFileAsItWas) {
  for (SaveStep step : kAllSteps) {
    SCOPED_TRACE(StepName(step));
    folder = FreshFolder("slot-files");
    RunSlot(store, [&](Slot& slot) {
      LoadDisk(slot, "mine.bpd");
      DiskImage* image = panelDrive.image.load();
      MachineWrites(7, 43);
      std::string changed = ImageBytes();
      std::set<std::string> files = FilesIn(folder);
      QuenAnswerMessage(IDYES);
      QuenAnswerFile(File("mine.bpd").c_str());
      {
        InjectedFault fault(step);
        Press(slot, ID_EJECT);
        EXPECT_EQ(1, fault.Count());
      }
      // No file could be made in the folder: the folder is named as the cause, with the system's
      // reason; a write that failed names the disk.
      std::vector<std::string> shown = Shown();
      ASSERT_EQ(3u, shown.size());
      EXPECT_EQ(SaveQuestion(), shown[0]);
      EXPECT_EQ(SaveDialog(File("mine.bpd"), folder), shown[1]);
      if (IsCreateStep(step)) {
        const std::string start = Message(16, "3033 " + File("mine.bpd") + " ");
        EXPECT_EQ(start, shown[2].substr(0, start.size()));
        EXPECT_GT(shown[2].size(), start.size()) << "the system's reason";
      } else {
        EXPECT_EQ(Message(16, "3014 " + File("mine.bpd")), shown[2]);
      }
      EXPECT_TRUE(Same(Pattern(kImage, 1), ReadFileBytes(File("mine.bpd"))));
      EXPECT_EQ(files, FilesIn(folder)) << "no temporary file is left";
      ExpectDiskStillIn(slot, image);
      EXPECT_TRUE(Same(changed, ImageBytes()));
      EXPECT_EQ(File("mine.bpd"), Field("BPDFile"));
      EXPECT_EQ("", Field("_Status")) << "nothing was saved";
      // The user ejects again, and this time the save works.
      QuenAnswersBegin();
      QuenAnswerMessage(IDYES);
      QuenAnswerFile(File("mine.bpd").c_str());
      Press(slot, ID_EJECT);
      EXPECT_TRUE(Same(changed, ReadFileBytes(File("mine.bpd"))));
      ExpectEmpty(slot);
    });
    varnSetString(store, "_Status", "");
  }
}

TEST_F(DiskSlotTest, EjectWaitsForTheCommandUnderWayAndSavesWhatItWrote) {
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "mine.bpd");
    // A command of the worker has started on the image (it saw the disk present) and is waiting for
    // its data when Eject is pressed; it stores the sector and marks the image changed later.
    DriveCommandBegin(&panelDrive);
    DiskImage* image = panelDrive.image.load();
    std::string data = Pattern(kSectorDataSize, 44);
    std::thread command([&] {
      Sleep(300);
      std::memcpy(image->sectors[12].data, data.data(), kSectorDataSize);
      panelDrive.modified = 1;
      DriveCommandEnd(&panelDrive);
    });
    QuenAnswerMessage(IDYES);
    QuenAnswerFile(File("mine.bpd").c_str());
    Press(slot, ID_EJECT);
    command.join();
    EXPECT_EQ((std::vector<std::string>{SaveQuestion(), SaveDialog(File("mine.bpd"), folder)}), Shown())
        << "the change was seen";
    std::string saved = ReadFileBytes(File("mine.bpd"));
    ASSERT_EQ(kImage, saved.size());
    EXPECT_TRUE(Same(data, saved.substr(12 * 1052 + 28, kSectorDataSize)));
    ExpectEmpty(slot);
  });
}

TEST_F(DiskSlotTest, EjectGivesUpOnACommandThatDoesNotEndAndKeepsTheDisk) {
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "stuck.bpd");
    MachineWrites(3, 9);
    DiskImage* image = panelDrive.image.load();
    // A command hangs in the port driver: it began on the image and never ends while Eject waits.
    DriveCommandBegin(&panelDrive);
    Press(slot, ID_EJECT);
    EXPECT_EQ(std::vector<std::string>{Message(48, "3032")}, Shown());
    ExpectDiskStillIn(slot, image);
    EXPECT_TRUE(Same(Pattern(kImage, 1), ReadFileBytes(File("stuck.bpd")))) << "nothing was written";
    // Once it has ended, Eject saves the disk as usual.
    DriveCommandEnd(&panelDrive);
    QuenAnswersBegin();
    QuenAnswerMessage(IDYES);
    QuenAnswerFile(File("stuck.bpd").c_str());
    Press(slot, ID_EJECT);
    EXPECT_EQ((std::vector<std::string>{SaveQuestion(), SaveDialog(File("stuck.bpd"), folder)}), Shown());
    EXPECT_TRUE(Same(Pattern(kSectorDataSize, 9), ReadFileBytes(File("stuck.bpd")).substr(3 * 1052 + 28, kSectorDataSize)));
    ExpectEmpty(slot);
  });
}

// ---- Where the dialogs start ----

TEST_F(DiskSlotTest, DialogsStartInTheDisksFolderElseTheLastFolderElseDocumentsKnitting) {
  const std::string other = FreshFolder("slot-other");
  // Documents\Knitting is made when it is first needed (an empty one is taken away first), in the
  // test's own Documents.
  ASSERT_EQ(0u, Knitting().find(ProgramFolder())) << Knitting();
  RemoveDirectoryA(Knitting().c_str());
  struct Case {
    const char* name;
    const char* lastFolder;  // null: no value
    bool diskIn;             // a disk from `folder` is in the slot (New disk is pressed then)
    std::string expected;
  } cases[] = {
      {"nothing remembered", nullptr, false, Knitting()},
      {"the last folder", "<other>", false, other},
      {"a last folder that is gone", "C:\\no such folder\\anywhere", false, Knitting()},
      {"an empty last folder", "", false, Knitting()},
      {"the disk's folder before the last one", "<other>", true, folder},
  };
  RunSlot(store, [&](Slot& slot) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.diskIn) LoadDisk(slot, "in.bpd");
      SetSetting("LastFolder", c.lastFolder == nullptr ? nullptr
                               : std::string(c.lastFolder) == "<other>" ? other.c_str() : c.lastFolder);
      QuenAnswersBegin();
      QuenAnswerCancel();
      Press(slot, c.diskIn ? ID_NEWDISK : ID_LOAD);
      ASSERT_EQ(1, QuenShownCount());
      EXPECT_STREQ(c.expected.c_str(), QuenShownAt(0)->folder);
      EXPECT_EQ(running.window, QuenShownAt(0)->owner) << "the panel owns the dialog";
      DWORD attributes = GetFileAttributesA(Knitting().c_str());
      EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    }
  });
}

TEST(DiskFolders, TheFolderOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"C:\\disks\\a.bpd", "C:\\disks"}, {"C:\\a.bpd", "C:\\"}, {"\\a.bpd", "\\"},
               {"a.bpd", ""},                     {"", ""},               {"Z:\\tmp/knit/b.bpd", "Z:\\tmp/knit"},
               {"\\\\nas\\wool\\c.bpd", "\\\\nas\\wool"}};
  for (const Case& c : cases) {
    char folder[BPD_PATH_SIZE];
    DiskFolderOf(c.path, folder);
    EXPECT_STREQ(c.folder, folder) << c.path;
  }
}

// ---- The real file dialogs ----

// The real dialogs, owned by the panel: while one is open the panel's window is disabled, so it
// takes no clicks; the test still sends Load and Eject to it from inside the dialog's own message
// loop (as only a program could), reads where the dialog is and which folder it shows through the
// platform, and then types a name into the dialog and confirms it, as a person would. The question
// before a changed disk comes out is answered Yes through the seam.
struct DialogWatch {
  const Slot* slot = nullptr;
  std::string title;   // the file dialog's title
  std::string name;    // what is typed into it
  int depth = 0;
  bool answered = false;
  bool nested = false;  // a second file dialog or a message box came up meanwhile
  HWND owner = nullptr;        // the dialog's owner window
  bool panelEnabled = true;    // whether the panel took input while the dialog was open
  bool overPanel = false;      // the dialog's centre lies on the panel's window
  std::string shownFolder;     // the folder the dialog showed
};
DialogWatch dialogWatch;

BOOL CALLBACK CollectTitled(HWND window, LPARAM found) {
  char title[128] = "";
  GetWindowTextA(window, title, sizeof title);
  if (IsWindowVisible(window) && (dialogWatch.title == title || std::strcmp(title, kCaption) == 0)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

void CALLBACK WatchDialogs(HWND, UINT, UINT_PTR, DWORD) {
  std::vector<HWND> shown;
  EnumWindows(CollectTitled, reinterpret_cast<LPARAM>(&shown));
  if (shown.size() > 1 || (dialogWatch.answered && !shown.empty())) {
    // Whatever came up besides the one dialog is taken away again (file dialogs cancelled, questions
    // answered Yes), so that the test ends.
    dialogWatch.nested = true;
    for (HWND w : shown) {
      char title[128] = "";
      GetWindowTextA(w, title, sizeof title);
      PostMessageA(w, WM_COMMAND, std::strcmp(title, kCaption) == 0 ? IDYES : IDCANCEL, 0);
    }
    return;
  }
  if (shown.empty() || dialogWatch.depth > 0) return;
  ++dialogWatch.depth;
  HWND dialog = shown[0];
  dialogWatch.owner = GetWindow(dialog, GW_OWNER);
  dialogWatch.panelEnabled = IsWindowEnabled(dialogWatch.slot->window) != FALSE;
  RECT d, p;
  GetWindowRect(dialog, &d);
  GetWindowRect(dialogWatch.slot->window, &p);
  POINT centre = {(d.left + d.right) / 2, (d.top + d.bottom) / 2};
  dialogWatch.overPanel = PtInRect(&p, centre) != FALSE;
  char shownFolder[MAX_PATH] = "";
  SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof shownFolder, reinterpret_cast<LPARAM>(shownFolder));
  dialogWatch.shownFolder = shownFolder;
  Press(*dialogWatch.slot, ID_LOAD);
  Press(*dialogWatch.slot, ID_EJECT);
  Press(*dialogWatch.slot, ID_NEWDISK);
  SetDlgItemTextA(dialog, cmb13, dialogWatch.name.c_str());
  SetDlgItemTextA(dialog, edt1, dialogWatch.name.c_str());
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  dialogWatch.answered = true;
  --dialogWatch.depth;
}

// Message boxes answered Yes (and counted), file dialogs the platform's own.
int questionsAnswered = 0;
int AnswerYes(HWND, const char*, const char*, UINT) {
  ++questionsAnswered;
  return IDYES;
}
const QuenAnswerer kRealFileDialogs = {AnswerYes, nullptr};

// Presses `id` with the real dialogs up and answers the file dialog titled `title` with `name`.
void PressWithRealDialog(const Slot& slot, int id, const char* title, const std::string& name) {
  QuenAnswersEnd();
  QuenSetAnswerer(&kRealFileDialogs);
  questionsAnswered = 0;
  dialogWatch = DialogWatch();
  dialogWatch.slot = &slot;
  dialogWatch.title = title;
  dialogWatch.name = name;
  UINT_PTR timer = SetTimer(nullptr, 0, 100, WatchDialogs);
  Press(slot, id);
  KillTimer(nullptr, timer);
  QuenAnswersBegin();
}

TEST_F(DiskSlotTest, TheRealDialogsBelongToThePanelStartInTheFolderAndTakeNoSecondPress) {
  ASSERT_TRUE(WriteFileBytes(File("real.bpd"), Pattern(kImage, 50)));
  SetSetting("LastFolder", folder.c_str());
  RunSlot(store, [&](Slot& slot) {
    PressWithRealDialog(slot, ID_LOAD, "Open a disk", File("real.bpd"));
    EXPECT_TRUE(dialogWatch.answered);
    EXPECT_FALSE(dialogWatch.nested) << "a second dialog came up";
    EXPECT_EQ(slot.window, dialogWatch.owner);
    EXPECT_FALSE(dialogWatch.panelEnabled) << "the panel took input while its dialog was open";
    EXPECT_TRUE(dialogWatch.overPanel) << "the dialog opened away from the panel";
    EXPECT_EQ(0, lstrcmpiA(folder.c_str(), dialogWatch.shownFolder.c_str())) << dialogWatch.shownFolder;
    EXPECT_TRUE(IsWindowEnabled(slot.window)) << "the panel takes input again";
    EXPECT_TRUE(Same(Pattern(kImage, 50), ImageBytes()));
    EXPECT_EQ(File("real.bpd"), Field("BPDFile"));
    MachineWrites(9, 51);
    std::string changed = ImageBytes();
    // The name without its extension: the rule adds it.
    PressWithRealDialog(slot, ID_EJECT, "Save a disk", File("realcopy"));
    EXPECT_EQ(1, questionsAnswered) << "the question before the save dialog, and nothing else";
    EXPECT_TRUE(dialogWatch.answered);
    EXPECT_FALSE(dialogWatch.nested) << "a second dialog or a message came up";
    EXPECT_EQ(slot.window, dialogWatch.owner);
    EXPECT_FALSE(dialogWatch.panelEnabled);
    EXPECT_TRUE(Same(changed, ReadFileBytes(File("realcopy.bpd"))));
    ExpectEmpty(slot);
  });
}

// ---- New disk ----

TEST_F(DiskSlotTest, NewDiskIntoAnEmptySlotPutsTheBlankDiskIn) {
  RunSlot(store, [&](Slot& slot) {
    // From its button, and from the menu entry of the same identifier.
    for (bool fromMenu : {false, true}) {
      SCOPED_TRACE(fromMenu ? "menu" : "button");
      std::string name = fromMenu ? "blank2" : "blank1";
      QuenAnswersBegin();
      QuenAnswerFile(File(name).c_str());
      if (fromMenu) {
        Choose(slot, ID_NEWDISK);
      } else {
        Press(slot, ID_NEWDISK);
      }
      EXPECT_EQ(std::vector<std::string>{SaveDialog("*.BPD", fromMenu ? folder : Knitting())}, Shown());
      EXPECT_TRUE(Same(std::string(kImage, '\0'), ReadFileBytes(File(name + ".bpd"))));
      // In the slot at once, as a load of that file puts it in: served, unchanged, Load greyed.
      EXPECT_TRUE(Same(std::string(kImage, '\0'), ImageBytes()));
      EXPECT_EQ(1, panelDrive.diskPresent.load());
      EXPECT_EQ(0u, panelDrive.modified.load());
      EXPECT_EQ(File(name + ".bpd"), Field("BPDFile"));
      EXPECT_EQ("closed.bmp", Field("Disk"));
      EXPECT_FALSE(Enabled(slot, ID_LOAD));
      EXPECT_EQ(SavedTo(File(name + ".bpd")), Field("_Status"));
      EXPECT_EQ(File(name + ".bpd"), Recent().at(0));
      // Unchanged, it comes out without a question.
      QuenAnswersBegin();
      Press(slot, ID_EJECT);
      EXPECT_EQ(std::vector<std::string>{}, Shown());
      ExpectEmpty(slot);
    }
    // Formatted by the machine, it is saved back to its own file.
    QuenAnswersBegin();
    QuenAnswerFile(File("blank3").c_str());
    Press(slot, ID_NEWDISK);
    MachineWrites(0, 62);
    std::string changed = ImageBytes();
    QuenAnswersBegin();
    QuenAnswerMessage(IDYES);
    QuenAnswerFile(File("blank3.bpd").c_str());
    Press(slot, ID_EJECT);
    EXPECT_EQ((std::vector<std::string>{SaveQuestion(), SaveDialog(File("blank3.bpd"), folder)}), Shown());
    EXPECT_TRUE(Same(changed, ReadFileBytes(File("blank3.bpd"))));
    ExpectEmpty(slot);
    // Cancelled: nothing is written and nothing goes in.
    QuenAnswersBegin();
    QuenAnswerCancel();
    std::set<std::string> files = FilesIn(folder);
    Press(slot, ID_NEWDISK);
    EXPECT_EQ(files, FilesIn(folder));
    ExpectEmpty(slot);
  });
}

TEST_F(DiskSlotTest, NewDiskWithADiskInTheSlotOnlyWritesTheFileAndSaysSo) {
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "loaded.bpd");
    DiskImage* image = panelDrive.image.load();
    MachineWrites(3, 45);
    std::string changed = ImageBytes();
    QuenAnswerFile(File("blank").c_str());
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD", folder), Message(64, "3062 " + File("blank.bpd"))}),
              Shown());
    EXPECT_TRUE(Same(std::string(kImage, '\0'), ReadFileBytes(File("blank.bpd"))));
    ExpectDiskStillIn(slot, image);
    EXPECT_TRUE(Same(changed, ImageBytes()));
    EXPECT_EQ(File("loaded.bpd"), Field("BPDFile"));
    EXPECT_EQ(SavedTo(File("blank.bpd")), Field("_Status"));
    EXPECT_EQ((std::vector<std::string>{File("blank.bpd"), File("loaded.bpd")}), Recent());
  });
}

TEST_F(DiskSlotTest, NewDiskAsksBeforeItReplacesAFile) {
  std::string patterns = File("patterns.bpd");
  RunSlot(store, [&](Slot& slot) {
    ASSERT_TRUE(WriteFileBytes(patterns, Pattern(kImage, 46)));
    SetSetting("LastFolder", folder.c_str());
    // No: the dialog again, then cancelled; the file keeps its patterns.
    QuenAnswerFile(patterns.c_str());
    QuenAnswerMessage(IDNO);
    QuenAnswerCancel();
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD", folder), Message(260, "3024 " + patterns),
                                        SaveDialog(patterns, folder)}),
              Shown());
    EXPECT_TRUE(Same(Pattern(kImage, 46), ReadFileBytes(patterns)));
    ExpectEmpty(slot);
    // Yes: replaced by a blank disk, which goes into the empty slot.
    QuenAnswersBegin();
    QuenAnswerFile(File("patterns").c_str());
    QuenAnswerMessage(IDYES);
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD", folder), Message(260, "3024 " + patterns)}), Shown());
    EXPECT_TRUE(Same(std::string(kImage, '\0'), ReadFileBytes(patterns)));
    EXPECT_EQ(std::set<std::string>{"patterns.bpd"}, FilesIn(folder));
    EXPECT_EQ(patterns, Field("BPDFile"));
    // No file by that name: no question.
    QuenAnswersBegin();
    QuenAnswerFile(File("new").c_str());
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD", folder), Message(64, "3062 " + File("new.bpd"))}),
              Shown());
  });
}

TEST_F(DiskSlotTest, ANewDiskThatFailsAtAnyStepLeavesTheOldFileAsItWas) {
  RunSlot(store, [&](Slot& slot) {
    std::string patterns = File("patterns.bpd");
    ASSERT_TRUE(WriteFileBytes(patterns, Pattern(kImage, 47)));
    for (SaveStep step : kAllSteps) {
      SCOPED_TRACE(StepName(step));
      QuenAnswersBegin();
      QuenAnswerFile(patterns.c_str());
      QuenAnswerMessage(IDYES);
      {
        InjectedFault fault(step);
        Press(slot, ID_NEWDISK);
        EXPECT_EQ(1, fault.Count());
      }
      int message = IsCreateStep(step) ? 3006 : 3005;
      EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD", Knitting()), Message(260, "3024 " + patterns),
                                          Message(16, std::to_string(message) + " " + patterns)}),
                Shown());
      EXPECT_TRUE(Same(Pattern(kImage, 47), ReadFileBytes(patterns)));
      EXPECT_EQ(std::set<std::string>{"patterns.bpd"}, FilesIn(folder));
      ExpectEmpty(slot);
      EXPECT_EQ(std::vector<std::string>{}, Recent());
    }
  });
}

// ---- Recent disks ----

// The File menu as the executable's resource has it.
HMENU FileMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, ID_NEWDISK, "&New Disk...");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, 2, "E&xit\tAlt F4");
  return menu;
}

// The menu entry of a recent disk at `index` (0 the newest), as the menu shows it.
std::string Entry(int index, const std::string& path, bool greyed = false) {
  RecentDisks list;
  RecentDisksClear(&list);
  for (int i = 0; i <= index; ++i) std::snprintf(list.paths[i], sizeof list.paths[i], "%s", path.c_str());
  list.count = index + 1;
  char text[256];
  RecentDisksMenuText(&list, index, text, sizeof text);
  return std::to_string(RECENT_DISK_FIRST_ID + index) + " " + text + (greyed ? " (greyed)" : "");
}

// Each entry of the menu: "-" for a separator, else its id, its text and whether it is greyed.
std::vector<std::string> Entries(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[256] = "";
    MENUITEMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      out.push_back("-");
    } else {
      out.push_back(std::to_string(info.wID) + " " + text + ((info.fState & MFS_GRAYED) ? " (greyed)" : ""));
    }
  }
  return out;
}

TEST(RecentDisksMenu, EntriesGoAboveExitInTheirOwnPartAndLeaveTheFixedEntriesAlone) {
  HMENU menu = FileMenu();
  RecentDisks list;
  RecentDisksClear(&list);
  for (const char* p : {"C:\\k\\1.bpd", "C:\\k\\2.bpd", "C:\\k\\3.bpd"}) RecentDisksAdd(&list, p);
  RecentDisksShowInMenu(menu, &list);
  EXPECT_EQ((std::vector<std::string>{"57600 &New Disk...", "-", "57616 &1 C:\\k\\3.bpd", "57617 &2 C:\\k\\2.bpd",
                                      "57618 &3 C:\\k\\1.bpd", "-", "2 E&xit\tAlt F4"}),
            Entries(menu));
  // The fixed entries get texts of another language by their ids: the recent disks stay.
  MENUITEMINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  char exitText[] = "&Beenden\tAlt+F4";
  info.dwTypeData = exitText;
  SetMenuItemInfoA(menu, 2, FALSE, &info);
  // Shown again after a change: the old entries go, the new ones come in their place.
  RecentDisksRemove(&list, "C:\\k\\2.bpd");
  RecentDisksShowInMenu(menu, &list);
  EXPECT_EQ((std::vector<std::string>{"57600 &New Disk...", "-", "57616 &1 C:\\k\\3.bpd", "57617 &2 C:\\k\\1.bpd", "-",
                                      "2 &Beenden\tAlt+F4"}),
            Entries(menu));
  // An empty list: the menu as it was.
  RecentDisksClear(&list);
  RecentDisksShowInMenu(menu, &list);
  EXPECT_EQ((std::vector<std::string>{"57600 &New Disk...", "-", "2 &Beenden\tAlt+F4"}), Entries(menu));
  DestroyMenu(menu);
}

TEST_F(DiskSlotTest, RecentDisksAreTheLastFiveLoadedOrSavedAndLoadFromTheMenu) {
  RunSlot(store, [&](Slot& slot) {
    HMENU bar = CreateMenu();
    HMENU file = FileMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    SetMenu(slot.window, bar);
    for (int i = 1; i <= 6; ++i) {
      LoadDisk(slot, "d" + std::to_string(i) + ".bpd", i);
      Press(slot, ID_EJECT);
    }
    std::vector<std::string> five{File("d6.bpd"), File("d5.bpd"), File("d4.bpd"), File("d3.bpd"), File("d2.bpd")};
    EXPECT_EQ(five, Recent());
    std::vector<std::string> entries = Entries(file);
    ASSERT_EQ(9u, entries.size());
    EXPECT_EQ(Entry(0, File("d6.bpd")), entries[2]);
    EXPECT_EQ(Entry(4, File("d2.bpd")), entries[6]);

    // The third entry (d4) loads as Load would, and heads the list.
    QuenAnswersBegin();
    Choose(slot, RECENT_DISK_FIRST_ID + 2);
    EXPECT_EQ(std::vector<std::string>{}, Shown()) << "no dialog, no message";
    EXPECT_TRUE(Same(Pattern(kImage, 4), ImageBytes()));
    EXPECT_EQ(File("d4.bpd"), Field("BPDFile"));
    EXPECT_EQ(0u, panelDrive.modified.load());
    EXPECT_FALSE(Enabled(slot, ID_LOAD));
    EXPECT_EQ((std::vector<std::string>{File("d4.bpd"), File("d6.bpd"), File("d5.bpd"), File("d3.bpd"), File("d2.bpd")}),
              Recent());
    EXPECT_EQ(Entry(0, File("d4.bpd")), Entries(file)[2]);

    // While a disk is in, the entries are greyed and do nothing.
    SendMessageA(slot.window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_EQ(Entry(1, File("d6.bpd"), true), Entries(file)[3]);
    EXPECT_EQ("57600 &New Disk...", Entries(file)[0]);
    DiskImage* in = panelDrive.image.load();
    Choose(slot, RECENT_DISK_FIRST_ID + 1);
    EXPECT_EQ(in, panelDrive.image.load());
    EXPECT_EQ(std::vector<std::string>{}, Shown());
    Press(slot, ID_EJECT);
    SendMessageA(slot.window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_EQ(Entry(1, File("d6.bpd")), Entries(file)[3]);

    // A file that is gone: a message, and it leaves the list and the menu; nothing is loaded.
    ASSERT_TRUE(DeleteFileA(File("d5.bpd").c_str()));
    QuenAnswersBegin();
    Choose(slot, RECENT_DISK_FIRST_ID + 2);
    EXPECT_EQ(std::vector<std::string>{Message(48, "3064 " + File("d5.bpd"))}, Shown());
    EXPECT_EQ(nullptr, panelDrive.image.load());
    EXPECT_EQ((std::vector<std::string>{File("d4.bpd"), File("d6.bpd"), File("d3.bpd"), File("d2.bpd")}), Recent());
    EXPECT_EQ(8u, Entries(file).size());
    // A file that is there but no disk: the load's own message, and it stays on the list.
    ASSERT_TRUE(WriteFileBytes(File("d3.bpd"), Pattern(100, 3)));
    QuenAnswersBegin();
    Choose(slot, RECENT_DISK_FIRST_ID + 2);
    EXPECT_EQ(std::vector<std::string>{Message(16, "3011 " + File("d3.bpd"))}, Shown());
    EXPECT_EQ(nullptr, panelDrive.image.load());
    EXPECT_EQ(4u, Recent().size());
    // An entry past the end of the list does nothing.
    QuenAnswersBegin();
    Choose(slot, RECENT_DISK_FIRST_ID + 4);
    EXPECT_EQ(std::vector<std::string>{}, Shown());
    EXPECT_EQ(nullptr, panelDrive.image.load());
    // Another Tavrin changes the list meanwhile: the entry chosen loads the disk the menu showed.
    ASSERT_TRUE(WriteFileBytes(File("elsewhere.bpd"), Pattern(kImage, 9)));
    SetSetting("Recent1", File("elsewhere.bpd").c_str());
    Choose(slot, RECENT_DISK_FIRST_ID);
    EXPECT_EQ(File("d4.bpd"), Field("BPDFile"));
    EXPECT_TRUE(Same(Pattern(kImage, 4), ImageBytes()));
    EXPECT_EQ(File("d4.bpd"), Recent().at(0));
    EXPECT_EQ(File("elsewhere.bpd"), Recent().at(1)) << "the other Tavrin's disk stays on the list";
    Press(slot, ID_EJECT);
    SetMenu(slot.window, nullptr);
    DestroyMenu(bar);
  });
}

}  // namespace
