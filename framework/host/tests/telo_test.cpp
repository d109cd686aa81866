// The host library as the application sees it: the log of its calls, the empty store name and menu
// ids, and the dialog positions it keeps in the registry between runs.
#include "framework/host/telo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/host/tests/telo_support.h"

namespace {

// Registry values and environment variables outlive a single test, so the dialogs key and TELO_LOG
// are cleared both before and after. The clearing before covers what a broken-off run left behind.
class Telo : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveDialogsKey();
    SetEnvironmentVariableA("TELO_LOG", nullptr);
  }
  void TearDown() override {
    // Closing the stores here rather than in the tests means that a failed assertion leaves none
    // of them open.
    for (VarnStore s : stores_) varnClose(s);
    RemoveDialogsKey();
    SetEnvironmentVariableA("TELO_LOG", nullptr);
  }
  // A fresh presentation store (a new name each time, so nothing is left from before).
  VarnStore NewStore() {
    // gtest builds a new fixture object for each test, so the count starts again and "TeloTest:1"
    // comes back in the next test. It is empty there because TearDown closed the earlier handle.
    std::string name = "TeloTest:" + std::to_string(++count_);
    VarnStore s = varnOpen(name.c_str());
    stores_.push_back(s);
    return s;
  }
  static HKEY OpenKey() {
    HKEY key = nullptr;
    // The call opens the key, or creates it when it is absent, so OpenKey itself makes the key
    // exist. A test for its absence must ask DialogsKeyExists instead. The caller closes the
    // returned handle.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTeloDialogsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    return key;
  }
  static void PutDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  static void PutString(HKEY key, const char* name, const std::string& value) {
    // The registry counts the terminating zero in the size of a string, hence the added one.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  static std::string GetString(HKEY key, const char* name) {
    char buffer[8192] = "";
    DWORD type = 0, size = sizeof buffer - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return "<none>";
    return type == REG_SZ ? std::string(buffer) : "<not a string>";
  }
  static long GetDword(HKEY key, const char* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    // A missing value and one of another type both give -999999, so that number must stay outside
    // the positions the tests use.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return -999999;
    // A DWORD is unsigned; the cast brings the sign back, so that 0xFFFFFED4 reads as -300.
    return static_cast<int32_t>(value);
  }
  // An unset field, an empty string and a refused call all come out as "" here. Tests that must
  // tell them apart ask varnFieldKind.
  static std::string Text(VarnStore s, const char* field) {
    char buffer[4096] = "";
    varnGetString(s, field, buffer, sizeof buffer);
    return buffer;
  }

  std::vector<VarnStore> stores_;
  int count_ = 0;
};

TEST_F(Telo, LogsEachOperationWithItsArgumentsInOrder) {
  std::string log = UseFreshLog("telo-order.log");
  char name[TELO_STORE_NAME_SIZE];
  // The log shows the instance handle in decimal, 0x400000 as 4194304, and the null last argument
  // as 0.
  teloStartAppl(12, 3, 1044, reinterpret_cast<HINSTANCE>(0x400000), nullptr);
  teloGetDialogXY(0);
  teloGetStoreName(12, 3, name);
  teloRegisterSwitchToMenu();
  teloRegisterHideMenu();
  teloUnregisterSwitchToMenu(7);
  teloUnregisterHideMenu(8);
  teloSaveDialogXY(0);
  teloQuitAppl(-5, 65535);
  std::vector<std::string> expected = {
      "teloStartAppl 12 3 1044 4194304 0",
      "teloGetDialogXY 0",
      "teloGetStoreName 12 3",
      "teloRegisterSwitchToMenu",
      "teloRegisterHideMenu",
      "teloUnregisterSwitchToMenu 7",
      "teloUnregisterHideMenu 8",
      "teloSaveDialogXY 0",
      "teloQuitAppl -5 65535",
  };
  // Comparing the whole list makes an extra, missing or swapped line fail, not just a wrong one.
  EXPECT_EQ(ReadLines(log), expected);
}

