// Saving disk image files without ever losing what a file held, reading them, and the two file
// dialogs as the answer seam sees them. Under Wine, on real files in the test program's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/opensave/opensave.h"
#include "Common/opensave/tests/bpd_file_faults.h"
#include "framework/dialog/quen_answers.h"

using namespace bpdtest;

namespace {

const uint32_t kImage = 84160;

// Compares file contents without printing 84160 bytes when they differ.
testing::AssertionResult Same(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                     << (actual == "<missing>" ? " (no file)" : "") << ", first difference at " << i;
}

std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return s;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

const char kMark[] = "Tavrin-saving-";

// The counter in `name` when it is "<before>Tavrin-saving-<this process's id>-<counter>.tmp",
// -1 otherwise.
long long CounterIn(const std::string& name, const std::string& before) {
  std::string head = before + kMark + Hex(GetCurrentProcessId()) + "-";
  if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0) return -1;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return -1;
  std::string digits = name.substr(head.size(), name.size() - 4 - head.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(digits);
}

// The files of `folder` but those in `known`.
std::set<std::string> NewFilesIn(const std::string& folder, const std::set<std::string>& known) {
  std::set<std::string> files;
  for (const std::string& f : FilesIn(folder)) {
    if (!known.count(f)) files.insert(f);
  }
  return files;
}

// Another process, started suspended (it never runs a test), to give the tests the id of a process
// that runs and, once ended, of one that does not.
class OtherProcess {
 public:
  OtherProcess() {
    char program[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
    program[n] = 0;
    std::string command = std::string("\"") + program + "\" --gtest_filter=-*";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup, &info_) != 0;
  }
  ~OtherProcess() { End(); }
  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  void End() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, INFINITE);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
    started_ = false;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION info_ = {};
};

TEST(BpdSaveFile, WritesANewFileAndReplacesAnOldOneWhole) {
  std::string folder = FreshFolder("save-plain");
  std::string target = folder + "\\disk.bpd";
  std::string first = Pattern(kImage, 1);
  ASSERT_EQ(BPD_SAVED, BpdSaveFile(target.c_str(), first.data(), kImage));
  EXPECT_TRUE(Same(first, ReadFileBytes(target)));
  EXPECT_EQ(std::set<std::string>{"disk.bpd"}, FilesIn(folder));

  // A longer file and a shorter one are both replaced by exactly the new bytes.
  for (size_t oldLength : {size_t(100), size_t(kImage + 5000)}) {
    ASSERT_TRUE(WriteFileBytes(target, Pattern(oldLength, 9)));
    std::string second = Pattern(kImage, static_cast<int>(oldLength));
    ASSERT_EQ(BPD_SAVED, BpdSaveFile(target.c_str(), second.data(), kImage));
    EXPECT_TRUE(Same(second, ReadFileBytes(target)));
    EXPECT_EQ(std::set<std::string>{"disk.bpd"}, FilesIn(folder));
  }
}

TEST(BpdSaveFile, NamesWithoutAFolderAndAtAFolderRoot) {
  std::string folder = FreshFolder("save-relative");
  char before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  std::string bytes = Pattern(kImage, 3);
  EXPECT_EQ(BPD_SAVED, BpdSaveFile("bare.bpd", bytes.data(), kImage));
  std::string drive = folder.substr(0, 2);  // "C:"
  EXPECT_EQ(BPD_SAVED, BpdSaveFile((drive + "driverel.bpd").c_str(), bytes.data(), kImage));
  SetCurrentDirectoryA(before);
  EXPECT_TRUE(Same(bytes, ReadFileBytes(folder + "\\bare.bpd")));
  EXPECT_TRUE(Same(bytes, ReadFileBytes(folder + "\\driverel.bpd")));
  EXPECT_EQ((std::set<std::string>{"bare.bpd", "driverel.bpd"}), FilesIn(folder));
}

