// Emulate called in-process, as a caller outside the panel calls it: on the in-memory line (the
// machine's side scripted, its clock virtual, so that a second's wait is exact), a window of the
// test's own whose messages Emulate pumps, the dialogs answered by script, real image files, the
// registry of the test's Wine prefix, and the message texts of a test package.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Common/opensave/opensave.h"
#include "Common/opensave/tests/bpd_file_faults.h"
#include "app/language_package.h"
#include "drive/disk_image.h"
#include "drive/emulate/emulate.h"
#include "drive/service_loop.h"
#include "framework/dialog/quen_answers.h"
#include "framework/store/varn.h"
#include "serial/virtual/virtual_line.h"

using namespace bpdtest;

namespace {

const uint32_t kImage = 84160;
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";
// These two must equal, letter for letter, what the test package holds for TEXT_SERVING and
// TEXT_STOPPED, because the Status() comparisons are exact.
const char kServing[] = "Serving the machine";
const char kStopped[] = "Stopped serving";

// The static pointer below registers this before the tests run, so the package is in place when
// the first test calls Emulate. Without it LoadText would have no dialog titles or status words to
// find. gtest deletes the environment itself.
class PackageEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    HMODULE package = LoadLanguagePackage("EmulateTest");
    ASSERT_NE(nullptr, package);
    UseLanguagePackage(package);
  }
};
::testing::Environment* const packageEnvironment = ::testing::AddGlobalTestEnvironment(new PackageEnvironment);

// ---- the caller's window ----

struct Received {
  UINT message;
  WPARAM wParam;
};
// Filled by CallerWndProc in the order of dispatch. The window belongs to the test's thread, and
// Emulate pumps on that same thread, so no lock is needed.
std::vector<Received> received;

// Records only the kinds of message the tests post and those that follow from them. The window's
// creation and painting messages would otherwise clutter the list.
LRESULT CALLBACK CallerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER || message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
      message == WM_SYSCOMMAND || message == WM_CLOSE) {
    received.push_back({message, wParam});
  }
  // DefWindowProcA turns SC_CLOSE into WM_CLOSE, and its own answer to WM_CLOSE destroys the
  // window. Returning 0 keeps the window alive for the next case of a loop and for TearDown.
  if (message == WM_CLOSE) return 0;  // the caller decides itself whether it closes
  return DefWindowProcA(window, message, wParam, lParam);
}

// The class is registered once per process, since a second registration of the same name fails.
// The window is never shown. Its messages go to the queue of the thread that creates it, so
// PumpMessages must run on that thread. The caller destroys it.
HWND CreateCallerWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA c;
    std::memset(&c, 0, sizeof c);
    c.lpfnWndProc = CallerWndProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "EmulateCaller";
    registered = RegisterClassA(&c) != 0;
  }
  return CreateWindowA("EmulateCaller", "caller", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

// ---- the line Emulate opens ----

struct Opening {
  int32_t port;
  uint32_t baud;
  uint32_t flags;
};
std::vector<Opening> openings;
std::vector<LineId> closings;
// What OpenVirtual hands out or fails with. They are globals because EmulateOpenLine is a plain
// function pointer without a context argument.
LineId lineToOpen = 0;
int32_t openResult = 0;

// The request is recorded before the result is chosen, so a refused opening shows up in `openings`
// as well. `*line` is written only on success.
int32_t OpenVirtual(int32_t port, uint32_t baud, uint32_t flags, LineId* line) {
  openings.push_back({port, baud, flags});
  if (openResult != 0) return openResult;
  *line = lineToOpen;
  return 0;
}
// Only notes the call. The virtual line stays as it is, so a test can still ask for its written
// bytes and escapes after Emulate has returned.
void CloseVirtual(LineId line) { closings.push_back(line); }

// Byte i is i*3 + seed*17 + i/97, cut to 8 bits. Seed 200 starts with 3400 & 0xFF = 72, then 75.
// The i/97 term breaks the period of 256 that i*3 alone would have: byte 256 is 74, not 72 again,
// so data shifted by 256 bytes is noticed. Seeds from 0 to 255 all differ in their first byte.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 3 + seed * 17 + i / 97) & 0xFF);
  return s;
}

// Reports sizes and a position instead of printing two images of 84160 bytes. When one string is
// the beginning of the other, the position is the length of the shorter one.
testing::AssertionResult Same(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                     << (actual == "<missing>" ? " (no file)" : "") << ", first difference at " << i;
}