TEST_F(Telo, WithoutLogNothingIsWrittenAndNoHostAnswersEmpty) {
  std::string log = UseFreshLog("telo-quiet.log");
  // The path is taken before the variable is cleared, so the last check knows where a log would
  // have appeared.
  SetEnvironmentVariableA("TELO_LOG", nullptr);
  char name[TELO_STORE_NAME_SIZE];
  // Filling the buffer first proves that the empty name was written by the call and was not there
  // already.
  std::memset(name, 'x', sizeof name);
  teloGetStoreName(1, 2, name);
  EXPECT_STREQ(name, "");
  teloGetStoreName(1, 2, nullptr);  // no buffer: nothing to fill
  EXPECT_EQ(teloRegisterSwitchToMenu(), 0);
  EXPECT_EQ(teloRegisterHideMenu(), 0);
  EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Telo, PositionsSurviveFromOneRunToTheNext) {
  VarnStore first = NewStore();
  varnSetString(first, "quen.dialogs", "Emulator;CableNotFound");
  varnSetNumeric(first, "Emulator.x", -300);  // a screen left of the main one
  varnSetNumeric(first, "Emulator.y", 40);
  varnSetNumeric(first, "CableNotFound.x", 10);
  varnSetNumeric(first, "CableNotFound.y", 2000);
  teloSaveDialogXY(first);

  // A second store under another name stands for the next run. It shares no fields with the first,
  // so whatever it receives came through the registry.
  VarnStore next = NewStore();
  teloGetDialogXY(next);
  EXPECT_EQ(Text(next, "quen.dialogs"), "Emulator;CableNotFound");
  // The kind is checked as well because varnGetNumeric would also read the text "-300" as -300.
  EXPECT_EQ(varnFieldKind(next, "Emulator.x"), VARN_KIND_NUMBER);
  EXPECT_EQ(varnGetNumeric(next, "Emulator.x"), -300);
  EXPECT_EQ(varnGetNumeric(next, "Emulator.y"), 40);
  EXPECT_EQ(varnGetNumeric(next, "CableNotFound.x"), 10);
  EXPECT_EQ(varnGetNumeric(next, "CableNotFound.y"), 2000);

  // The next run moved the panel: the new place replaces the old one.
  varnSetNumeric(next, "Emulator.x", 55);
  teloSaveDialogXY(next);
  HKEY key = OpenKey();
  EXPECT_EQ(GetDword(key, "Emulator.x"), 55);
  EXPECT_EQ(GetDword(key, "Emulator.y"), 40);
  EXPECT_EQ(GetString(key, "quen.dialogs"), "Emulator;CableNotFound");
  RegCloseKey(key);
}

TEST_F(Telo, SavingKeepsTheDialogsThisRunDidNotShow) {
  HKEY key = OpenKey();
  // These values play the part of an earlier run. The save below must merge with them: the stored
  // name stays first and the new one is appended.
  PutString(key, "quen.dialogs", "Emulator");
  PutDword(key, "Emulator.x", 100);
  PutDword(key, "Emulator.y", 200);
  RegCloseKey(key);

  VarnStore s = NewStore();
  varnSetString(s, "quen.dialogs", "CableNotFound");
  varnSetNumeric(s, "CableNotFound.x", 5);
  varnSetNumeric(s, "CableNotFound.y", 6);
  teloSaveDialogXY(s);

  VarnStore next = NewStore();
  teloGetDialogXY(next);
  EXPECT_EQ(Text(next, "quen.dialogs"), "Emulator;CableNotFound");
  EXPECT_EQ(varnGetNumeric(next, "Emulator.x"), 100);
  EXPECT_EQ(varnGetNumeric(next, "CableNotFound.y"), 6);
}

