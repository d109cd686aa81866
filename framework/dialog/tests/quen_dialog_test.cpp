// The dialog framework driven through a real dialog of a test package: the order of events, fields
// reaching their controls (also from another thread), values asked of callbacks, the parent chain,
// validation, tables, menus, the ways a dialog ends, availability, the dialog context, positions and
// message boxes; the answer seam, and the script and log that a test program reads from its
// environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/dialog/quen.h"
#include "framework/dialog/quen_answers.h"
#include "framework/dialog/quen_package_check.h"
#include "framework/store/varn.h"
#include "quen_test_ids.h"

namespace {

std::vector<std::string> events;  // "index:event", "P index:event" for the parent procedure
// What a test does inside its running dialog. T_Log calls it at item 0's QE_SHOWN, when the
// windows exist and the values have been delivered.
std::function<void(QuenCtl)> script;
bool buttonUnavailable = false;
bool entryUnavailable = false;
// The length offered to item 1 with QE_GETVALUE; -1 means it was never asked.
int getValueLength = -1;
// What each procedure of item 0 finds in its own memory at QE_INIT: the callback's byte first,
// then the parent procedure's.
char memoryAtInit[2] = {0, 0};
// The two window flags start at the value the tests expect, and a single callback that sees
// otherwise flips them for the whole run.
bool windowDuringCreate = false;
bool windowsAtInit = true;

void Log(const char* who, QuenCtl c, int32_t event) {
  events.push_back(std::string(who) + std::to_string(quenGetIndexFromHandle(c)) + ":" + std::to_string(event));
}

int Count(const std::string& e) {
  int n = 0;
  for (const std::string& s : events) n += s == e;
  return n;
}

// Gives the first occurrence only, or -1 when the event was never logged. Order checks therefore
// compare when a kind of event first reached an item.
int Position(const std::string& e) {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i] == e) return static_cast<int>(i);
  return -1;
}

HWND Dialog(QuenCtl c) { return reinterpret_cast<HWND>(quenGetInfo(c, QUEN_INFO_WINDOW)); }
HWND Item(QuenCtl c, int id) { return GetDlgItem(Dialog(c), id); }

std::string Text(HWND w) {
  char b[256];
  GetWindowTextA(w, b, sizeof b);
  return b;
}

std::string Field(VarnStore s, const char* f) {
  char b[256];
  varnGetString(s, f, b, sizeof b);
  return b;
}

// Handles what is queued now and returns without waiting, so a test can let posted work run from
// inside a callback.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Pumps until `done` holds, waiting for messages rather than spinning; false after about 5 s.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    Pump();
    if (done()) return true;
    // Pump has just emptied the queue, so this sleeps until something new arrives or 10 ms pass.
    // The time limit matters because `done` may come true without a message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

}  // namespace

// One callback serves several items of the test dialog, so its special cases go by item index.
// Whatever it does not answer itself goes on through quenCtlDefProc, which is how a parent
// procedure comes to see the event.
extern "C" __declspec(dllexport) int32_t __stdcall T_Log(QuenCtl c, int32_t event, int32_t length, char* text) {
  Log("", c, event);
  int index = quenGetIndexFromHandle(c);
  switch (event) {
    case QE_CREATE:
      if (quenGetInfo(c, QUEN_INFO_WINDOW) != 0) windowDuringCreate = true;
      // The mark is written at QE_CREATE and read back at QE_INIT. T_Parent does the same with 'P'
      // for the same item, so memory shared between the two would show up as two equal letters.
      if (index == 0) *static_cast<char*>(quenCtlMemAlloc(c, 4)) = 'L';
      // Item 4 gets its parent procedure while its own QE_CREATE is still running. The
      // quenCtlDefProc call at the end then has to pass this same event to the new parent.
      if (index == 4) quenCtlSetParentProc(c, "=T_Parent", 0);
      break;
    case QE_INIT:
      // Item 6 is the menu entry and has no window of its own, so only the dialog window is
      // checked for it.
      if (!IsWindow(Dialog(c)) || (index != 6 && !IsWindow(Item(c, quenGetItemInfo(c, QE_SELF, QUEN_ITEM_ID)))))
        windowsAtInit = false;
      if (index == 0) memoryAtInit[0] = *static_cast<char*>(quenCtlMemRetrieve(c));
      break;
    case QE_GETVALUE:
      if (index == 1) {
        getValueLength = length;
        const char value[] = "abcdef";
        // With a length of 3 this copies "abc" and no terminator, then claims 6 characters. The
        // framework has to terminate the text and cut the count itself, which the test of asked
        // values checks.
        std::strncpy(text, value, static_cast<size_t>(length));
        return 6;
      }
      break;
    case QE_QUERYSTATE:
      if (index == 0 && buttonUnavailable) return QE_UNAVAILABLE;
      if (index == 6 && entryUnavailable) return QE_UNAVAILABLE;
      break;
    case QE_SHOWN:
      if (index == 0 && script) {
        // The script is taken out of the global before it runs, so a later QE_SHOWN cannot start
        // it again, and the local copy keeps the function alive while it pumps messages or ends
        // the dialog.
        auto s = script;
        script = nullptr;
        s(c);
      }
      break;
  }
  return quenCtlDefProc(c, event, length, text);
}