// A formatted disk whose sectors hold recognisable data.
std::string PreparedImage() {
  DiskImage image;
  FormatImage(&image);
  for (uint32_t n = 0; n < kSectorCount; ++n) {
    // The sector number is the seed, so a test can work out what a read must return: R1 gives
    // Pattern(kSectorDataSize, 1).
    std::string data = Pattern(kSectorDataSize, static_cast<int>(n));
    std::memcpy(image.sectors[n].data, data.data(), kSectorDataSize);
  }
  return std::string(reinterpret_cast<const char*>(&image), kImage);
}

std::string RegistryPort() {
  char value[256] = "";
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, "Port1", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return "<none>";
  }
  return value;
}
void SetRegistryPort(const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    // The size counts the terminator, as REG_SZ data must include it.
    RegSetValueExA(key, "Port1", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
}
// Removes the value and leaves the key. When the key does not exist there is nothing to remove.
void ForgetRegistryPort() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "Port1");
    RegCloseKey(key);
  }
}

// Runs Emulate on the test's own thread against a scripted line, scripted dialogs and a watched
// store. Run() blocks until Emulate ends, so line input, dialog answers and the closing Esc must
// all be queued before it; once serving has begun, only a posted Esc or close command ends it. A
// test that runs Emulate several times must renew the line, `lineToOpen`, `closings` and the
// dialog script itself.
class EmulateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualLineInstall();
    line = VirtualLineCreate();
    lineToOpen = line;
    openResult = 0;
    openings.clear();
    closings.clear();
    received.clear();
    EmulateUseLine(OpenVirtual, CloseVirtual);
    store = varnOpen("emulate-test");
    ASSERT_NE(0u, store);
    varnSetString(store, "Port1", "Com7");
    varnSetNumeric(store, "Idle", 1);
    // A value that none of the tested paths writes, so finding 55 afterwards shows that Emulate
    // left Erc alone.
    varnSetNumeric(store, "Erc", 55);
    // Attached after the first Idle := 1, so that Idle() holds just the writes that come later.
    watch = varnWatch(store, &EmulateTest::Watch, this);
    window = CreateCallerWindow();
    ASSERT_NE(nullptr, window);
    folder = FreshFolder("emulate-files");
    disk = folder + "\\disk.bpd";
    ASSERT_TRUE(WriteFileBytes(disk, PreparedImage()));
    varnSetString(store, "BPDFile", disk.c_str());
    // The prefix's own value comes back afterwards.
    portBefore = RegistryPort();
    ForgetRegistryPort();
    powerOn = 0;
    QuenAnswersBegin();
  }
  void TearDown() override {
    QuenAnswersEnd();
    powerOn = 0;
    DestroyWindow(window);
    // The watch holds a pointer to this fixture, so it goes before the store is closed and the
    // fixture is destroyed.
    varnUnwatch(store, watch);
    varnClose(store);
    EmulateUseLine(nullptr, nullptr);
    VirtualLineReset();
    if (portBefore == "<none>") {
      ForgetRegistryPort();
    } else {
      SetRegistryPort(portBefore);
    }
  }

  int32_t Run() { return Emulate(window, 0, 0, 0, store); }
  // Posts to the caller's window when the line's virtual clock reaches timeMs. The handle and the
  // message are captured by value because the callback runs long after this function has returned.
  // The message is posted, not sent, since PumpMessages takes it from the queue.
  void PostAt(uint64_t timeMs, UINT message, WPARAM wParam) {
    HWND w = window;
    VirtualLineCallAt(line, timeMs, [w, message, wParam] { PostMessageA(w, message, wParam, 0); });
  }
  std::string Field(const char* name) {
    char value[BPD_PATH_SIZE] = "";
    varnGetString(store, name, value, sizeof value);
    return value;
  }
  std::vector<std::string> Status() {
    std::lock_guard<std::mutex> lock(recordMutex);
    return status;
  }
  std::vector<int32_t> Idle() {
    std::lock_guard<std::mutex> lock(recordMutex);
    return idle;
  }
  std::vector<int> Escapes() {
    std::vector<int> codes;
    for (const VirtualEscape& e : VirtualLineEscapes(line)) codes.push_back(e.code);
    return codes;
  }
  // One string per dialog in the order shown, made of kind, caption and text. For a file dialog
  // the text is the path it started from, as in "open Open the disk: " and the path.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int i = 0; i < QuenShownCount(); ++i) {
      const QuenShown* s = QuenShownAt(i);
      const char* kind = s->kind == QUEN_SHOWN_OPEN ? "open " : s->kind == QUEN_SHOWN_SAVE ? "save " : "message ";
      out.push_back(std::string(kind) + s->caption + ": " + s->text);
    }
    return out;
  }
  // Emulate ended as it must on every path.
  void ExpectEnded(bool lineWasOpened) {
    EXPECT_EQ(1, varnGetNumeric(store, "Idle"));
    // Compares the whole list: exactly one closing, of this line, or none. A second run in the
    // same test therefore needs `closings` cleared first.
    EXPECT_EQ(lineWasOpened ? std::vector<LineId>{line} : std::vector<LineId>{}, closings);
    if (lineWasOpened) {
      EXPECT_EQ(VARN_KIND_NONE, varnFieldKind(store, "hCom1")) << "hCom1 cleared";
    }
  }

  LineId line = 0;
  VarnStore store = 0;
  HWND window = nullptr;
  std::string folder;
  std::string disk;
  std::string portBefore;

 private:
  // Called for each changed field of the store, of which two are kept. The value is read back at
  // once, so short-lived status texts are recorded too.
  static void Watch(VarnStore s, const char* field, void* context) {
    EmulateTest* self = static_cast<EmulateTest*>(context);
    std::lock_guard<std::mutex> lock(self->recordMutex);
    if (std::strcmp(field, "_Status") == 0) {
      char text[300];
      varnGetString(s, field, text, sizeof text);
      self->status.push_back(text);
    } else if (std::strcmp(field, "Idle") == 0) {
      self->idle.push_back(varnGetNumeric(s, field));
    }
  }
  int watch = 0;
  // Guards `status` and `idle`. Watch appends under it, and Status() and Idle() return copies made
  // under it.
  std::mutex recordMutex;
  std::vector<std::string> status;
  std::vector<int32_t> idle;
};

