// The disk slot in a real dialog of the framework: Load, Eject and New disk pressed as the panel's
// buttons are, the file dialogs and message boxes answered by script (the answer seam), real files in
// the test program's folder, and save failures injected at each step of the save.
#include <gtest/gtest.h>
#include <windows.h>
#include <dlgs.h>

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
#include "panel/disk_slot.h"
#include "disk_slot_test_ids.h"

using namespace bpdtest;

namespace {

const uint32_t kImage = 84160;
const char kCaption[] = "Slot test";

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

// The texts of the test package.
class PackageEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    HMODULE package = LoadLanguagePackage("SlotTest");
    ASSERT_NE(nullptr, package);
    UseLanguagePackage(package);
  }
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

// What a shown message box or file dialog was, in one line: messages belong to the slot's dialog
// window, file dialogs to no window.
std::string Describe(const QuenShown& s) {
  char line[1400];
  const char* kind = s.kind == QUEN_SHOWN_MESSAGE ? "message" : s.kind == QUEN_SHOWN_OPEN ? "open" : "save";
  const char* owner = s.owner == nullptr ? "none" : s.owner == running.window ? "slot" : "another";
  std::snprintf(line, sizeof line, "%s owner=%s style=%u caption=%s text=%s", kind, owner, s.style, s.caption,
                s.text);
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
std::string OpenDialog(const std::string& initial) {
  return "open owner=none style=530436 caption=Open a disk text=" + initial;
}
std::string SaveDialog(const std::string& initial) {
  return "save owner=none style=526340 caption=Save a disk text=" + initial;
}

class DiskSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = varnOpen("slot-test");
    ASSERT_NE(0u, store);
    varnSetString(store, "Disk", "open.bmp");
    folder = FreshFolder("slot-files");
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
  }

  std::string Field(const char* name) {
    char value[BPD_PATH_SIZE] = "";
    varnGetString(store, name, value, sizeof value);
    return value;
  }
  std::string File(const std::string& name) { return folder + "\\" + name; }

  // Loads `name` (84160 bytes of a pattern) through the Load button; the log is started afresh.
  void LoadDisk(const Slot& slot, const std::string& name, int seed = 1) {
    ASSERT_TRUE(WriteFileBytes(File(name), Pattern(kImage, seed)));
    QuenAnswersBegin();
    QuenAnswerFile(File(name).c_str());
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
      std::string before = Field("BPDFile");
      QuenAnswersBegin();
      QuenAnswerFile(path.c_str());
      Press(slot, ID_LOAD);
      EXPECT_EQ(std::vector<std::string>{OpenDialog(before.empty() ? "*.BPD" : before)}, Shown());
      EXPECT_TRUE(Same(bytes, ImageBytes()));
      EXPECT_EQ(1, panelDrive.diskPresent.load());
      EXPECT_EQ(0u, panelDrive.modified.load());
      EXPECT_EQ(path, Field("BPDFile"));
      EXPECT_EQ("closed.bmp", Field("Disk"));
      EXPECT_FALSE(Enabled(slot, ID_LOAD));
      QuenAnswersBegin();
      Press(slot, ID_EJECT);
      EXPECT_EQ(std::vector<std::string>{}, Shown()) << "an unchanged disk is ejected without a question";
      ExpectEmpty(slot);
    }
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
      EXPECT_EQ((std::vector<std::string>{OpenDialog("C:\\earlier\\disk.bpd"),
                                          Message(16, std::to_string(c.message) + " " + path)}),
                Shown());
      EXPECT_EQ(nullptr, panelDrive.image.load());
      EXPECT_EQ(0, panelDrive.diskPresent.load());
      EXPECT_EQ("C:\\earlier\\disk.bpd", Field("BPDFile"));
      EXPECT_EQ("open.bmp", Field("Disk"));
      EXPECT_TRUE(Enabled(slot, ID_LOAD));
    }
    // A cancelled dialog changes nothing either.
    QuenAnswersBegin();
    QuenAnswerCancel();
    Press(slot, ID_LOAD);
    EXPECT_EQ(std::vector<std::string>{OpenDialog("C:\\earlier\\disk.bpd")}, Shown());
    EXPECT_EQ(nullptr, panelDrive.image.load());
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