// Every step that can fail: the result says which kind of failure it was, the target holds what it
// held (or still does not exist), and no temporary file is left in the folder.
TEST(BpdSaveFile, AFailureAtAnyStepLeavesTheTargetAsItWasAndNoTemporaryFile) {
  for (SaveStep step : kAllSteps) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(StepName(step)) + (existing ? ", over an existing file" : ", a new file"));
      std::string folder = FreshFolder("save-faults");
      std::string target = folder + "\\disk.bpd";
      std::string old = Pattern(kImage, 77);
      if (existing) {
        ASSERT_TRUE(WriteFileBytes(target, old));
      }
      std::set<std::string> files = FilesIn(folder);
      std::string bytes = Pattern(kImage, 5);
      {
        InjectedFault fault(step);
        EXPECT_EQ(IsCreateStep(step) ? BPD_NOT_CREATED : BPD_NOT_WRITTEN,
                  BpdSaveFile(target.c_str(), bytes.data(), kImage));
        EXPECT_EQ(1, fault.Count());
        // A file the save did not create is never removed; the one it did is, and only that.
        EXPECT_EQ(IsCreateStep(step) ? 0u : 1u, fault.Deleted().size());
        for (const std::string& removed : fault.Deleted()) {
          EXPECT_EQ(folder + "\\", removed.substr(0, folder.size() + 1));
          EXPECT_LT(0, CounterIn(removed.substr(folder.size() + 1), "disk.bpd.")) << removed;
        }
      }
      EXPECT_TRUE(Same(existing ? old : std::string("<missing>"), ReadFileBytes(target)));
      EXPECT_EQ(files, FilesIn(folder));
      // Once the fault is gone the same save succeeds.
      EXPECT_EQ(BPD_SAVED, BpdSaveFile(target.c_str(), bytes.data(), kImage));
      EXPECT_TRUE(Same(bytes, ReadFileBytes(target)));
    }
  }
}