// ---- serving ----

TEST_F(EmulateTest, ServesTheMachineAndSavesTheChangedImage) {
  // Seed 200 lies outside the sector numbers 0 to 79, so this data differs from what each prepared
  // sector holds.
  std::string sector = Pattern(kSectorDataSize, 200);
  VirtualLineSendAt(line, 100, "D\r");
  VirtualLineSendAt(line, 1500, "W5\r");
  VirtualLineSendAfterWrite(line, 20, sector);
  VirtualLineSendAt(line, 5000, "R5\r");
  VirtualLineSendAfterWrite(line, 20, std::string(1, '\0'));
  PostAt(8000, WM_KEYDOWN, VK_ESCAPE);
  QuenAnswerFile(disk.c_str());
  QuenAnswerFile((folder + "\\saved").c_str());

  EXPECT_EQ(1, Run());
  // The save dialog starts from the path chosen in the open dialog, because Emulate passes the
  // same buffer to both.
  EXPECT_EQ((std::vector<std::string>{"open Open the disk: " + disk, "save Save the disk: " + disk}), Shown());
  ASSERT_EQ(1u, openings.size());
  EXPECT_EQ(7, openings[0].port);
  EXPECT_EQ(9600u, openings[0].baud);
  // The value of SERIAL_FLAG_TRACE, the one flag Emulate passes.
  EXPECT_EQ(1u, openings[0].flags);
  // In order: the answer to D, W5's answer before its data and again after storing it, then R5's
  // answer followed by the sector just written.
  EXPECT_EQ("00000000" "00050400" "00050400" "00050400" + sector, VirtualLineWritten(line));
  // Each command in the package's words, which stay between commands until two quiet seconds bring
  // the waiting words (after W5, which ended at about 1.6 s, and after R5).
  EXPECT_EQ((std::vector<std::string>{kServing, "3049 D", "3044 5 W5", "3042 waiting", "3043 5 R5", "3042 waiting",
                                      kStopped}),
            Status());
  // The 0 is Idle being cleared, since a field without a value reads as 0. The 1 is set on the way
  // out.
  EXPECT_EQ((std::vector<int32_t>{0, 1}), Idle());
  EXPECT_EQ((std::vector<int>{LINE_SETDTR, LINE_SETRTS, LINE_CLRDTR, LINE_CLRRTS}), Escapes());
  EXPECT_EQ(55, varnGetNumeric(store, "Erc")) << "unchanged";
  // BPDFile is stored before serving, so the name chosen later in the save dialog does not reach
  // it.
  EXPECT_EQ(disk, Field("BPDFile"));
  EXPECT_EQ("Com7", RegistryPort());
  ExpectEnded(true);

  std::string expected = PreparedImage();
  // Record 5 starts at 5 * 1052 = 5260, and its data follows 28 bytes of mark, ID and result, at
  // 5288. The rest of the record must be unchanged by W5.
  std::memcpy(&expected[5 * 1052 + 28], sector.data(), kSectorDataSize);
  EXPECT_TRUE(Same(expected, ReadFileBytes(folder + "\\saved.bpd"))) << "saved under the name with .bpd";
  EXPECT_TRUE(Same(PreparedImage(), ReadFileBytes(disk))) << "the file it came from";
  // The exact set also shows that the temporary file of the save is gone.
  EXPECT_EQ((std::set<std::string>{"disk.bpd", "saved.bpd"}), FilesIn(folder));
}