TEST_F(Telo, ValuesReadFromTheRegistryAreChecked) {
  HKEY key = OpenKey();
  // Both coordinates of this name are written as good numbers further down, so its 64 characters
  // are what keeps it out.
  const std::string tooLong(64, 'L');
  // Of the eight entries, the first Emulator and Negative are kept. The second Emulator must not
  // be listed twice, and one bad entry must not stop the reading of those after it.
  PutString(key, "quen.dialogs", "Emulator;Words;Short;NoY;" + tooLong + ";bad\x01name;Emulator;Negative");
  PutDword(key, "Emulator.x", 1);
  PutDword(key, "Emulator.y", 2);
  PutString(key, "Words.x", "12");  // a number as text is not a number
  PutDword(key, "Words.y", 3);
  BYTE two[2] = {1, 2};  // too short for a number
  // The type is right and the size is wrong, so a check of the type alone would let this value
  // through.
  RegSetValueExA(key, "Short.x", 0, REG_DWORD, two, sizeof two);
  PutDword(key, "Short.y", 3);
  PutDword(key, "NoY.x", 3);
  PutDword(key, (tooLong + ".x").c_str(), 3);
  PutDword(key, (tooLong + ".y").c_str(), 3);
  // 0xFFFFFF38 is 2^32 - 200, which reads as -200 in 32 signed bits. The next value is the lowest
  // such number and must also pass unchanged.
  PutDword(key, "Negative.x", 0xFFFFFF38u);  // -200
  PutDword(key, "Negative.y", 0x80000000u);
  RegCloseKey(key);

  VarnStore s = NewStore();
  teloGetDialogXY(s);
  EXPECT_EQ(Text(s, "quen.dialogs"), "Emulator;Negative");
  EXPECT_EQ(varnGetNumeric(s, "Emulator.x"), 1);
  EXPECT_EQ(varnGetNumeric(s, "Negative.x"), -200);
  EXPECT_EQ(varnGetNumeric(s, "Negative.y"), INT32_MIN);
  // A dialog is taken as a pair or not at all: Words.y and NoY.x are good numbers, yet they stay
  // out because their partner is wrong or missing.
  for (const char* field : {"Words.x", "Words.y", "Short.x", "Short.y", "NoY.x", "NoY.y"})
    EXPECT_EQ(varnFieldKind(s, field), VARN_KIND_NONE) << field;
}

TEST_F(Telo, AListThatIsNotTextOrTooLongIsIgnored) {
  HKEY key = OpenKey();
  DWORD number = 5;
  RegSetValueExA(key, "quen.dialogs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  PutDword(key, "Emulator.x", 1);
  PutDword(key, "Emulator.y", 2);
  RegCloseKey(key);
  VarnStore s = NewStore();
  teloGetDialogXY(s);
  EXPECT_EQ(varnFieldKind(s, "quen.dialogs"), VARN_KIND_NONE);

  // The key still holds Emulator.x and Emulator.y from above. If the long list were cut instead of
  // ignored, Emulator would be loaded and the last check would fail.
  key = OpenKey();
  // The text starts with 8 characters and grows by 6 a turn, so it stops at exactly 5000 after 832
  // turns.
  std::string huge = "Emulator";
  while (huge.size() < 5000) huge += ";Other";
  PutString(key, "quen.dialogs", huge);
  RegCloseKey(key);
  VarnStore t = NewStore();
  teloGetDialogXY(t);
  EXPECT_EQ(varnFieldKind(t, "quen.dialogs"), VARN_KIND_NONE);
  EXPECT_EQ(varnFieldKind(t, "Emulator.x"), VARN_KIND_NONE);
}

TEST_F(Telo, OnlyNumbersOfValidNamesAreSaved) {
  VarnStore s = NewStore();
  const std::string tooLong(64, 'L');
  // The list mixes one good name with a text coordinate, a missing y, a name of 64 characters and
  // empty names between the last separators. The saved list must hold the good name alone.
  varnSetString(s, "quen.dialogs", ("Emulator;Text;Half;" + tooLong + ";;").c_str());
  varnSetNumeric(s, "Emulator.x", 7);
  varnSetNumeric(s, "Emulator.y", 8);
  varnSetString(s, "Text.x", "9");
  varnSetNumeric(s, "Text.y", 9);
  varnSetNumeric(s, "Half.x", 9);
  varnSetNumeric(s, (tooLong + ".x").c_str(), 9);
  varnSetNumeric(s, (tooLong + ".y").c_str(), 9);
  teloSaveDialogXY(s);
  HKEY key = OpenKey();
  EXPECT_EQ(GetString(key, "quen.dialogs"), "Emulator");
  EXPECT_EQ(GetDword(key, "Emulator.x"), 7);
  EXPECT_EQ(GetDword(key, "Text.x"), -999999);
  EXPECT_EQ(GetDword(key, "Half.x"), -999999);
  RegCloseKey(key);
}

TEST_F(Telo, NoStoreOrAnEmptyListTouchesNothing) {
  teloSaveDialogXY(0);
  // The key's absence is checked, not just its contents: a save with nothing to store must not
  // even create it.
  EXPECT_FALSE(DialogsKeyExists());
  VarnStore empty = NewStore();
  teloSaveDialogXY(empty);
  EXPECT_FALSE(DialogsKeyExists());
  teloGetDialogXY(empty);  // no key: the store stays empty
  EXPECT_EQ(varnFieldKind(empty, "quen.dialogs"), VARN_KIND_NONE);
  teloGetDialogXY(12345);  // not a store: refused by the store, no crash
}

}  // namespace