TEST(BpdSaveFile, RealRefusalsOfThePlatform) {
  std::string folder = FreshFolder("save-refused");
  std::string bytes = Pattern(kImage, 4);
  // No such folder: nothing can be created there.
  EXPECT_EQ(BPD_NOT_CREATED, BpdSaveFile((folder + "\\nowhere\\disk.bpd").c_str(), bytes.data(), kImage));
  // A folder of the target's name cannot be replaced by a file.
  ASSERT_TRUE(CreateDirectoryA((folder + "\\taken.bpd").c_str(), nullptr));
  EXPECT_EQ(BPD_NOT_WRITTEN, BpdSaveFile((folder + "\\taken.bpd").c_str(), bytes.data(), kImage));
  // A read-only file is not replaced: it cannot be opened for writing.
  std::string locked = folder + "\\locked.bpd";
  ASSERT_TRUE(WriteFileBytes(locked, "old"));
  ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(BPD_NOT_CREATED, BpdSaveFile(locked.c_str(), bytes.data(), kImage));
  EXPECT_EQ("old", ReadFileBytes(locked));
  EXPECT_EQ((std::set<std::string>{"locked.bpd", "taken.bpd"}), FilesIn(folder));
  // Empty names and missing data are refused before anything is made.
  EXPECT_EQ(BPD_NOT_CREATED, BpdSaveFile("", bytes.data(), kImage));
  EXPECT_EQ(BPD_NOT_CREATED, BpdSaveFile(nullptr, bytes.data(), kImage));
  EXPECT_EQ(BPD_NOT_CREATED, BpdSaveFile((folder + "\\x.bpd").c_str(), nullptr, kImage));
  EXPECT_EQ((std::set<std::string>{"locked.bpd", "taken.bpd"}), FilesIn(folder));
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---- temporaries: their names, and the ones killed saves leave ----

// A save killed at any point leaves its temporary beside the target under a name that says what it
// is, and the target as it was; the next save into the folder removes it. A target's name so long
// that its own name and the mark would not fit gets the short form; with a folder so long that
// neither fits, nothing is created.
TEST(BpdTemporaries, AKilledSaveLeavesATemporaryNamedForItsTargetThatTheNextSaveRemoves) {
  std::string base = FreshFolder("temp-names");
  ASSERT_LT(base.size(), size_t(200)) << "the cases below need a shorter test folder";
  // A target whose path has MAX_PATH - 1 - 5 characters: no room for its name and the mark.
  std::string longName = std::string(MAX_PATH - 1 - 5 - base.size() - 1 - 4, 'n') + ".bpd";
  struct Case {
    const char* what;
    std::string name;
    std::string before;  // what comes before the mark in the temporary's name
  } cases[] = {
      {"a short name", "disk.bpd", "disk.bpd."},
      {"a long name", longName, ""},
  };
  for (const Case& c : cases) {
    for (KillPoint point : kAllKillPoints) {
      SCOPED_TRACE(std::string(c.what) + ", " + KillPointName(point));
      std::string folder = FreshFolder("temp-names");
      std::string target = folder + "\\" + c.name;
      std::string old = Pattern(kImage, 21);
      ASSERT_TRUE(WriteFileBytes(target, old));
      std::string bytes = Pattern(kImage, 22);
      {
        KilledSave killed(point);
        EXPECT_EQ(BPD_NOT_WRITTEN, BpdSaveFile(target.c_str(), bytes.data(), kImage));
      }
      EXPECT_TRUE(Same(old, ReadFileBytes(target)));
      std::set<std::string> left = NewFilesIn(folder, {c.name});
      ASSERT_EQ(1u, left.size());
      std::string temporary = *left.begin();
      EXPECT_LT(0, CounterIn(temporary, c.before)) << temporary;
      size_t length = point == kKilledAfterCreating ? 0 : point == kKilledWhileWriting ? kImage / 2 : kImage;
      EXPECT_TRUE(Same(bytes.substr(0, length), ReadFileBytes(folder + "\\" + temporary)));

      std::string newer = Pattern(kImage, 23);
      EXPECT_EQ(BPD_SAVED, BpdSaveFile(target.c_str(), newer.data(), kImage));
      EXPECT_TRUE(Same(newer, ReadFileBytes(target)));
      EXPECT_EQ(std::set<std::string>{c.name}, FilesIn(folder));
    }
  }

  // A folder of MAX_PATH - 13 characters: a target "a.bpd" fits, no temporary does.
  std::string deep = base + "\\" + std::string(MAX_PATH - 13 - base.size() - 1, 'f');
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  std::string bytes = Pattern(kImage, 24);
  EXPECT_EQ(BPD_NOT_CREATED, BpdSaveFile((deep + "\\a.bpd").c_str(), bytes.data(), kImage));
  EXPECT_TRUE(FilesIn(deep).empty());
  RemoveDirectoryA(deep.c_str());
}

// The temporary is created with CREATE_NEW: a file that has the name already is passed over, never
// opened or replaced, and the save takes the next counter.
TEST(BpdTemporaries, ANameThatIsTakenIsPassedOverAndItsFileKept) {
  std::string folder = FreshFolder("temp-taken");
  std::string target = folder + "\\disk.bpd";
  std::string bytes = Pattern(kImage, 31);
  // The name of this save's temporary tells the counter the next save starts from.
  {
    KilledSave killed(kKilledBeforeReplacing);
    EXPECT_EQ(BPD_NOT_WRITTEN, BpdSaveFile(target.c_str(), bytes.data(), kImage));
  }
  std::set<std::string> left = FilesIn(folder);
  ASSERT_EQ(1u, left.size());
  long long counter = CounterIn(*left.begin(), "disk.bpd.");
  ASSERT_LT(0, counter);
  ASSERT_TRUE(DeleteFileA((folder + "\\" + *left.begin()).c_str()));
  // Files of those names that are larger than a disk: the save's cleaning leaves them too.
  std::set<std::string> taken;
  for (int k = 1; k <= 3; ++k) {
    std::string name = "disk.bpd." + std::string(kMark) + Hex(GetCurrentProcessId()) + "-" +
                       std::to_string(counter + k) + ".tmp";
    ASSERT_TRUE(WriteFileBytes(folder + "\\" + name, Pattern(kImage + k, k)));
    taken.insert(name);
  }
  EXPECT_EQ(BPD_SAVED, BpdSaveFile(target.c_str(), bytes.data(), kImage));
  EXPECT_TRUE(Same(bytes, ReadFileBytes(target)));
  EXPECT_EQ(std::set<std::string>{"disk.bpd"}, NewFilesIn(folder, taken));
  int k = 1;
  for (const std::string& name : taken) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Same(Pattern(kImage + k, k), ReadFileBytes(folder + "\\" + name)));
    ++k;
  }
}