TEST_F(EmulateTest, AnUnchangedImageIsNotOfferedAndTheRestBehindZIsServedAtOnce) {
  VirtualLineSendAt(line, 100, "D\r");
  // Both commands arrive in one block. DispatchCommand leaves "D\r" as the rest, TakeBlockRest
  // makes it the next block, and the inner loop serves it without another read. Z itself sends no
  // answer, hence only two "00000000" below, one for each D.
  VirtualLineSendAt(line, 700, "Zabc\rD\r");
  VirtualLineSendAt(line, 1300, "R1\r");
  VirtualLineSendAfterWrite(line, 20, std::string(1, '\0'));
  // Falls into the second quiet read after R1. Serve pumps between reads, not during them, so that
  // read runs out first and the waiting words still appear before the stop.
  PostAt(3000, WM_KEYDOWN, VK_ESCAPE);
  QuenAnswerFile(disk.c_str());
  // Must stay unused. A save dialog offered by mistake would take this answer and show up in both
  // Shown() and the folder.
  QuenAnswerFile((folder + "\\never").c_str());

  EXPECT_EQ(1, Run());
  EXPECT_EQ(std::vector<std::string>{"open Open the disk: " + disk}, Shown()) << "no save dialog";
  EXPECT_EQ("00000000" "00000000" "00010400" + Pattern(kSectorDataSize, 1), VirtualLineWritten(line));
  EXPECT_EQ((std::vector<std::string>{kServing, "3049 D", "3052 Zabc", "3049 D", "3043 1 R1", "3042 waiting",
                                      kStopped}),
            Status());
  EXPECT_EQ(std::set<std::string>{"disk.bpd"}, FilesIn(folder));
  EXPECT_EQ("Com7", RegistryPort());
  ExpectEnded(true);
}

// Esc and the close command, while Emulate waits for a block: the wait under way ends, and so does
// the loop, within a second of quiet line.
TEST_F(EmulateTest, EscOrTheCloseCommandEndsTheWaitWithinASecond) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
  } cases[] = {{"Esc", WM_KEYDOWN, VK_ESCAPE}, {"close", WM_SYSCOMMAND, SC_CLOSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also sets the virtual clock back to 0, so 5300 means the same moment in both rounds.
    VirtualLineReset();
    line = VirtualLineCreate();
    lineToOpen = line;
    closings.clear();
    received.clear();
    PostAt(5300, c.message, c.wParam);
    QuenAnswersBegin();
    QuenAnswerFile(disk.c_str());
    EXPECT_EQ(1, Run());
    uint64_t ended = VirtualNow();
    EXPECT_GE(ended, 5300u);
    EXPECT_LE(ended, 6300u);
    bool dispatched = false;
    // Searched for, not compared as a whole list: Esc also yields a WM_CHAR through
    // TranslateMessage, and SC_CLOSE a WM_CLOSE through DefWindowProcA.
    for (const Received& r : received) dispatched = dispatched || (r.message == c.message && r.wParam == c.wParam);
    EXPECT_TRUE(dispatched) << "the caller's window got the message too";
    ExpectEnded(true);
  }
}

