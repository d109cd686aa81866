// The message function and the text loader over a real package: texts looked up by id, filled only
// when their conversions fit, and a package switch while another thread reads texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "app/language_package.h"
#include "app/messages.h"
#include "app/tests/child_process.h"
#include "app/tests/main_test_support.h"
#include "drive/texts.h"
#include "framework/dialog/quen_answers.h"

namespace {

// Puts the package TavrinEn in use for each test and records the messages shown, so that a test
// can read back the caption, text, style and owner of the newest one.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApplicationState();
    HMODULE package = LoadLanguagePackage("TavrinEn");
    ASSERT_NE(package, nullptr);
    UseLanguagePackage(package);
    QuenAnswersBegin();
  }
  void TearDown() override {
    QuenAnswersEnd();
    ResetApplicationState();
  }
  // Gives the newest message as "caption|text". With nothing shown the index is -1, QuenShownAt
  // gives null, and style and owner keep the values the caller put there.
  static std::string Last(UINT* style = nullptr, HWND* owner = nullptr) {
    const QuenShown* s = QuenShownAt(QuenShownCount() - 1);
    if (s == nullptr) return "<nothing shown>";
    if (style) *style = s->style;
    if (owner) *owner = s->owner;
    return std::string(s->caption) + "|" + s->text;
  }
};

TEST_F(Messages, TextsAreFilledOnlyWhenTheirConversionsFit) {
  HWND owner = reinterpret_cast<HWND>(0x1234);
  struct Case {
    int id;
    UINT style;
    const char* shown;
  };
  // The path is filled into the first three texts. The other three do not fit one single path, so
  // they are shown as they stand, conversions included.
  const Case paths[] = {
      {MSG_NEW_DISK_WRITE, 16, "Test caption En|Cannot write C:\\disks\\a.bpd."},
      {MSG_NEW_DISK_CREATE, 16, "Test caption En|Cannot create C:\\disks\\a.bpd!"},
      {MSG_SAVE_FAILED, 16, "Test caption En|Save failed 100%: C:\\disks\\a.bpd"},
      {MSG_NOT_DISK_IMAGE, 16, "Test caption En|Bad size: %s %s"},  // two conversions for one path
      {MSG_READ_FAILED, 16, "Test caption En|Read failed %n"},
      {MSG_OPEN_FAILED, 16, "Test caption En|Open failed %ls"},
  };
  for (const Case& c : paths) {
    quenDoMessageFmtEx(owner, c.style, MSG_CAPTION, c.id, "C:\\disks\\a.bpd");
    // Reset in each round, so that a value left from the round before cannot pass the checks.
    UINT style = 0;
    HWND shownOwner = nullptr;
    EXPECT_EQ(Last(&style, &shownOwner), c.shown) << c.id;
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(shownOwner, owner);
  }
  quenDoMessageFmtEx(owner, 16, MSG_CAPTION, MSG_PORT_OPEN, -104);
  EXPECT_EQ(Last(), "Test caption En|Port error -104.");
  quenDoMessageFmtEx(owner, 16, MSG_CAPTION, MSG_WORKER_START, 8);  // "%s" for a number: unfilled
  EXPECT_EQ(Last(), "Test caption En|Thread error %s");
  quenDoMessageFmtEx(owner, 48, MSG_CAPTION, MSG_DISK_IN_SLOT);  // a conversion with no argument
  EXPECT_EQ(Last(), "Test caption En|Disk in slot %s");
  quenDoMessageFmtEx(owner, 48, MSG_CAPTION, MSG_DRIVE_ON);
  EXPECT_EQ(Last(), "Test caption En|100% on");
}

TEST_F(Messages, AMissingTextIsEmptyUnderTheCaption) {
  // No call here passes 99, so the 0 read back must come from the message shown.
  UINT style = 99;
  quenDoMessageFmtEx(nullptr, 0, MSG_CAPTION, MSG_HELP_EN_MISSING);
  EXPECT_EQ(Last(&style), "Test caption En|");
  EXPECT_EQ(style, 0u);
  // A caption id without a text gives an empty caption, and the message is still shown.
  quenDoMessageFmtEx(nullptr, 0, 4999, MSG_PLATFORM);
  EXPECT_EQ(Last(), "|Platform En");
}

TEST_F(Messages, TheButtonPressedIsTheResult) {
  // Queued answers are used up in order: the first call gets IDNO, the second IDYES, and the third
  // finds the queue empty.
  QuenAnswerMessage(IDNO);
  QuenAnswerMessage(IDYES);
  EXPECT_EQ(quenDoMessageFmtEx(nullptr, 260, MSG_CAPTION, MSG_DISCARD_CHANGES), IDNO);
  UINT style = 0;
  EXPECT_EQ(Last(&style), "Test caption En|Discard?");
  EXPECT_EQ(style, 260u);
  EXPECT_EQ(quenDoMessageFmtEx(nullptr, 260, MSG_CAPTION, MSG_DISCARD_CHANGES), IDYES);
  EXPECT_EQ(quenDoMessageFmtEx(nullptr, 260, MSG_CAPTION, MSG_DISCARD_CHANGES), IDNO);  // the default button
}