// What the save asks of the system for its temporary, seen through the file seam.
std::vector<std::string> created;
std::vector<std::string> removed;
DWORD sharingWhileWritten[2];  // the errors of another delete and open while the bytes are written

HANDLE WINAPI EveryNameTaken(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  created.push_back(name);
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

HANDLE WINAPI RecordedCreate(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD attributes, HANDLE templateFile) {
  created.push_back(name);
  return CreateFileA(name, access, share, security, disposition, attributes, templateFile);
}

BOOL WINAPI RecordedRemove(LPCSTR name) {
  removed.push_back(name);
  return DeleteFileA(name);
}

BOOL WINAPI WriteWhileOthersTry(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  const char* name = created.back().c_str();
  sharingWhileWritten[0] = DeleteFileA(name) ? 0 : GetLastError();
  HANDLE other = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  sharingWhileWritten[1] = other != INVALID_HANDLE_VALUE ? 0 : GetLastError();
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  return WriteFile(file, data, size, written, overlapped);
}

TEST(BpdTemporaries, WhileTheTemporaryIsWrittenNoOtherCanOpenOrDeleteIt) {
  std::string folder = FreshFolder("temp-held");
  std::string target = folder + "\\disk.bpd";
  std::string bytes = Pattern(kImage, 41);
  created.clear();
  BpdFileOps seam = *BpdPlatformFileOps();
  seam.createFile = RecordedCreate;
  seam.writeFile = WriteWhileOthersTry;
  BpdUseFileOps(&seam);
  int result = BpdSaveFile(target.c_str(), bytes.data(), kImage);
  BpdUseFileOps(nullptr);
  EXPECT_EQ(BPD_SAVED, result);
  EXPECT_TRUE(Same(bytes, ReadFileBytes(target)));
  ASSERT_EQ(1u, created.size());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), sharingWhileWritten[0]) << "deleting it";
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), sharingWhileWritten[1]) << "opening it";
  EXPECT_EQ(std::set<std::string>{"disk.bpd"}, FilesIn(folder));
}

TEST(BpdTemporaries, WhenEveryNameIsTakenNothingIsCreatedOrRemoved) {
  std::string folder = FreshFolder("temp-exhausted");
  std::string target = folder + "\\disk.bpd";
  ASSERT_TRUE(WriteFileBytes(target, "old"));
  std::string bytes = Pattern(kImage, 42);
  created.clear();
  removed.clear();
  BpdFileOps seam = *BpdPlatformFileOps();
  seam.createFile = EveryNameTaken;
  seam.deleteFile = RecordedRemove;
  BpdUseFileOps(&seam);
  int result = BpdSaveFile(target.c_str(), bytes.data(), kImage);
  BpdUseFileOps(nullptr);
  EXPECT_EQ(BPD_NOT_CREATED, result);
  EXPECT_LT(1u, created.size()) << "a taken name is passed over";
  EXPECT_EQ(created.size(), std::set<std::string>(created.begin(), created.end()).size()) << "each name once";
  for (const std::string& name : created) {
    EXPECT_LT(0, CounterIn(name, target + ".")) << name;
  }
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ("old", ReadFileBytes(target));
  EXPECT_EQ(std::set<std::string>{"disk.bpd"}, FilesIn(folder));
}