// Logs with the prefix "P", so that the same event at the same item can be told apart from the
// callback's own entry.
extern "C" __declspec(dllexport) int32_t __stdcall T_Parent(QuenCtl c, int32_t event, int32_t length, char* text) {
  Log("P", c, event);
  if (event == QE_CREATE && quenGetIndexFromHandle(c) == 0) *static_cast<char*>(quenCtlMemAlloc(c, 4)) = 'P';
  if (event == QE_INIT && quenGetIndexFromHandle(c) == 0) memoryAtInit[1] = *static_cast<char*>(quenCtlMemRetrieve(c));
  return quenCtlDefProc(c, event, length, text);
}

extern "C" __declspec(dllexport) int32_t __stdcall T_Validate(QuenCtl c, int32_t event, int32_t length, char* text) {
  Log("", c, event);
  if (event == QE_VALIDATE) {
    // The default processing runs first, and its answer is the base for the verdict. A refusal
    // replaces only the low byte with QE_INVALID and keeps the higher bits as they were.
    int32_t r = quenCtlDefProc(c, event, length, text);
    char typed[8];
    quenCtlGetText(c, typed, sizeof typed);
    if (std::strcmp(typed, "bad") == 0) return (r & ~0xFF) | QE_INVALID;
    return r;
  }
  return quenCtlDefProc(c, event, length, text);
}