TEST_F(Messages, TextsOfThePackageInUse) {
  char text[64];
  EXPECT_EQ(LanguageText(MSG_STATUS_SERVING, text, sizeof text), 10);
  EXPECT_STREQ(text, "Serving En");
  EXPECT_EQ(LanguageText(MSG_HELP_EN_MISSING, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  char small[6];
  // Six bytes hold five characters and the terminator, so the result is the length stored, 5, and
  // not the full 10.
  EXPECT_EQ(LanguageText(MSG_STATUS_SERVING, small, sizeof small), 5);
  EXPECT_STREQ(small, "Servi");
  EXPECT_EQ(LanguageText(MSG_STATUS_SERVING, nullptr, 10), -1);
  EXPECT_EQ(LoadText(MSG_STATUS_STOPPED, text, sizeof text), 10);
  EXPECT_STREQ(text, "Stopped En");

  UseLanguagePackage(nullptr);
  // The old content shows that the failing call below empties the buffer as well as returning -1.
  std::strcpy(text, "old");
  EXPECT_EQ(LanguageText(MSG_STATUS_SERVING, text, sizeof text), -1);
  EXPECT_STREQ(text, "");
  // Without a package LoadText gives 0 where LanguageText gives -1, so its result does not tell a
  // missing package from an empty text.
  EXPECT_EQ(LoadText(MSG_STATUS_SERVING, text, sizeof text), 0);
}

TEST_F(Messages, PackagesLoadAsDataOnlyAndOnlyByBareName) {
  std::string mark = ProgramFolder() + "code-package-ran.txt";
  // A mark left by an earlier run would look as if the entry point had run now.
  DeleteFileA(mark.c_str());
  SetEnvironmentVariableA("CODE_PACKAGE_MARK", mark.c_str());
  HMODULE code = LoadLanguagePackage("CodePackage");
  ASSERT_NE(code, nullptr);
  EXPECT_FALSE(FileExists(mark));  // its entry point never ran
  UseLanguagePackage(code);
  char text[64];
  EXPECT_EQ(LanguageText(MSG_CAPTION, text, sizeof text), 12);
  EXPECT_STREQ(text, "Code caption");
  SetEnvironmentVariableA("CODE_PACKAGE_MARK", nullptr);

  // The control: loaded as a library, the same file runs its entry point.
  SetEnvironmentVariableA("CODE_PACKAGE_MARK", mark.c_str());
  HMODULE asCode = LoadLibraryA((ProgramFolder() + "CodePackage.dll").c_str());
  ASSERT_NE(asCode, nullptr);
  // Without this check, a mark that could not be written at all would also satisfy the test above.
  EXPECT_TRUE(FileExists(mark));
  FreeLibrary(asCode);
  SetEnvironmentVariableA("CODE_PACKAGE_MARK", nullptr);

  // TestNl loads by its bare name in the next test, so the full path is refused for its form and
  // not because the file is absent.
  for (std::string name : {std::string("..\\tests\\TestNl"), ProgramFolder() + "TestNl", std::string("x/TestNl"),
                           std::string("Z:TestNl"), std::string(""), std::string(252, 'n')})
    EXPECT_EQ(LoadLanguagePackage(name.c_str()), nullptr) << name;
  EXPECT_EQ(LoadLanguagePackage(nullptr), nullptr);
}

TEST_F(Messages, ASwitchNeverFreesThePackageATextIsReadFrom) {
  HMODULE nl = LoadLanguagePackage("TestNl");
  ASSERT_NE(nl, nullptr);
  // This handle is never put in use, so it is released here; the handles in the loop below go to
  // UseLanguagePackage instead.
  FreeLibrary(nl);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  std::thread worker([&] {
    char text[64];
    while (!stop) {
      int n = LoadText(MSG_STATUS_SERVING, text, sizeof text);
      // Both packages have a text of 10 characters for this id, so a failed read, an empty text or
      // a mixture of the two counts as bad.
      if (n != 10 || (std::strcmp(text, "Serving En") != 0 && std::strcmp(text, "Serving Nl") != 0)) ++bad;
      ++reads;
    }
  });
  // Even rounds take TestNl and odd ones TavrinEn. As SetUp left TavrinEn in use, each round is a
  // real change of package.
  for (int i = 0; i < 300; ++i) {
    HMODULE next = LoadLanguagePackage(i % 2 ? "TavrinEn" : "TestNl");
    ASSERT_NE(next, nullptr);
    UseLanguagePackage(next);
  }
  // Must come before the join, which would otherwise wait forever for the worker's loop to end.
  stop = true;
  worker.join();
  EXPECT_EQ(bad.load(), 0);
  // No bad reads would prove nothing if the worker had never read at all.
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