TEST_F(DiskSlotTest, AChangedDiskIsSavedBackToItsFileWithoutAQuestion) {
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "mine.bpd");
    MachineWrites(5, 40);
    std::string changed = ImageBytes();
    QuenAnswerFile(File("mine.bpd").c_str());
    Press(slot, ID_EJECT);
    EXPECT_EQ(std::vector<std::string>{SaveDialog(File("mine.bpd"))}, Shown());
    EXPECT_TRUE(Same(changed, ReadFileBytes(File("mine.bpd"))));
    EXPECT_EQ(std::set<std::string>{"mine.bpd"}, FilesIn(folder)) << "no temporary file is left";
    EXPECT_EQ(File("mine.bpd"), Field("BPDFile"));
    ExpectEmpty(slot);
    // Nothing is left to save.
    QuenAnswersBegin();
    Press(slot, ID_EJECT);
    EXPECT_EQ(std::vector<std::string>{}, Shown());
    ExpectEmpty(slot);
  });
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
      QuenAnswerFile(File(c.answer).c_str());
      if (c.reply) QuenAnswerMessage(c.reply);
      if (c.reply == IDNO) QuenAnswerFile(File("fresh").c_str());
      Press(slot, ID_EJECT);
      std::vector<std::string> expected{SaveDialog(File("mine.bpd"))};
      if (c.reply) expected.push_back(Message(260, "3025 " + target));
      if (c.reply == IDNO) expected.push_back(SaveDialog(target));
      EXPECT_EQ(expected, Shown());
      std::string written = c.reply == IDNO ? File("fresh.bpd") : target;
      EXPECT_TRUE(Same(changed, ReadFileBytes(written)));
      if (c.reply == IDNO) {
        EXPECT_TRUE(Same(old, ReadFileBytes(target))) << "the file the user kept";
      }
      EXPECT_TRUE(Same(Pattern(kImage, 1), ReadFileBytes(File("mine.bpd")))) << "the loaded file is untouched";
      EXPECT_EQ(File("mine.bpd"), Field("BPDFile")) << "BPDFile names the file that was loaded";
      ExpectEmpty(slot);
    });
  }
}

TEST_F(DiskSlotTest, CancellingAsksToDiscardNoShowsTheDialogAgainYesDiscards) {
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "mine.bpd");
    MachineWrites(0, 42);
    QuenAnswerCancel();
    QuenAnswerMessage(IDNO);
    QuenAnswerCancel();
    QuenAnswerMessage(IDYES);
    std::set<std::string> files = FilesIn(folder);
    Press(slot, ID_EJECT);
    EXPECT_EQ((std::vector<std::string>{SaveDialog(File("mine.bpd")), Message(260, "3015"),
                                        SaveDialog(File("mine.bpd")), Message(260, "3015")}),
              Shown());
    EXPECT_EQ(files, FilesIn(folder));
    EXPECT_TRUE(Same(Pattern(kImage, 1), ReadFileBytes(File("mine.bpd")))) << "nothing was written";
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
      QuenAnswerFile(File("mine.bpd").c_str());
      {
        InjectedFault fault(step);
        Press(slot, ID_EJECT);
        EXPECT_EQ(1, fault.Count());
      }
      // No file could be made in the folder: the folder is named as the cause, with the system's
      // reason; a write that failed names the disk.
      std::vector<std::string> shown = Shown();
      ASSERT_EQ(2u, shown.size());
      EXPECT_EQ(SaveDialog(File("mine.bpd")), shown[0]);
      if (IsCreateStep(step)) {
        const std::string start = Message(16, "3033 " + File("mine.bpd") + " ");
        EXPECT_EQ(start, shown[1].substr(0, start.size()));
        EXPECT_GT(shown[1].size(), start.size()) << "the system's reason";
      } else {
        EXPECT_EQ(Message(16, "3014 " + File("mine.bpd")), shown[1]);
      }
      EXPECT_TRUE(Same(Pattern(kImage, 1), ReadFileBytes(File("mine.bpd"))));
      EXPECT_EQ(files, FilesIn(folder)) << "no temporary file is left";
      ExpectDiskStillIn(slot, image);
      EXPECT_TRUE(Same(changed, ImageBytes()));
      // The user ejects again, and this time the save works.
      QuenAnswersBegin();
      QuenAnswerFile(File("mine.bpd").c_str());
      Press(slot, ID_EJECT);
      EXPECT_TRUE(Same(changed, ReadFileBytes(File("mine.bpd"))));
      ExpectEmpty(slot);
    });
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
    QuenAnswerFile(File("mine.bpd").c_str());
    Press(slot, ID_EJECT);
    command.join();
    EXPECT_EQ(std::vector<std::string>{SaveDialog(File("mine.bpd"))}, Shown()) << "the change was seen";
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
    QuenAnswerFile(File("stuck.bpd").c_str());
    Press(slot, ID_EJECT);
    EXPECT_EQ(std::vector<std::string>{SaveDialog(File("stuck.bpd"))}, Shown());
    EXPECT_TRUE(Same(Pattern(kSectorDataSize, 9), ReadFileBytes(File("stuck.bpd")).substr(3 * 1052 + 28, kSectorDataSize)));
    ExpectEmpty(slot);
  });
}

// ---- The real file dialogs ----

// The platform's dialogs have no owner window, so the panel stays usable while one is open: the
// test presses Load and Eject again from inside the dialog's own message loop, and then types a name
// into the dialog and confirms it, as a person would.
struct DialogWatch {
  const Slot* slot = nullptr;
  std::string title;   // the file dialog's title
  std::string name;    // what is typed into it
  int depth = 0;
  bool answered = false;
  bool nested = false;  // a second file dialog or a message box came up meanwhile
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
  Press(*dialogWatch.slot, ID_LOAD);
  Press(*dialogWatch.slot, ID_EJECT);
  HWND dialog = shown[0];
  SetDlgItemTextA(dialog, cmb13, dialogWatch.name.c_str());
  SetDlgItemTextA(dialog, edt1, dialogWatch.name.c_str());
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  dialogWatch.answered = true;
  --dialogWatch.depth;
}