// A refused command, a broken-off transfer and a block that is no command, as the worker shows them:
// the refusal in the package's words after the command's, the echo for the unknown block.
TEST_F(EmulateTest, RefusalsAreSaidInWords) {
  VirtualLineSendAt(line, 100, "R80\r");
  VirtualLineSendAt(line, 400, "Ra\r");
  VirtualLineSendAt(line, 700, "W7\r");
  VirtualLineSendAfterWrite(line, 20, "short");
  VirtualLineSendAt(line, 2000, "E\r");
  // Leaves room for one quiet read after E, too short for the waiting words, so E's echo is the
  // last text before the stop.
  PostAt(2500, WM_KEYDOWN, VK_ESCAPE);
  QuenAnswerFile(disk.c_str());
  EXPECT_EQ(1, Run());
  // Sector 80 is one past the last, and "a" is no number. W7 is accepted, but 5 of its 1024 bytes
  // come, so no second answer follows; its refusal appears in _Status only.
  EXPECT_EQ("13FF0400" "21FF0400" "00070400" "C1000000", VirtualLineWritten(line));
  EXPECT_EQ((std::vector<std::string>{kServing, "3043 80 R80", "3055 80 R80", "Ra", "3056 Ra", "3044 7 W7",
                                      "3059 W7", "E", kStopped}),
            Status());
  ExpectEnded(true);
}

TEST_F(EmulateTest, AStopThatCameWithABlockLeavesItUnserved) {
  // Due at the same virtual time as the block. The read returns with "D\r", StatusLineBlock shows
  // it, and the second PumpMessages then finds Esc before DispatchCommand is reached. That is why
  // the status has D's words but the line has no answer.
  PostAt(100, WM_KEYDOWN, VK_ESCAPE);
  VirtualLineSendAt(line, 100, "D\r");
  QuenAnswerFile(disk.c_str());
  EXPECT_EQ(1, Run());
  EXPECT_EQ("", VirtualLineWritten(line)) << "no answer";
  EXPECT_EQ((std::vector<std::string>{kServing, "3049 D", kStopped}), Status());
  ExpectEnded(true);
}

TEST_F(EmulateTest, ASaveThatFailsOffersTheDialogAgainUntilItWorksOrIsCancelled) {
  std::string readOnly = folder + "\\readonly.bpd";
  ASSERT_TRUE(WriteFileBytes(readOnly, "old"));
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string sector = Pattern(kSectorDataSize, 201);
  // Captures `line` by reference, so after the line has been replaced it scripts the new one. It
  // must be called after VirtualLineReset.
  auto script = [&] {
    VirtualLineSendAt(line, 100, "W0\r");
    VirtualLineSendAfterWrite(line, 20, sector);
    PostAt(3000, WM_KEYDOWN, VK_ESCAPE);
  };
  // A folder that does not exist and a read-only file, then a good name.
  script();
  QuenAnswerFile(disk.c_str());
  QuenAnswerFile((folder + "\\nowhere\\x").c_str());
  QuenAnswerFile(readOnly.c_str());
  QuenAnswerFile((folder + "\\good").c_str());
  EXPECT_EQ(1, Run());
  // Each repeated dialog starts from the path that just failed, as BpdExtensionRule left it: "x"
  // has become "x.bpd", while the read-only name already had the extension.
  EXPECT_EQ((std::vector<std::string>{"open Open the disk: " + disk, "save Save the disk: " + disk,
                                      "save Save the disk: " + folder + "\\nowhere\\x.bpd",
                                      "save Save the disk: " + readOnly}),
            Shown());
  std::string expected = PreparedImage();
  std::memcpy(&expected[28], sector.data(), kSectorDataSize);
  EXPECT_TRUE(Same(expected, ReadFileBytes(folder + "\\good.bpd")));
  EXPECT_EQ("old", ReadFileBytes(readOnly));
  // Windows refuses to delete a file while it is read-only, so the attribute is lifted once the
  // check is done.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Each step of the save failing, then the dialog cancelled: the changes are discarded, the file
  // chosen first keeps what it held, and no temporary file is left.
  for (SaveStep step : kAllSteps) {
    SCOPED_TRACE(StepName(step));
    VirtualLineReset();
    line = VirtualLineCreate();
    lineToOpen = line;
    closings.clear();
    script();
    // Taken before the run, so a leftover temporary file would make the sets differ afterwards.
    std::set<std::string> files = FilesIn(folder);
    QuenAnswersBegin();
    QuenAnswerFile(disk.c_str());
    // The save is aimed at the very file the image came from, the case where a failed save could
    // cost the user the old disk.
    QuenAnswerFile(disk.c_str());
    QuenAnswerCancel();
    {
      InjectedFault fault(step);
      EXPECT_EQ(1, Run());
      // The failing step was reached once. The cancelled second dialog must not lead to another
      // save.
      EXPECT_EQ(1, fault.Count());
    }
    EXPECT_EQ((std::vector<std::string>{"open Open the disk: " + disk, "save Save the disk: " + disk,
                                        "save Save the disk: " + disk}),
              Shown());
    EXPECT_TRUE(Same(PreparedImage(), ReadFileBytes(disk)));
    EXPECT_EQ(files, FilesIn(folder));
    ExpectEnded(true);
  }
}

