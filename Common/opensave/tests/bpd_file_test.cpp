// Saving disk image files without ever losing what a file held, reading them, and the two file
// dialogs as the answer seam sees them. Under Wine, on real files in the test program's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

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