// Presses `id` with the real dialogs up and answers the file dialog titled `title` with `name`.
void PressWithRealDialog(const Slot& slot, int id, const char* title, const std::string& name) {
  QuenAnswersEnd();
  dialogWatch = DialogWatch();
  dialogWatch.slot = &slot;
  dialogWatch.title = title;
  dialogWatch.name = name;
  UINT_PTR timer = SetTimer(nullptr, 0, 100, WatchDialogs);
  Press(slot, id);
  KillTimer(nullptr, timer);
  QuenAnswersBegin();
}

TEST_F(DiskSlotTest, WhileAFileDialogIsOpenASecondLoadOrEjectDoesNothing) {
  ASSERT_TRUE(WriteFileBytes(File("real.bpd"), Pattern(kImage, 50)));
  RunSlot(store, [&](Slot& slot) {
    PressWithRealDialog(slot, ID_LOAD, "Open a disk", File("real.bpd"));
    EXPECT_TRUE(dialogWatch.answered);
    EXPECT_FALSE(dialogWatch.nested) << "a second dialog came up";
    EXPECT_TRUE(Same(Pattern(kImage, 50), ImageBytes()));
    EXPECT_EQ(File("real.bpd"), Field("BPDFile"));
    MachineWrites(9, 51);
    std::string changed = ImageBytes();
    // The name without its extension: the rule adds it.
    PressWithRealDialog(slot, ID_EJECT, "Save a disk", File("realcopy"));
    EXPECT_TRUE(dialogWatch.answered);
    EXPECT_FALSE(dialogWatch.nested) << "a second dialog or a message came up";
    EXPECT_TRUE(Same(changed, ReadFileBytes(File("realcopy.bpd"))));
    ExpectEmpty(slot);
  });
}

// ---- New disk ----

TEST_F(DiskSlotTest, NewDiskWritesABlankFileAndLeavesTheSlotAlone) {
  varnSetString(store, "BPDFile", File("loaded.bpd").c_str());
  RunSlot(store, [&](Slot& slot) {
    LoadDisk(slot, "loaded.bpd");
    DiskImage* image = panelDrive.image.load();
    MachineWrites(3, 45);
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
      EXPECT_EQ(std::vector<std::string>{SaveDialog(File("loaded.bpd"))}, Shown());
      EXPECT_TRUE(Same(std::string(kImage, '\0'), ReadFileBytes(File(name + ".bpd"))));
      ExpectDiskStillIn(slot, image);
      EXPECT_EQ(File("loaded.bpd"), Field("BPDFile"));
    }
    // Cancelled: nothing is written.
    QuenAnswersBegin();
    QuenAnswerCancel();
    std::set<std::string> files = FilesIn(folder);
    Press(slot, ID_NEWDISK);
    EXPECT_EQ(std::vector<std::string>{SaveDialog(File("loaded.bpd"))}, Shown());
    EXPECT_EQ(files, FilesIn(folder));
  });
}

TEST_F(DiskSlotTest, NewDiskAsksBeforeItReplacesAFile) {
  std::string patterns = File("patterns.bpd");
  RunSlot(store, [&](Slot& slot) {
    ASSERT_TRUE(WriteFileBytes(patterns, Pattern(kImage, 46)));
    // No: the dialog again, then cancelled; the file keeps its patterns.
    QuenAnswerFile(patterns.c_str());
    QuenAnswerMessage(IDNO);
    QuenAnswerCancel();
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD"), Message(260, "3024 " + patterns), SaveDialog(patterns)}),
              Shown());
    EXPECT_TRUE(Same(Pattern(kImage, 46), ReadFileBytes(patterns)));
    // Yes: replaced by a blank disk.
    QuenAnswersBegin();
    QuenAnswerFile(File("patterns").c_str());
    QuenAnswerMessage(IDYES);
    Press(slot, ID_NEWDISK);
    EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD"), Message(260, "3024 " + patterns)}), Shown());
    EXPECT_TRUE(Same(std::string(kImage, '\0'), ReadFileBytes(patterns)));
    EXPECT_EQ(std::set<std::string>{"patterns.bpd"}, FilesIn(folder));
    // No file by that name: no question.
    QuenAnswersBegin();
    QuenAnswerFile(File("new").c_str());
    Press(slot, ID_NEWDISK);
    EXPECT_EQ(std::vector<std::string>{SaveDialog("*.BPD")}, Shown());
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
      EXPECT_EQ((std::vector<std::string>{SaveDialog("*.BPD"), Message(260, "3024 " + patterns),
                                          Message(16, std::to_string(message) + " " + patterns)}),
                Shown());
      EXPECT_TRUE(Same(Pattern(kImage, 47), ReadFileBytes(patterns)));
      EXPECT_EQ(std::set<std::string>{"patterns.bpd"}, FilesIn(folder));
    }
  });
}

}  // namespace