// ---- the ways out before serving ----

TEST_F(EmulateTest, ResultsWhenNothingIsServed) {
  ASSERT_TRUE(WriteFileBytes(folder + "\\short.bpd", PreparedImage().substr(0, kImage - 1)));
  struct Case {
    const char* what;
    const char* answer;  // null: the open dialog is cancelled
    int32_t result;
    int32_t erc;
  } cases[] = {
      {"cancelled", nullptr, 2, 55},
      {"no such file", "missing.bpd", 0, ERROR_FILE_NOT_FOUND},
      {"a file one byte short", "short.bpd", 0, ERROR_HANDLE_EOF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualLineReset();
    line = VirtualLineCreate();
    lineToOpen = line;
    closings.clear();
    // Renewed for each case, because the one before may have left an error code here.
    varnSetNumeric(store, "Erc", 55);
    QuenAnswersBegin();
    if (c.answer) {
      QuenAnswerFile((folder + "\\" + c.answer).c_str());
    } else {
      QuenAnswerCancel();
    }
    EXPECT_EQ(c.result, Run());
    EXPECT_EQ(c.erc, varnGetNumeric(store, "Erc"));
    EXPECT_EQ(1, QuenShownCount()) << "only the open dialog";
    // The line was opened before the dialog, so the way out drops both signals even though serving
    // never began.
    EXPECT_EQ((std::vector<int>{LINE_CLRDTR, LINE_CLRRTS}), Escapes()) << "DTR and RTS were never raised";
    // Emulate stores the chosen path only after the whole image was read, so a failed choice
    // leaves the old one.
    EXPECT_EQ(disk, Field("BPDFile"));
    EXPECT_EQ("<none>", RegistryPort()) << "the port is remembered only after serving";
    EXPECT_EQ(VirtualNow(), 0u) << "nothing was read";
    ExpectEnded(true);
  }
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), Idle()) << "never cleared";
}

TEST_F(EmulateTest, ALongerFileGivesItsFirst84160Bytes) {
  ASSERT_TRUE(WriteFileBytes(folder + "\\long.bpd", PreparedImage() + "tail"));
  // Sector 79 ends exactly at byte 79 * 1052 + 28 + 1024 = 84160, so its data shows that the image
  // was read to its end and the tail was left out. 79 is 4F in the answer.
  VirtualLineSendAt(line, 100, "R79\r");
  VirtualLineSendAfterWrite(line, 20, std::string(1, '\0'));
  PostAt(2000, WM_KEYDOWN, VK_ESCAPE);
  QuenAnswerFile((folder + "\\long.bpd").c_str());
  EXPECT_EQ(1, Run());
  EXPECT_EQ("004F0400" + Pattern(kSectorDataSize, 79), VirtualLineWritten(line));
  EXPECT_EQ(folder + "\\long.bpd", Field("BPDFile"));
}