// The next save removes what killed saves left, of any target in the folder and of the earlier
// versions' form, and nothing else: not a file of another program, nor one that only looks like a
// temporary, nor one larger than a disk, nor one a running Tavrin holds or may still move.
TEST(BpdTemporaries, TheNextSaveRemovesLeftTemporariesAndNothingElse) {
  std::string folder = FreshFolder("temp-cleaning");
  OtherProcess running;
  OtherProcess ended;
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(ended.Started());
  std::string gone = Hex(ended.Id());
  ended.End();
  std::string self = Hex(GetCurrentProcessId());
  std::string mark = kMark;
  struct Case {
    std::string name;
    size_t size;
    bool removed;
  } cases[] = {
      // Left by saves of processes that are gone, and by an earlier save of this one.
      {"disk.bpd." + mark + gone + "-3.tmp", kImage, true},
      {"other.bpd." + mark + gone + "-7.tmp", 1000, true},
      {mark + gone + "-9.tmp", 0, true},
      {"disk.bpd." + mark + self + "-4000000000.tmp", kImage, true},
      {"never.bpd." + mark + "3ffffffc-1.tmp", kImage, true},  // no process ever had that id
      // The earlier versions' temporaries, empty or a whole image.
      {"tav1A2B.tmp", kImage, true},
      {"tavc3.tmp", 0, true},
      // Everything else stays.
      {"tav3F.tmp", 100, false},
      {"tav12345.tmp", 0, false},
      {"tavG1.tmp", 0, false},
      {"tmp1A2B.tmp", 0, false},
      {"~WRL0001.tmp", kImage, false},
      {"disk.bpd." + mark + gone + "-4.tmp", kImage + 1, false},
      {"notes.txt", 10, false},
      {"old.bpd", kImage, false},
      {"disk.bpd." + mark + gone + "-5.tmp.bak", 10, false},
      {"x" + mark + gone + "-1.tmp", 10, false},
      {"." + mark + gone + "-1.tmp", 10, false},
      {"disk.bpd." + mark + "zz-1.tmp", 10, false},
      {"disk.bpd." + mark + gone + "-.tmp", 10, false},
      {"disk.bpd." + mark + "123456789-1.tmp", 10, false},
      {"disk.bpd.tavrin-saving-" + gone + "-1.tmp", 10, false},
      {"live.bpd." + mark + Hex(running.Id()) + "-1.tmp", 10, false},
  };
  std::set<std::string> kept = {"disk.bpd"};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    ASSERT_TRUE(WriteFileBytes(folder + "\\" + cases[i].name, Pattern(cases[i].size, static_cast<int>(i))));
    if (!cases[i].removed) kept.insert(cases[i].name);
  }
  // Of the temporaries' form, but a folder, a read-only file, and one held open without delete
  // sharing, as a running Tavrin holds the one it writes.
  std::string folderLike = "f.bpd." + mark + gone + "-2.tmp";
  ASSERT_TRUE(CreateDirectoryA((folder + "\\" + folderLike).c_str(), nullptr));
  std::string readOnly = "r.bpd." + mark + gone + "-6.tmp";
  ASSERT_TRUE(WriteFileBytes(folder + "\\" + readOnly, "r"));
  ASSERT_TRUE(SetFileAttributesA((folder + "\\" + readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  std::string held = "h.bpd." + mark + gone + "-8.tmp";
  ASSERT_TRUE(WriteFileBytes(folder + "\\" + held, "h"));
  HANDLE holding = CreateFileA((folder + "\\" + held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holding);
  kept.insert({folderLike, readOnly, held});

  std::string bytes = Pattern(kImage, 51);
  EXPECT_EQ(BPD_SAVED, BpdSaveFile((folder + "\\disk.bpd").c_str(), bytes.data(), kImage));
  EXPECT_EQ(kept, FilesIn(folder));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    if (cases[i].removed) continue;
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(Same(Pattern(cases[i].size, static_cast<int>(i)), ReadFileBytes(folder + "\\" + cases[i].name)));
  }
  EXPECT_EQ("r", ReadFileBytes(folder + "\\" + readOnly));
  EXPECT_TRUE(Same(bytes, ReadFileBytes(folder + "\\disk.bpd")));

  // Once the file is let go and the other process has ended, the next save removes both.
  CloseHandle(holding);
  running.End();
  kept.erase(held);
  kept.erase("live.bpd." + mark + Hex(running.Id()) + "-1.tmp");
  EXPECT_EQ(BPD_SAVED, BpdSaveFile((folder + "\\disk.bpd").c_str(), bytes.data(), kImage));
  EXPECT_EQ(kept, FilesIn(folder));
  SetFileAttributesA((folder + "\\" + readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The removal on its own: the file it is told to keep stays, the count says how many went, and the
// folder may be named with a separator at its end or relative to the current folder.
TEST(BpdTemporaries, RemovingLeftTemporariesOnItsOwn) {
  std::string folder = FreshFolder("temp-remove");
  std::string self = Hex(GetCurrentProcessId());
  auto leave = [&](int counter) {
    std::string name = "a.bpd." + std::string(kMark) + self + "-" + std::to_string(counter) + ".tmp";
    EXPECT_TRUE(WriteFileBytes(folder + "\\" + name, Pattern(kImage, counter)));
    return name;
  };
  std::string kept = leave(1);
  leave(2);
  leave(3);
  EXPECT_EQ(2, BpdRemoveLeftTemporaries(folder.c_str(), kept.c_str()));
  EXPECT_EQ(std::set<std::string>{kept}, FilesIn(folder));
  EXPECT_EQ(1, BpdRemoveLeftTemporaries((folder + "\\").c_str(), nullptr));
  EXPECT_TRUE(FilesIn(folder).empty());

  leave(4);
  char before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  EXPECT_EQ(1, BpdRemoveLeftTemporaries(".", nullptr));
  leave(5);
  EXPECT_EQ(1, BpdRemoveLeftTemporaries((folder.substr(0, 2) + ".").c_str(), nullptr));  // "C:."
  SetCurrentDirectoryA(before);
  EXPECT_TRUE(FilesIn(folder).empty());

  EXPECT_EQ(0, BpdRemoveLeftTemporaries((folder + "\\nowhere").c_str(), nullptr));
  EXPECT_EQ(0, BpdRemoveLeftTemporaries("", nullptr));
  EXPECT_EQ(0, BpdRemoveLeftTemporaries(nullptr, nullptr));
}

TEST(BpdRead, WholeImagesShortFilesAndMissingOnes) {
  std::string folder = FreshFolder("read");
  struct Case {
    size_t length;
    int whole;
  } cases[] = {{kImage, 1}, {kImage + 1, 1}, {kImage - 1, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string path = folder + "\\f" + std::to_string(c.length) + ".bpd";
    std::string bytes = Pattern(c.length, 2);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    HANDLE file = BpdOpenForReading(path.c_str());
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    uint64_t length = 0;
    EXPECT_EQ(1, BpdFileLength(file, &length));
    EXPECT_EQ(c.length, length);
    std::string buffer(kImage, '\x33');
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.whole, BpdReadWhole(file, &buffer[0], kImage));
    if (c.whole) {
      EXPECT_TRUE(Same(bytes.substr(0, kImage), buffer));
    } else {
      EXPECT_EQ(static_cast<DWORD>(ERROR_HANDLE_EOF), GetLastError());
    }
    BpdCloseFile(file);
  }
  // A read the system refuses keeps the system's code; a file cut meanwhile ends early.
  std::string whole = folder + "\\f" + std::to_string(kImage) + ".bpd";
  for (bool shortRead : {false, true}) {
    SCOPED_TRACE(shortRead ? "cut meanwhile" : "refused");
    HANDLE file = BpdOpenForReading(whole.c_str());
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    std::string buffer(kImage, '\0');
    {
      InjectedReadFault fault(shortRead);
      EXPECT_EQ(0, BpdReadWhole(file, &buffer[0], kImage));
    }
    EXPECT_EQ(static_cast<DWORD>(shortRead ? ERROR_HANDLE_EOF : ERROR_READ_FAULT), GetLastError());
    BpdCloseFile(file);
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(INVALID_HANDLE_VALUE, BpdOpenForReading((folder + "\\none.bpd").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(BpdRead, AFileOpenForReadingMayStillBeWrittenByOthers) {
  std::string folder = FreshFolder("read-shared");
  std::string path = folder + "\\shared.bpd";
  ASSERT_TRUE(WriteFileBytes(path, Pattern(kImage, 6)));
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  HANDLE file = BpdOpenForReading(path.c_str());
  EXPECT_NE(INVALID_HANDLE_VALUE, file);
  BpdCloseFile(file);
  CloseHandle(writer);
}

// ---- the dialogs, as the answer seam records them ----

class BpdDialogs : public ::testing::Test {
 protected:
  void SetUp() override { QuenAnswersBegin(); }
  void TearDown() override { QuenAnswersEnd(); }
};

TEST_F(BpdDialogs, OpenAndSaveFillTheRecordAlikeButForTheirFlags) {
  struct Case {
    bool save;
    const char* before;
    const char* shown;
  } cases[] = {
      {false, "", "*.BPD"},
      {false, "C:\\disks\\old.bpd", "C:\\disks\\old.bpd"},
      {true, "", "*.BPD"},
      {true, "C:\\disks\\old.bpd", "C:\\disks\\old.bpd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.save ? "save " : "open ") + c.before);
    QuenAnswersBegin();
    QuenAnswerFile("C:\\disks\\chosen");
    QuenAnswerCancel();
    char path[BPD_PATH_SIZE];
    std::strcpy(path, c.before);
    auto run = [&](const char* title) { return c.save ? SaveBpdDialog(title, path) : OpenBpdDialog(title, path); };
    EXPECT_EQ(1, run("Title one"));
    EXPECT_STREQ("C:\\disks\\chosen", path);
    std::strcpy(path, c.before);
    EXPECT_EQ(0, run("Title two"));
    EXPECT_STREQ(c.before, path) << "a cancelled dialog leaves the buffer alone";
    ASSERT_EQ(2, QuenShownCount());
    for (int i = 0; i < 2; ++i) {
      const QuenShown* shown = QuenShownAt(i);
      EXPECT_EQ(c.save ? QUEN_SHOWN_SAVE : QUEN_SHOWN_OPEN, shown->kind);
      EXPECT_EQ(nullptr, shown->owner);
      EXPECT_EQ(c.save ? 0x80804u : 0x81804u, shown->style);
      EXPECT_STREQ(i == 0 ? "Title one" : "Title two", shown->caption);
      EXPECT_STREQ(c.shown, shown->text);
    }
  }
}

TEST_F(BpdDialogs, ALongCurrentPathIsCutToWhatTheDialogMayFill) {
  // The save dialog may fill 1019 characters, so that ".bpd" still fits; the open dialog 1023.
  std::string longest(BPD_PATH_SIZE - 1, 'p');
  for (bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "open");
    QuenAnswersBegin();
    QuenAnswerCancel();
    char path[BPD_PATH_SIZE];
    std::strcpy(path, longest.c_str());
    EXPECT_EQ(0, save ? SaveBpdDialog("t", path) : OpenBpdDialog("t", path));
    EXPECT_EQ(longest, path);
    ASSERT_EQ(1, QuenShownCount());
    EXPECT_EQ(save ? size_t(BPD_PATH_SIZE - 1 - BPD_EXTENSION_LENGTH) : longest.size(),
              std::strlen(QuenShownAt(0)->text));
  }
}

}  // namespace