namespace {

class QuenDialogTest : public ::testing::Test {
 protected:
  // The callbacks are free functions that share only globals with the tests, so whatever one test
  // leaves there must be reset before the next dialog starts.
  void SetUp() override {
    events.clear();
    script = nullptr;
    buttonUnavailable = entryUnavailable = false;
    getValueLength = -1;
    memoryAtInit[0] = memoryAtInit[1] = 0;
    windowDuringCreate = false;
    windowsAtInit = true;
    store = varnOpen("QuenTest:Panel");
    // Maps the key before the bar in "Test|Probe" to QuenTest.dll in the executable's folder. The
    // part after the bar names the dialog within it.
    quenSetPackageInUse("Test", "QuenTest");
  }
  void TearDown() override { varnClose(store); }
  // Returns only when the dialog has ended, so a script may capture the test's local variables by
  // reference. The result is the end code, or -1 when the dialog could not be built.
  int Run(const std::function<void(QuenCtl)>& s, VarnStore presentation = 0) {
    script = s;
    return quenDoDialog(nullptr, "Test|Probe", presentation, store);
  }
  VarnStore store = 0;
};

TEST_F(QuenDialogTest, EventsComeInTheirOrderAndFieldsWithValuesAreShown) {
  // Only Label gets a value before the dialog opens. Item 1 must then receive exactly one value,
  // while item 0, whose field was never set, must receive none.
  varnSetString(store, "Label", "hello");
  std::string labelText;
  int code = Run([&](QuenCtl c) {
    labelText = Text(Item(c, ID_LABEL));
    quenEndDialog(Dialog(c), 7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(labelText, "hello");
  EXPECT_FALSE(windowDuringCreate) << "QE_CREATE comes before the dialog window";
  EXPECT_TRUE(windowsAtInit) << "QE_INIT comes when the windows exist";
  // Items with a callback: 0, 1, 2, 3, 4, 6 (5's callback is not exported).
  int lastCreate = 0, firstInit = 1 << 30, lastInit = 0, firstQuery = 1 << 30, lastQuery = 0;
  int firstDestroy = 1 << 30;
  // In the log 1 is create, 3 init, 22 a value, 30 the availability query, 6 shown and 2 destroy.
  // Taking the last position of one phase and the first of the next across all items proves that a
  // phase is complete for every control before the next begins.
  for (int i : {0, 1, 2, 3, 4, 6}) {
    std::string p = std::to_string(i) + ":";
    lastCreate = std::max(lastCreate, Position(p + "1"));
    firstInit = std::min(firstInit, Position(p + "3"));
    lastInit = std::max(lastInit, Position(p + "3"));
    firstQuery = std::min(firstQuery, Position(p + "30"));
    lastQuery = std::max(lastQuery, Position(p + "30"));
    firstDestroy = std::min(firstDestroy, Position(p + "2"));
    EXPECT_EQ(Count(p + "1"), 1) << i;
    EXPECT_EQ(Count(p + "2"), 1) << i;
  }
  EXPECT_LT(lastCreate, firstInit);
  EXPECT_LT(lastInit, Position("1:22")) << "values come after every control was initialised";
  EXPECT_LT(Position("1:22"), firstQuery);
  EXPECT_LT(lastQuery, Position("0:6")) << "shown once every control was asked";
  EXPECT_LT(Position("0:6"), firstDestroy);
  EXPECT_EQ(Count("1:22"), 1);
  EXPECT_EQ(Count("0:22"), 0) << "a field never set leaves the template's text";
  // Adjacent positions show that the parent procedure runs inside the callback's quenCtlDefProc
  // call, before any other item gets its event.
  EXPECT_EQ(Position("0:1") + 1, Position("P0:1")) << "the parent procedure follows the callback";
}

TEST_F(QuenDialogTest, WritesFromAnotherThreadReachTheControlMergedIntoOneRefresh) {
  std::string shown;
  int deliveries = -1;
  bool reached = false;
  Run([&](QuenCtl c) {
    // Work still queued from the opening is handled first, so that a delivery it causes does not
    // count towards the burst.
    Pump();
    int before = Count("1:22");
    std::thread worker([&] {
      for (int i = 0; i < 100; ++i) varnSetString(store, "Label", ("v" + std::to_string(i)).c_str());
    });
    // The dialog's thread blocks here and handles no messages until all hundred writes are made. A
    // write that waited for the panel would never return, and a refresh cannot come in between, so
    // a single delivery carrying "v99" is what remains.
    worker.join();
    reached = PumpUntil([&] { return Text(Item(c, ID_LABEL)) == "v99"; });
    deliveries = Count("1:22") - before;
    std::thread numeric([&] { varnSetNumeric(store, "Label", 255); });
    numeric.join();
    PumpUntil([&] { return Text(Item(c, ID_LABEL)) == "255"; });
    shown = Text(Item(c, ID_LABEL));
    quenEndDialog(Dialog(c), 1);
  });
  EXPECT_TRUE(reached);
  EXPECT_EQ(deliveries, 1) << "a burst of writes made while the panel was busy is one refresh";
  EXPECT_EQ(shown, "255") << "numbers are shown as decimal text";
}

TEST_F(QuenDialogTest, ValuesAreAskedOfCallbacksAndAlwaysTerminated) {
  // The array is filled with 'x' so that a missing terminator would show. Of its four bytes the
  // callback is offered three, and "abc" with the terminator fills it exactly.
  char a[4] = {'x', 'x', 'x', 'x'}, b[64];
  int na = -1, nb = -1, nx = 0;
  Run([&](QuenCtl c) {
    na = quenGetItem(c, 1, a, sizeof a);
    nb = quenGetItem(c, 5, b, sizeof b);
    // There is no item 99. The result starts at 0, so the expected -1 must come from the call.
    nx = quenGetItem(c, 99, b, sizeof b);
    quenEndDialog(Dialog(c), 1);
  });
  EXPECT_EQ(getValueLength, 3);
  EXPECT_EQ(na, 3);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(nb, 5);
  EXPECT_STREQ(b, "Other") << "a control without an exported callback shows its window's text";
  EXPECT_EQ(nx, -1);
}

TEST_F(QuenDialogTest, ParentProceduresGetWhatTheCallbackPassesOnWithMemoryOfTheirOwn) {
  int missing = -1;
  Run([&](QuenCtl c) {
    // The procedure name is not among the exports, so the call must answer 0. It is made at item
    // 0's QE_SHOWN, before T_Log passes that event on.
    missing = quenCtlSetParentProc(c, "=T_NoSuchProcedure", 0);
    quenEndDialog(Dialog(c), 1);
  });
  EXPECT_EQ(memoryAtInit[0], 'L');
  EXPECT_EQ(memoryAtInit[1], 'P');
  EXPECT_EQ(Count("P4:1"), 1) << "set during QE_CREATE, it receives that QE_CREATE";
  EXPECT_EQ(Position("4:1") + 1, Position("P4:1"));
  EXPECT_EQ(Count("P4:2"), 1);
  EXPECT_EQ(missing, 0);
  // This entry is logged after the script returns, so the failed call above left item 0's existing
  // parent procedure in place.
  EXPECT_EQ(Count("P0:6"), 1);
}

TEST_F(QuenDialogTest, TypedTextIsValidatedBeforeItReachesItsField) {
  std::string afterBad, fieldAfterBad, fieldAfterGood, fieldAfterEnter;
  Run([&](QuenCtl c) {
    HWND edit = Item(c, ID_EDIT);
    HWND d = Dialog(c);
    SetWindowTextA(edit, "bad");
    // Setting the text from code does not move the focus, so the notification that the edit was
    // left is sent by hand. Sending rather than posting it means the check has finished when the
    // next line reads the results.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(ID_EDIT, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    afterBad = Text(edit);
    fieldAfterBad = Field(store, "Text");
    SetWindowTextA(edit, "Com3");
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(ID_EDIT, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    fieldAfterGood = Field(store, "Text");
    // Enter arrives as IDOK and does not name the edit, so the focus is what ties the command to
    // the text typed there.
    SetFocus(edit);
    SetWindowTextA(edit, "Com4");
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);  // Enter
    fieldAfterEnter = Field(store, "Text");
    quenEndDialog(d, 1);
  });
  EXPECT_EQ(afterBad, "") << "a rejected text is put back to what the field holds";
  EXPECT_EQ(fieldAfterBad, "");
  EXPECT_EQ(fieldAfterGood, "Com3");
  EXPECT_EQ(fieldAfterEnter, "Com4");
  // One validation for each of "bad", "Com3" and "Com4". A fourth would mean that moving the focus
  // or ending the dialog checks the text again.
  EXPECT_EQ(Count("2:20"), 3);
}

TEST_F(QuenDialogTest, TablesAreShownAndChoosingARowWritesItsFirstColumn) {
  VarnTable t = varnTableCreate(1, 0);
  // The column is named after the field Port1, which links the list to it in both directions: the
  // field's value picks the selected row, and a chosen row is written back to the field. The
  // lengths count the terminator, 6 for "Port1" and 5 for "Com3".
  varnTableSetRow(t, VARN_ROW_COLUMN_NAME, "Port1", 6);
  varnTableSetRow(t, VARN_ROW_APPEND, "Com3", 5);
  varnTableSetRow(t, VARN_ROW_APPEND, "Com7", 5);
  varnSetTable(store, "Ports", t);
  // The table is gone before the dialog opens, so the two rows in the list can only come from what
  // the store holds.
  varnTableDestroy(t);
  varnSetString(store, "Port1", "Com7");
  // The results start at -5, which is neither a row number nor the usual -1 for "none", so a call
  // that never ran cannot pass.
  LRESULT rows = 0, selected = -5;
  int found = -5, selection = -5, cell = -5;
  char cellText[16] = "";
  Run([&](QuenCtl c) {
    HWND list = Item(c, ID_LIST);
    rows = SendMessageA(list, LB_GETCOUNT, 0, 0);
    selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL does not notify the list's parent, so the selection change has to be reported
    // by hand before Port1 can follow it.
    SendMessageA(Dialog(c), WM_COMMAND, MAKEWPARAM(ID_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // The search runs while row 0 is selected. It must find "Com7" in row 1 and leave the
    // selection alone, which the next call confirms with 0.
    found = quenTableFindField(c, 3, "Com7", 4, 0, 0);
    selection = quenTableGetSelection(c, 3);
    cell = quenTableGetField(c, 3, 1, 0, cellText, sizeof cellText);
    quenEndDialog(Dialog(c), 1);
  });
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(selected, 1) << "the row that Port1 holds is selected";
  EXPECT_EQ(Field(store, "Port1"), "Com3");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(selection, 0);
  EXPECT_EQ(cell, 4);
  EXPECT_STREQ(cellText, "Com7");
}

TEST_F(QuenDialogTest, MenuCommandsAndAcceleratorsReachTheirEntryWhileItIsAvailable) {
  bool menuFound = false;
  int activations[3] = {0, 0, 0};
  Run([&](QuenCtl c) {
    HWND d = Dialog(c);
    HMENU menu = GetMenu(d);
    // GetMenuState gives -1 as an unsigned value when the menu has no such command, so any other
    // result proves that the entry is there.
    menuFound = menu && GetMenuState(menu, ID_NEWDISK, MF_BYCOMMAND) != static_cast<UINT>(-1);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(ID_NEWDISK, 0), 0);
    activations[0] = Count("6:31");
    // The high word tells the source of a command: 0 for a menu, 1 for an accelerator. Both must
    // activate the same entry, so the running count goes from 1 to 2.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(ID_NEWDISK, 1), 0);
    activations[1] = Count("6:31");
    entryUnavailable = true;
    // No message is pumped after the flag changes, so the count stays at 2 only if the entry's
    // availability is asked again when the command arrives.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(ID_NEWDISK, 0), 0);
    activations[2] = Count("6:31");
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(ID_HIDDEN_ENTRY, 0), 0);  // no item: ignored
    quenEndDialog(d, 1);
  });
  EXPECT_TRUE(menuFound) << "the template's menu comes from the executable";
  EXPECT_EQ(activations[0], 1);
  EXPECT_EQ(activations[1], 2);
  EXPECT_EQ(activations[2], 2) << "an unavailable entry is not activated";
}

TEST_F(QuenDialogTest, EveryWayOfClosingEndsWithTwoAndEndCodesEndWithTheirCode) {
  struct Case {
    const char* how;
    std::function<void(HWND)> act;
    int code;
  };
  const Case cases[] = {
      {"close box", [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, 2},
      {"Esc", [](HWND d) { PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }, 2},
      {"Exit", [](HWND d) { PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }, 2},
      {"end code", [](HWND d) { SendMessageA(GetDlgItem(d, ID_ENDER), BM_CLICK, 0, 0); }, 1022},
  };
  for (const Case& k : cases) {
    // Language is put back before every run, so that "Dutch" after the loop can only come from the
    // last case, the button with the end code.
    varnSetString(store, "Language", "English");
    // The closing messages are posted and so handled after the QE_SHOWN callback has returned. The
    // button click is sent, which makes the dialog end while that callback is still running.
    int code = Run([&](QuenCtl c) { k.act(Dialog(c)); });
    EXPECT_EQ(code, k.code) << k.how;
  }
  EXPECT_EQ(Field(store, "Language"), "Dutch") << "the ending button's set action ran";
  EXPECT_EQ(Field(store, "TavrinRes"), "TavrinNl");
}

TEST_F(QuenDialogTest, AvailabilityFollowsQueriesAndAccessAndIsAskedAgainAfterChanges) {
  // Each flag starts opposite to what is expected, so a script that never ran would fail every
  // check.
  bool enabledAtStart = false, disabledAfterQuery = true, shownButOff = true, hidden = true, back = false;
  Run([&](QuenCtl c) {
    HWND button = Item(c, ID_BUTTON);
    HWND other = Item(c, ID_OTHER);
    enabledAtStart = IsWindowEnabled(button) != 0;
    buttonUnavailable = true;
    // The flag alone tells the framework nothing. Writing a field causes the refresh in which
    // controls are queried again, and that refresh comes through the message queue, hence the wait
    // below.
    varnSetNumeric(store, "Anything", 1);  // any change asks again
    PumpUntil([&] { return !IsWindowEnabled(button); });
    disabledAfterQuery = IsWindowEnabled(button) == 0;
    // The access level is checked right after each call with no pumping in between, so it has to
    // take effect at once: visible but disabled, then hidden, then visible and enabled again.
    quenSetAccess(c, 5, QUEN_ACCESS_SHOWN);
    shownButOff = IsWindowVisible(other) && !IsWindowEnabled(other);
    quenSetAccess(c, 5, QUEN_ACCESS_HIDDEN);
    hidden = !IsWindowVisible(other);
    quenSetAccess(c, 5, QUEN_ACCESS_FULL);
    back = IsWindowVisible(other) && IsWindowEnabled(other);
    quenEndDialog(Dialog(c), 1);
  });
  EXPECT_TRUE(enabledAtStart);
  EXPECT_TRUE(disabledAfterQuery);
  EXPECT_EQ(Count("0:5"), 1) << "the state event follows the change";
  EXPECT_TRUE(shownButOff);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(back);
}

TEST_F(QuenDialogTest, TheDialogContextReachesItemsFromOutsideACallback) {
  int index = -5, set = -5, unknown = 5;
  std::string label;
  Run([&](QuenCtl c) {
    // The dialog window keeps a global memory handle in its extra bytes. Once locked, the block
    // begins with the same head as a control record, so its address can be passed where a control
    // handle is expected.
    HGLOBAL h = reinterpret_cast<HGLOBAL>(GetWindowLongA(Dialog(c), QUEN_DIALOG_CONTEXT_INDEX));
    QuenCtl context = static_cast<QuenCtl>(GlobalLock(h));
    index = quenGetIndexFromId(context, ID_LIST);
    unknown = quenGetIndexFromId(context, 999);
    // The length 7 is the six letters of "pasted" and the terminator. The label is read without
    // pumping, so the call must reach both the control and its field directly.
    set = quenSetItem(context, 1, "pasted", 7);
    GlobalUnlock(h);
    label = Text(Item(c, ID_LABEL));
    quenEndDialog(Dialog(c), 1);
  });
  EXPECT_EQ(index, 3);
  EXPECT_EQ(unknown, -1);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(label, "pasted");
  EXPECT_EQ(Field(store, "Label"), "pasted");
}

TEST_F(QuenDialogTest, DialogsThatCannotBeBuiltGiveMinusOne) {
  struct Case {
    const char* tag;
    const char* key;
    const char* package;
  };
  // This name has 100 characters and fits every limit, but no file bears it. Were it cut to its
  // first eight letters, it would name the real test package and the dialog would open.
  static const std::string longName = "QuenTest" + std::string(92, 'x');
  // At 308 characters this name exceeds the 256 that an entry can hold, so quenSetPackageInUse
  // drops the entry that the case before it made for "Long", and the lookup falls through to the
  // profile.
  static const std::string tooLong = "QuenTest" + std::string(300, 'x');
  const Case cases[] = {
      {"Test|Broken", nullptr, nullptr},
      {"Long|Probe", "Long", longName.c_str()},  // never cut down to another package's name
      {"Long|Probe", "Long", tooLong.c_str()},
      {"Test|NoSuchDialog", nullptr, nullptr},
      {"Unmapped|Probe", nullptr, nullptr},
      {"Evil|Probe", "Evil", "..\\dialog\\QuenTest"},
      {"Evil|Probe", "Evil", "C:QuenTest"},
      {"NoBar", nullptr, nullptr},
      {"Test|", nullptr, nullptr},
  };
  for (const Case& k : cases) {
    // Only rows with a key change the map. The two "Evil" names are stored as given and refused at
    // loading, the first for its backslashes and the second for its colon.
    if (k.key) quenSetPackageInUse(k.key, k.package);
    EXPECT_EQ(quenDoDialog(nullptr, k.tag, 0, store), -1) << k.tag << " " << (k.package ? k.package : "");
  }
}

TEST_F(QuenDialogTest, APackageFileCutAnywhereGivesMinusOneBeforeAnyEvent) {
  // The framework checks a package's file itself, also for a key the application never loaded.
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, std::strrchr(path, '\\') + 1);
  std::vector<uint8_t> bytes;
  FILE* f = fopen((folder + "QuenTest.dll").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The character is held in an int so that a byte of 0xFF is not taken for the end of the file.
  for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  fclose(f);
  // The shortened copy has to lie beside the executable, since packages are found there by their
  // bare name.
  const std::string cut = folder + "QuenCut.dll";
  const char* const probe[] = {"Probe"};
  const QuenPackageNeeds needs = {probe, 1, nullptr, 0};
  quenSetPackageInUse("Cut", "QuenCut");
  int refused = 0;
  // The lengths run 0, 512, 1024 and so on, always short of the whole file. The first is an empty
  // file, which is refused before a header is read.
  for (size_t n = 0; n < bytes.size(); n += 512) {
    // Opening for writing empties the copy from the last round. Windows refuses that while the
    // file is still loaded, so this also depends on the framework having released the package.
    FILE* out = fopen(cut.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, n, out), n);
    fclose(out);
    events.clear();
    // Set again in each round because T_Log uses a script up. A refused package never reaches
    // QE_SHOWN and leaves it unused.
    script = [](QuenCtl c) { PostMessageA(Dialog(c), WM_CLOSE, 0, 0); };
    int code = quenDoDialog(nullptr, "Cut|Probe", 0, store);
    // The check itself decides what to expect, since a cut may take only trailing bytes that no
    // header or section needs. Such a file must still open, and closing it gives 2.
    if (QuenCheckPackage(bytes.data(), n, &needs) == QUEN_PACKAGE_USABLE) {
      EXPECT_EQ(code, 2) << "cut at " << n;
    } else {
      EXPECT_EQ(code, -1) << "cut at " << n;
      EXPECT_TRUE(events.empty()) << "cut at " << n;
      ++refused;
    }
  }
  script = nullptr;
  // A null package removes the key, which frees one of the eight entries for later tests.
  quenSetPackageInUse("Cut", nullptr);
  DeleteFileA(cut.c_str());
  // Without a minimum number of refusals the loop could pass even if nearly every cut were
  // accepted.
  EXPECT_GT(refused, 10);
  EXPECT_EQ(QuenCheckPackage(bytes.data(), bytes.size(), &needs), QUEN_PACKAGE_USABLE);
}

TEST_F(QuenDialogTest, TheDialogReopensWhereItWasLeftButNeverOffEveryScreen) {
  VarnStore presentation = varnOpen("QuenTest:Telo");
  Run([&](QuenCtl c) {
    // The two zeros are a size that SWP_NOSIZE makes the system ignore, so only the position
    // changes. Ending the dialog then has to store it under the dialog's name, as "Probe.x" and
    // "Probe.y".
    SetWindowPos(Dialog(c), nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    quenEndDialog(Dialog(c), 1);
  }, presentation);
  EXPECT_EQ(varnGetNumeric(presentation, "Probe.x"), 100);
  EXPECT_EQ(varnGetNumeric(presentation, "Probe.y"), 80);
  EXPECT_EQ(Field(presentation, "quen.dialogs"), "Probe");
  RECT again = {}, lost = {};
  Run([&](QuenCtl c) {
    GetWindowRect(Dialog(c), &again);
    quenEndDialog(Dialog(c), 1);
  }, presentation);
  // Only the stored x is falsified. The third run must notice that this place is on no screen and
  // choose another.
  varnSetNumeric(presentation, "Probe.x", -30000);
  Run([&](QuenCtl c) {
    GetWindowRect(Dialog(c), &lost);
    quenEndDialog(Dialog(c), 1);
  }, presentation);
  EXPECT_EQ(again.left, 100);
  EXPECT_EQ(again.top, 80);
  EXPECT_GE(lost.left, 0) << "a position off every screen is moved onto the screen";
  EXPECT_LT(lost.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Field(presentation, "quen.dialogs"), "Probe") << "listed once";
  varnClose(presentation);
}

TEST(QuenMessages, MessageBoxesGoThroughTheSeamWithTheirStyleAndFormattedText) {
  QuenAnswersBegin();
  // One answer is queued for two boxes, so the second has to fall back on its default button.
  QuenAnswerMessage(IDNO);
  int first = quenDoMessage(nullptr, 260, "Tavrin", "Discard?");
  // quenDoMessageVFmt takes a va_list, which only a function with variable arguments can make.
  auto vfmt = [](const char* format, ...) {
    va_list a;
    va_start(a, format);
    int r = quenDoMessageVFmt(nullptr, 16, "Tavrin", format, a);
    va_end(a);
    return r;
  };
  int second = vfmt("Cannot open %s (%d)", "C:\\x.bpd", -104);
  QuenAnswersEnd();
  EXPECT_EQ(first, IDNO);
  EXPECT_EQ(second, IDOK) << "no answer left: the box's default button";
  // The record of shown boxes can still be read after QuenAnswersEnd, with the text as it was
  // after formatting.
  ASSERT_EQ(QuenShownCount(), 2);
  EXPECT_EQ(QuenShownAt(0)->style, 260u);
  EXPECT_STREQ(QuenShownAt(0)->caption, "Tavrin");
  EXPECT_STREQ(QuenShownAt(0)->text, "Discard?");
  EXPECT_STREQ(QuenShownAt(1)->text, "Cannot open C:\\x.bpd (-104)");
  EXPECT_EQ(QuenShownAt(1)->style, 16u);
}

// ---- The seam and the script from the environment ----

struct SeenCall {
  std::string what;  // "message", "open" or "save"
  std::string text;  // the message text or the dialog's title
};
std::vector<SeenCall> seenCalls;

int SeenMessageBox(HWND, const char* text, const char*, UINT) {
  seenCalls.push_back({"message", text});
  return IDRETRY;
}

// Opening is refused and saving accepted, so the two results also show that `save` was passed on
// correctly.
BOOL SeenFileDialog(OPENFILENAMEA* dialog, int save) {
  seenCalls.push_back({save ? "save" : "open", dialog->lpstrTitle});
  return save ? TRUE : FALSE;
}

TEST(QuenAnswerSeam, AnInstalledAnswererTakesEveryDialogOfItsKind) {
  const QuenAnswerer answerer = {SeenMessageBox, SeenFileDialog};
  seenCalls.clear();
  QuenSetAnswerer(&answerer);
  char file[MAX_PATH] = "";
  OPENFILENAMEA openDialog = {};
  openDialog.lStructSize = sizeof openDialog;
  openDialog.lpstrFile = file;
  openDialog.nMaxFile = sizeof file;
  openDialog.lpstrTitle = "Load";
  OPENFILENAMEA saveDialog = openDialog;
  saveDialog.lpstrTitle = "Save";
  int box = quenDoMessage(nullptr, MB_RETRYCANCEL, "Tavrin", "Again?");
  BOOL opened = QuenOpenFileDialog(&openDialog);
  BOOL saved = QuenSaveFileDialog(&saveDialog);
  // The answerer is removed before the checks, so a failed assertion cannot leave it installed for
  // later tests.
  QuenSetAnswerer(nullptr);
  EXPECT_EQ(box, IDRETRY);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(saved);
  ASSERT_EQ(seenCalls.size(), 3u);
  EXPECT_EQ(seenCalls[0].what + " " + seenCalls[0].text, "message Again?");
  EXPECT_EQ(seenCalls[1].what + " " + seenCalls[1].text, "open Load");
  EXPECT_EQ(seenCalls[2].what + " " + seenCalls[2].text, "save Save");
}

// The final backslash is kept, so callers can append a bare file name.
std::string TestFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  char line[2048];
  while (std::fgets(line, sizeof line, f)) {
    // The file is read in binary, so carriage returns arrive as well and are stripped with the
    // line feeds. A file that does not open gives an empty list.
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
  }
  std::fclose(f);
  return lines;
}

TEST(QuenAnswersFromEnvironment, TheScriptAFileNamesAnswersInOrderAndEveryDialogIsLogged) {
  std::string script = TestFolder() + "environment-answers.txt", log = TestFolder() + "environment-answers.log";
  // The whole log is compared at the end, so nothing from an earlier run may be left in it.
  DeleteFileA(log.c_str());
  FILE* f = std::fopen(script.c_str(), "wb");
  ASSERT_TRUE(f);
  // Mixed line ends are intended. The line "no such answer" must be passed over without using up a
  // dialog's turn, so the second open gets "cancel" and the save gets b.bpd.
  std::fputs("message 7\r\nopen C:\\Knitting\\a.bpd\nno such answer\ncancel\nsave C:\\Knitting\\b.bpd\n", f);
  std::fclose(f);
  SetEnvironmentVariableA("TAVRIN_ANSWERS", script.c_str());
  SetEnvironmentVariableA("TAVRIN_ANSWERS_LOG", log.c_str());
  QuenAnswersFromEnvironment();

  char file[MAX_PATH] = "*.BPD";
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  dialog.lpstrTitle = "Disk";
  dialog.Flags = OFN_EXPLORER;
  int first = QuenMessageBox(nullptr, "Replace?", "Tavrin", MB_YESNO);
  BOOL opened = QuenOpenFileDialog(&dialog);
  // All three file dialogs share one buffer, so each path is copied before the next call
  // overwrites it.
  std::string openedPath = file;
  BOOL cancelled = QuenOpenFileDialog(&dialog);
  BOOL saved = QuenSaveFileDialog(&dialog);
  std::string savedPath = file;
  // The script is used up by now, so the second button, Cancel, answers. The line feed in the text
  // is logged as it is, which is why this one box takes two lines in the log.
  int last = QuenMessageBox(nullptr, "Two\nlines", "Tavrin", MB_OKCANCEL | MB_DEFBUTTON2);
  QuenAnswersEnd();

  // A file that does not open leaves the dialogs as they were: here the script of this process.
  QuenAnswersBegin();
  // IDNO is queued before the environment is read again. If a missing script file cleared the
  // queue, this Yes/No box would give its default, Yes, instead.
  QuenAnswerMessage(IDNO);
  SetEnvironmentVariableA("TAVRIN_ANSWERS", (TestFolder() + "no-such-answers.txt").c_str());
  QuenAnswersFromEnvironment();
  int kept = QuenMessageBox(nullptr, "Kept?", "Tavrin", MB_YESNO);
  QuenAnswersEnd();

  // Without the variables nothing more is logged.
  SetEnvironmentVariableA("TAVRIN_ANSWERS", nullptr);
  SetEnvironmentVariableA("TAVRIN_ANSWERS_LOG", nullptr);
  // Reading the environment with both variables unset must also stop the logging, since the box
  // shown after this has no line in the expected log.
  QuenAnswersFromEnvironment();
  QuenAnswersBegin();
  QuenMessageBox(nullptr, "Not logged", "Tavrin", MB_OK);
  QuenAnswersEnd();

  EXPECT_EQ(first, 7);
  EXPECT_TRUE(opened);
  EXPECT_EQ(openedPath, "C:\\Knitting\\a.bpd");
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(saved);
  EXPECT_EQ(savedPath, "C:\\Knitting\\b.bpd");
  EXPECT_EQ(last, IDCANCEL) << "no answer left: the box's default button";
  EXPECT_EQ(kept, IDNO);
  // Each line shows the file name as it stood before the answer: "*.BPD" for the first open, then
  // a.bpd for the cancelled open and for the save, because the cancelled one left the buffer
  // alone.
  EXPECT_EQ(FileLines(log), (std::vector<std::string>{
                                "message style=4 answer=7 caption=Tavrin text=Replace?",
                                "open style=524288 answer=1 caption=Disk text=*.BPD",
                                "open style=524288 answer=0 caption=Disk text=C:\\Knitting\\a.bpd",
                                "save style=524288 answer=1 caption=Disk text=C:\\Knitting\\a.bpd",
                                "message style=257 answer=2 caption=Tavrin text=Two",
                                "lines",
                                "message style=4 answer=7 caption=Tavrin text=Kept?",
                            }));
  DeleteFileA(script.c_str());
  DeleteFileA(log.c_str());
}

TEST(QuenBaseWindow, TheBaseWindowIsAnInvisiblePopup) {
  HWND w = quenCreateBaseWnd(nullptr, 0, 0);
  ASSERT_TRUE(w);
  EXPECT_FALSE(IsWindowVisible(w));
  quenDestroyBaseWnd(w);
  EXPECT_FALSE(IsWindow(w));
  quenDestroyBaseWnd(w);  // twice is harmless
}

}  // namespace