TEST_F(EmulateTest, APortThatCannotBeOpened) {
  // A made-up handle that a failed opening must leave in place.
  varnSetNumeric(store, "hCom1", 4321);
  // The real port set-up, on a port that does not exist.
  EmulateUseLine(nullptr, nullptr);
  varnSetString(store, "Port1", "Com78");
  EXPECT_EQ(-102, Run());
  EXPECT_EQ(-102, varnGetNumeric(store, "Erc"));
  EXPECT_EQ(0, QuenShownCount()) << "no dialog";
  EXPECT_EQ(4321, varnGetNumeric(store, "hCom1")) << "nothing was published";
  ExpectEnded(false);

  // Any code of the set-up is the result; a Port1 too short for a number names port 0.
  EmulateUseLine(OpenVirtual, CloseVirtual);
  openResult = -105;
  // Emulate reads the number from index 3 of its buffer. "Co" ends at index 2 and the zeroed
  // buffer holds 0 behind it, so atoi sees an empty text and gives 0.
  varnSetString(store, "Port1", "Co");
  EXPECT_EQ(-105, Run());
  EXPECT_EQ(-105, varnGetNumeric(store, "Erc"));
  // One entry, although Emulate ran twice: the first run used the real port set-up, which records
  // nothing here.
  ASSERT_EQ(1u, openings.size());
  EXPECT_EQ(0, openings[0].port);
  EXPECT_EQ(0, QuenShownCount());
  ExpectEnded(false);
  EXPECT_EQ((std::vector<int32_t>{1, 1}), Idle());
}

TEST_F(EmulateTest, RefusedWhileThePanelsDriveIsOn) {
  // These two play the part of the panel's running drive, whose line and status text must survive
  // the refusal.
  varnSetNumeric(store, "hCom1", 4321);
  varnSetString(store, "_Status", "W5");
  struct Case {
    const char* what;
    uint8_t power;
    int32_t switchField;
  } cases[] = {{"powerOn", 1, 0}, {"ZI100Power", 0, 1}, {"both", 1, 1}};
  // Either sign alone must be enough, so each is tried by itself before both together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    powerOn = c.power;
    varnSetNumeric(store, "ZI100Power", c.switchField);
    varnSetNumeric(store, "Erc", 55);
    QuenAnswersBegin();
    QuenAnswerFile(disk.c_str());
    EXPECT_EQ(-102, Run());
    EXPECT_EQ(-102, varnGetNumeric(store, "Erc"));
    EXPECT_EQ(0, QuenShownCount()) << "no dialog";
    // `openings` is not cleared between the cases, so this covers the earlier ones too.
    EXPECT_TRUE(openings.empty()) << "no port opened";
    EXPECT_EQ(4321, varnGetNumeric(store, "hCom1")) << "the panel's line is left alone";
    EXPECT_EQ("W5", Field("_Status"));
    ExpectEnded(false);
  }
}

// ---- the message pump ----

TEST_F(EmulateTest, PumpMessagesDispatchesEverythingAndTellsEscAndClose) {
  HWND other = CreateCallerWindow();
  // Besides the two stops, the cases each change one part: another key, Esc going up, a close
  // command with extra low bits, and Esc's code in a different message. None of those may stop the
  // loop, as PumpMessages compares both message and parameter exactly.
  struct Case {
    UINT message;
    WPARAM wParam;
    bool go;
  } cases[] = {
      {WM_KEYDOWN, VK_ESCAPE, false}, {WM_SYSCOMMAND, SC_CLOSE, false}, {WM_KEYDOWN, 'A', true},
      {WM_KEYUP, VK_ESCAPE, true},    {WM_SYSCOMMAND, SC_CLOSE | 2, true},
      {WM_USER + 5, VK_ESCAPE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << "/" << c.wParam);
    received.clear();
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(window, c.message, c.wParam, 0);
    // Queued behind the message under test, so finding it dispatched shows that a stop does not
    // cut the pumping short.
    PostMessageA(window, WM_USER + 2, 0, 0);
    PostMessageA(other, WM_USER + 3, 0, 0);
    EXPECT_EQ(c.go, PumpMessages(window));
    bool first = false, theOne = false, last = false, others = false;
    for (const Received& r : received) {
      first = first || r.message == WM_USER + 1;
      theOne = theOne || (r.message == c.message && r.wParam == c.wParam);
      last = last || r.message == WM_USER + 2;
      others = others || r.message == WM_USER + 3;
    }
    EXPECT_TRUE(first && theOne && last) << "every message of the window is dispatched";
    EXPECT_FALSE(others) << "another window's message is left for its owner";
    MSG msg;
    // This includes the WM_CHAR that TranslateMessage posts for a key-down, which the same pump
    // has to take as well.
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE)) << "none is left";
    EXPECT_TRUE(PumpMessages(window)) << "an empty queue";
    // Shows that the other window's message is still waiting, and removes it so the next case
    // starts with an empty queue.
    EXPECT_TRUE(PeekMessageA(&msg, other, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  }
  DestroyWindow(other);
}

}  // namespace
