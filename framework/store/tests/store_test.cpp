// Fields, tables, store lifetime and refused calls of the panel store, on one thread.
#include "framework/store/varn.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The buffer starts full of 'x', so a result without its terminator or with a wrong count fails
// the length check. A refused read gives "<refused>", which keeps it apart from an empty text.
std::string ReadString(VarnStore store, const char* field, int size = 256) {
  std::vector<char> buffer(static_cast<size_t>(size), 'x');
  int n = varnGetString(store, field, buffer.data(), size);
  if (n < 0) return "<refused>";
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(n)) << field;
  return buffer.data();
}

std::string ReadCell(VarnStore store, const char* field, int row, int column, int size = 64) {
  std::vector<char> buffer(static_cast<size_t>(size), 'x');
  int n = varnTableGetCell(store, field, row, column, buffer.data(), size);
  if (n < 0) return "<none>";
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(n));
  return buffer.data();
}

// A store of its own for each test, so that tests do not see each other's fields.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name follows the running test, for example "test:AttachedTableIsACopy". Tests that need
    // further stores add a suffix to it.
    name_ = std::string("test:") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    store_ = varnOpen(name_.c_str());
    // A fatal failure in SetUp keeps gtest from running the test body, so no body works with
    // handle 0.
    ASSERT_NE(store_, 0u);
  }
  // The close must succeed, so a test may not close store_ itself: the second close would return 0
  // and fail here.
  void TearDown() override { EXPECT_EQ(varnClose(store_), 1); }

  // A table of one column "Port1" with the given rows; the caller destroys it.
  static VarnTable PortTable(const std::vector<std::string>& rows) {
    VarnTable t = varnTableCreate(1, 0);
    EXPECT_NE(t, 0u);
    // The length 6 is the five letters of "Port1" and the terminator. Rows are passed the same
    // way, with size() + 1.
    EXPECT_EQ(varnTableSetRow(t, VARN_ROW_COLUMN_NAME, "Port1", 6), 0);
    for (const std::string& r : rows) varnTableSetRow(t, VARN_ROW_APPEND, r.c_str(), static_cast<int>(r.size() + 1));
    return t;
  }

  std::string name_;
  VarnStore store_ = 0;
};

// ---- Fields ----

struct FieldCase {
  // This text also becomes part of the store name for the case, so it must differ from case to
  // case.
  const char* what;
  std::function<void(VarnStore)> write;  // writes field "f"
  int32_t number;                        // varnGetNumeric(store, "f")
  const char* text;                      // varnGetString(store, "f")
  // The kind separates results that look alike: an unset field, an empty string and a table all
  // read as 0 and "".
  int kind;
};

TEST_F(Store, FieldsReadBackAsNumberAndText) {
  // Text is read as a number from its start: blanks and a sign are accepted and reading ends at
  // the first other character, so "  -12 apples" gives -12 and "Com3" gives 0. "4294967295" is
  // 2^32 - 1 and comes out as -1, while "99999999999999999999" stops at INT32_MAX. The stored text
  // itself is unchanged by this.
  const FieldCase cases[] = {
      {"never set", [](VarnStore) {}, 0, "", VARN_KIND_NONE},
      {"negative number", [](VarnStore s) { varnSetNumeric(s, "f", -5); }, -5, "-5", VARN_KIND_NUMBER},
      {"zero", [](VarnStore s) { varnSetNumeric(s, "f", 0); }, 0, "0", VARN_KIND_NUMBER},
      {"lowest number", [](VarnStore s) { varnSetNumeric(s, "f", INT32_MIN); }, INT32_MIN, "-2147483648",
       VARN_KIND_NUMBER},
      {"highest number", [](VarnStore s) { varnSetNumeric(s, "f", INT32_MAX); }, INT32_MAX, "2147483647",
       VARN_KIND_NUMBER},
      {"colour of the Eject button", [](VarnStore s) { varnSetNumeric(s, "f", 0xC08000); }, 0xC08000, "12615680",
       VARN_KIND_NUMBER},
      {"status text", [](VarnStore s) { varnSetString(s, "f", "W5"); }, 0, "W5", VARN_KIND_STRING},
      {"empty string", [](VarnStore s) { varnSetString(s, "f", ""); }, 0, "", VARN_KIND_STRING},
      {"decimal text", [](VarnStore s) { varnSetString(s, "f", "255"); }, 255, "255", VARN_KIND_STRING},
      {"number then words", [](VarnStore s) { varnSetString(s, "f", "  -12 apples"); }, -12, "  -12 apples",
       VARN_KIND_STRING},
      {"plus sign", [](VarnStore s) { varnSetString(s, "f", "+7"); }, 7, "+7", VARN_KIND_STRING},
      {"unsigned 32-bit text", [](VarnStore s) { varnSetString(s, "f", "4294967295"); }, -1, "4294967295",
       VARN_KIND_STRING},
      {"too large", [](VarnStore s) { varnSetString(s, "f", "99999999999999999999"); }, INT32_MAX,
       "99999999999999999999", VARN_KIND_STRING},
      {"too small", [](VarnStore s) { varnSetString(s, "f", "-99999999999"); }, INT32_MIN, "-99999999999",
       VARN_KIND_STRING},
      {"port name", [](VarnStore s) { varnSetString(s, "f", "Com3"); }, 0, "Com3", VARN_KIND_STRING},
      {"item without terminator", [](VarnStore s) { varnSetItem(s, "f", "abcdef", 3); }, 0, "abc",
       VARN_KIND_STRING},
      {"item with terminator", [](VarnStore s) { varnSetItem(s, "f", "abc", 4); }, 0, "abc", VARN_KIND_STRING},
      {"item ends at a zero byte", [](VarnStore s) { varnSetItem(s, "f", "ab\0cd", 5); }, 0, "ab",
       VARN_KIND_STRING},
      {"cleared number",
       [](VarnStore s) {
         varnSetNumeric(s, "f", 255);
         // Null data with length 0 removes the field, so its kind goes back to none. Setting ""
         // would leave a string field instead.
         varnSetItem(s, "f", nullptr, 0);
       },
       0, "", VARN_KIND_NONE},
      {"cleared string",
       [](VarnStore s) {
         varnSetString(s, "f", "closed.bmp");
         varnSetItem(s, "f", nullptr, 0);
       },
       0, "", VARN_KIND_NONE},
      {"string replaces number",
       [](VarnStore s) {
         varnSetNumeric(s, "f", 64);
         varnSetString(s, "f", "open.bmp");
       },
       0, "open.bmp", VARN_KIND_STRING},
      {"number replaces string",
       [](VarnStore s) {
         varnSetString(s, "f", "open.bmp");
         varnSetNumeric(s, "f", 64);
       },
       64, "64", VARN_KIND_NUMBER},
      {"table reads as nothing",
       [](VarnStore s) {
         VarnTable t = PortTable({"Com3"});
         varnSetTable(s, "f", t);
         // The caller's table is destroyed before the field is read, so the kind seen later comes
         // from the field's own copy.
         varnTableDestroy(t);
       },
       0, "", VARN_KIND_TABLE},
      {"number replaces table",
       [](VarnStore s) {
         VarnTable t = PortTable({"Com3"});
         varnSetTable(s, "f", t);
         varnTableDestroy(t);
         // A plain write takes the place of the table; the field need not be cleared first.
         varnSetNumeric(s, "f", 9);
       },
       9, "9", VARN_KIND_NUMBER},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A store for each case keeps the field "f" of one case from showing up in the next, above all
    // in "never set".
    VarnStore s = varnOpen((name_ + ":" + c.what).c_str());
    c.write(s);
    EXPECT_EQ(varnGetNumeric(s, "f"), c.number);
    EXPECT_EQ(ReadString(s, "f"), c.text);
    // Checked after both reads, so this also shows that reading a string as a number, or a number
    // as text, does not convert the stored field.
    EXPECT_EQ(varnFieldKind(s, "f"), c.kind);
    EXPECT_EQ(varnClose(s), 1);
  }
}

TEST_F(Store, FieldNamesAreCaseSensitiveAndSeparate) {
  varnSetNumeric(store_, "hCom1", 0x1234);
  varnSetString(store_, "sw-top", "sw-top_on.bmp");
  varnSetString(store_, "sw-bottom", "sw-bot_on.bmp");
  EXPECT_EQ(varnGetNumeric(store_, "hCom1"), 0x1234);
  EXPECT_EQ(varnGetNumeric(store_, "HCOM1"), 0);
  EXPECT_EQ(varnGetNumeric(store_, "hcom1"), 0);
  // A leading part of a set name must not match either.
  EXPECT_EQ(varnGetNumeric(store_, "hCom"), 0);
  EXPECT_EQ(ReadString(store_, "sw-top"), "sw-top_on.bmp");
  EXPECT_EQ(ReadString(store_, "sw-bottom"), "sw-bot_on.bmp");
  EXPECT_EQ(ReadString(store_, "Sw-top"), "");
  // Clearing one field leaves the others.
  EXPECT_EQ(varnSetItem(store_, "sw-top", nullptr, 0), 1);
  EXPECT_EQ(ReadString(store_, "sw-top"), "");
  EXPECT_EQ(ReadString(store_, "sw-bottom"), "sw-bot_on.bmp");
  EXPECT_EQ(varnGetNumeric(store_, "hCom1"), 0x1234);
  // Clearing a field never set is allowed and leaves it unset.
  EXPECT_EQ(varnSetItem(store_, "never", nullptr, 0), 1);
  EXPECT_EQ(varnFieldKind(store_, "never"), VARN_KIND_NONE);
}

TEST_F(Store, StringIsCutToTheBufferAndAlwaysTerminated) {
  varnSetString(store_, "Disk", "closed.bmp");  // 10 characters
  // The stored value is a number, so the text being cut is the one made from it at reading. Into 3
  // bytes it gives "-1" and the terminator.
  varnSetNumeric(store_, "Eject", -12615680);    // 9 characters as text
  struct Case {
    const char* field;
    // The size counts the terminator, so at most size - 1 characters fit.
    int size;
    // The result is the number of characters copied, not the full length: "closed.bmp" into 7
    // bytes gives 6. A caller cannot tell from it alone whether the text was cut.
    int copied;
    const char* text;
  } cases[] = {
      {"Disk", 1, 0, ""},         {"Disk", 2, 1, "c"},          {"Disk", 7, 6, "closed"},
      {"Disk", 10, 9, "closed.bm"}, {"Disk", 11, 10, "closed.bmp"}, {"Disk", 64, 10, "closed.bmp"},
      {"Eject", 1, 0, ""},        {"Eject", 3, 2, "-1"},        {"Eject", 10, 9, "-12615680"},
      {"unset", 1, 0, ""},        {"unset", 16, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " into " + std::to_string(c.size));
    // One byte past the stated size shows that nothing beyond it is written.
    std::vector<char> buffer(static_cast<size_t>(c.size) + 1, 'x');
    EXPECT_EQ(varnGetString(store_, c.field, buffer.data(), c.size), c.copied);
    EXPECT_STREQ(buffer.data(), c.text);
    // The guard byte must still be 'x', also when the text fills the stated size completely.
    EXPECT_EQ(buffer[static_cast<size_t>(c.size)], 'x');
  }
}

TEST_F(Store, LongAndBinaryValuesKeepEveryByte) {
  std::string longText(100000, 'k');
  // A running alphabet instead of one repeated letter makes a lost, doubled or shifted block
  // visible in the comparison.
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(varnSetString(store_, "BPDFile", longText.c_str()), 1);
  // The buffer needs one byte more than the 100000 characters, for the terminator.
  EXPECT_EQ(ReadString(store_, "BPDFile", 100001), longText);
  const unsigned char high[] = {0xE9, 0xFF, 0x80, 0x01};  // bytes of a code page text, not UTF-8
  // The four bytes hold no zero, so the length alone ends the value, and the store must neither
  // translate nor drop bytes above 0x7F.
  EXPECT_EQ(varnSetItem(store_, "Language", high, 4), 1);
  char buffer[8];
  ASSERT_EQ(varnGetString(store_, "Language", buffer, 8), 4);
  // memcmp looks at raw bytes, so it does not matter whether char is signed.
  EXPECT_EQ(std::memcmp(buffer, high, 4), 0);
}

TEST_F(Store, NamesAndValuesAreCopiedAtTheCall) {
  char name[16] = "BPDFile";
  char value[32] = "C:\\Disks\\lace.bpd";
  varnSetString(store_, name, value);
  // The last byte stays zero, so value is still a terminated string after the overwriting.
  std::memset(value, 'y', sizeof value - 1);
  // The name buffer is reused too. Had the store kept the pointer, the field would now answer to
  // "Other" and no longer to "BPDFile".
  std::strcpy(name, "Other");
  EXPECT_EQ(ReadString(store_, "BPDFile"), "C:\\Disks\\lace.bpd");
  EXPECT_EQ(ReadString(store_, "Other"), "");
  char item[4] = {'C', 'o', 'm', '3'};
  varnSetItem(store_, "Port1", item, 4);
  // The same check for varnSetItem, with data that has no terminator.
  item[3] = '9';
  EXPECT_EQ(ReadString(store_, "Port1"), "Com3");
}

// ---- Store lifetime ----

TEST(StoreLifetime, OpeningsShareOneStoreUntilTheLastCloses) {
  // varnOpenShared joins an existing store and does not create one, so it returns 0 here.
  EXPECT_EQ(varnOpenShared("lifetime:BitmapInfo"), 0u);  // nobody opened it yet
  VarnStore first = varnOpen("lifetime:BitmapInfo");
  ASSERT_NE(first, 0u);
  VarnStore shared = varnOpenShared("lifetime:BitmapInfo");
  VarnStore again = varnOpen("lifetime:BitmapInfo");
  ASSERT_NE(shared, 0u);
  ASSERT_NE(again, 0u);
  // Each opening gets a handle of its own although all three reach the same store. That is what
  // lets one be closed and refused while the others go on working.
  EXPECT_NE(shared, first);
  EXPECT_NE(again, first);
  EXPECT_NE(again, shared);

  EXPECT_EQ(varnSetString(first, "Disk", "open.bmp"), 1);
  // Written through one handle and read through another, in both directions, to show that the
  // fields belong to the store and not to the handle.
  EXPECT_EQ(ReadString(shared, "Disk"), "open.bmp");
  EXPECT_EQ(varnSetNumeric(shared, "Idle", 1), 1);
  EXPECT_EQ(varnGetNumeric(again, "Idle"), 1);

  // A closed handle is refused while the store lives on through the others.
  EXPECT_EQ(varnClose(first), 1);
  // The second close must be refused without using up another opening. If it lowered the count
  // again, the store could vanish under the two handles still open.
  EXPECT_EQ(varnClose(first), 0);
  EXPECT_EQ(varnSetNumeric(first, "Idle", 5), 0);
  EXPECT_EQ(ReadString(first, "Disk"), "<refused>");
  // Still 1, so the refused write of 5 through the closed handle did not reach the shared field.
  EXPECT_EQ(varnGetNumeric(shared, "Idle"), 1);
  EXPECT_EQ(ReadString(again, "Disk"), "open.bmp");
  EXPECT_EQ(varnClose(shared), 1);
  // This is the last handle, and closing it ends the store together with its fields.
  EXPECT_EQ(varnClose(again), 1);

  // With its last handle the store went away: it can no longer be shared, and a new one is empty.
  EXPECT_EQ(varnOpenShared("lifetime:BitmapInfo"), 0u);
  VarnStore fresh = varnOpen("lifetime:BitmapInfo");
  ASSERT_NE(fresh, 0u);
  // The new handle differs from the three old ones, so code that kept a closed handle cannot reach
  // the new store through it.
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, shared);
  EXPECT_NE(fresh, again);
  EXPECT_EQ(ReadString(fresh, "Disk"), "");
  EXPECT_EQ(varnGetNumeric(fresh, "Idle"), 0);
  EXPECT_EQ(varnClose(fresh), 1);
}

TEST(StoreLifetime, StoreNamesAreCaseSensitive) {
  VarnStore perm = varnOpen("appmain:Perm");
  VarnStore other = varnOpen("AppMain:Perm");
  ASSERT_NE(perm, 0u);
  ASSERT_NE(other, 0u);
  varnSetNumeric(perm, "Idle", 1);
  // The two names differ in case alone, yet the write to one store does not show in the other.
  EXPECT_EQ(varnGetNumeric(other, "Idle"), 0);
  // Both stores are open at this point, so the 0 means that neither spelling was matched.
  EXPECT_EQ(varnOpenShared("APPMAIN:PERM"), 0u);
  EXPECT_EQ(varnClose(perm), 1);
  EXPECT_EQ(varnClose(other), 1);
}

TEST(StoreLifetime, BadNamesAndHandlesAreRefused) {
  EXPECT_EQ(varnOpen(nullptr), 0u);
  EXPECT_EQ(varnOpen(""), 0u);
  EXPECT_EQ(varnOpenShared(nullptr), 0u);
  EXPECT_EQ(varnOpenShared(""), 0u);
  EXPECT_EQ(varnClose(0), 0);
  EXPECT_EQ(varnClose(1), 0);
  EXPECT_EQ(varnClose(static_cast<VarnStore>(-1)), 0);
  VarnTable t = varnTableCreate(1, 0);
  EXPECT_EQ(varnClose(t), 0);  // a table is not a store
  // The answer is 0 rows and not -1, so the refused close left the table alive.
  EXPECT_EQ(varnTableRowCount(t), 0);
  VarnStore s = varnOpen("lifetime:refused");
  EXPECT_EQ(varnTableDestroy(s), 0);  // nor a store a table
  // A number read gives 0 for an unset field and for a refused handle alike. The proof that the
  // store survived is the successful close at the end.
  EXPECT_EQ(varnGetNumeric(s, "x"), 0);
  EXPECT_EQ(varnTableDestroy(t), 1);
  EXPECT_EQ(varnClose(s), 1);
}

// ---- Refused calls ----

struct RefusedCase {
  const char* what;
  // Each case compares with the refusal value of its own call. Writes, watch, unwatch, sequence
  // and wait give 0, and so does a number read; text, cell, find and row count calls give -1; the
  // kind call gives VARN_KIND_NONE.
  std::function<bool(VarnStore s, VarnStore closed, VarnTable table)> call;  // true when refused
};

TEST_F(Store, BadCallsAreRefusedAndChangeNothing) {
  // This handle was valid once, unlike the unknown one below, so the cases cover both a stale
  // handle and a number that these tests did not receive from varnOpen.
  VarnStore closed = varnOpen((name_ + ":closed").c_str());
  varnClose(closed);
  VarnTable table = PortTable({"Com3"});
  // Destroyed before the cases run, so attaching it tests a stale table handle.
  VarnTable destroyed = PortTable({"Com4"});
  varnTableDestroy(destroyed);
  const VarnStore unknown = 0x7654321;
  // The cases that read into it capture it by reference, and the loop refills it before every
  // call.
  char buffer[8];

  // In each case one argument is bad and the others would do, so the refusal can be put down to
  // that argument. The null and negative arguments are tried on the open store for this reason.
  const RefusedCase cases[] = {
      {"set number, store 0", [](VarnStore, VarnStore, VarnTable) { return varnSetNumeric(0, "Idle", 7) == 0; }},
      {"set number, unknown store",
       [&](VarnStore, VarnStore, VarnTable) { return varnSetNumeric(unknown, "Idle", 7) == 0; }},
      {"set number, closed store",
       [](VarnStore, VarnStore c, VarnTable) { return varnSetNumeric(c, "Idle", 7) == 0; }},
      {"set number, table as store",
       [](VarnStore, VarnStore, VarnTable t) { return varnSetNumeric(t, "Idle", 7) == 0; }},
      {"set number, null name", [](VarnStore s, VarnStore, VarnTable) { return varnSetNumeric(s, nullptr, 7) == 0; }},
      {"set string, null name",
       [](VarnStore s, VarnStore, VarnTable) { return varnSetString(s, nullptr, "W5") == 0; }},
      {"set string, null text",
       [](VarnStore s, VarnStore, VarnTable) { return varnSetString(s, "_Status", nullptr) == 0; }},
      {"set string, closed store",
       [](VarnStore, VarnStore c, VarnTable) { return varnSetString(c, "_Status", "W5") == 0; }},
      {"set item, negative length",
       [](VarnStore s, VarnStore, VarnTable) { return varnSetItem(s, "_Status", "W5", -1) == 0; }},
      {"set item, null data with a length",
       [](VarnStore s, VarnStore, VarnTable) { return varnSetItem(s, "_Status", nullptr, 3) == 0; }},
      {"clear, null name", [](VarnStore s, VarnStore, VarnTable) { return varnSetItem(s, nullptr, nullptr, 0) == 0; }},
      {"clear, unknown store",
       [&](VarnStore, VarnStore, VarnTable) { return varnSetItem(unknown, "_Status", nullptr, 0) == 0; }},
      {"attach, table 0", [](VarnStore s, VarnStore, VarnTable) { return varnSetTable(s, "Ports", 0) == 0; }},
      {"attach, destroyed table",
       [&](VarnStore s, VarnStore, VarnTable) { return varnSetTable(s, "Ports", destroyed) == 0; }},
      {"attach, store as table", [](VarnStore s, VarnStore, VarnTable) { return varnSetTable(s, "Ports", s) == 0; }},
      {"attach, null name", [](VarnStore s, VarnStore, VarnTable t) { return varnSetTable(s, nullptr, t) == 0; }},
      {"attach, closed store", [](VarnStore, VarnStore c, VarnTable t) { return varnSetTable(c, "Ports", t) == 0; }},
      {"read number, null name", [](VarnStore s, VarnStore, VarnTable) { return varnGetNumeric(s, nullptr) == 0; }},
      {"read number, closed store",
       [](VarnStore, VarnStore c, VarnTable) { return varnGetNumeric(c, "Eject") == 0; }},
      {"read string, null buffer",
       [](VarnStore s, VarnStore, VarnTable) { return varnGetString(s, "Disk", nullptr, 8) == -1; }},
      {"read string, size 0",
       [&](VarnStore s, VarnStore, VarnTable) { return varnGetString(s, "Disk", buffer, 0) == -1; }},
      {"read string, negative size",
       [&](VarnStore s, VarnStore, VarnTable) { return varnGetString(s, "Disk", buffer, -8) == -1; }},
      {"read string, null name",
       [&](VarnStore s, VarnStore, VarnTable) { return varnGetString(s, nullptr, buffer, 8) == -1; }},
      {"read string, unknown store",
       [&](VarnStore, VarnStore, VarnTable) { return varnGetString(unknown, "Disk", buffer, 8) == -1; }},
      {"find, null text",
       [](VarnStore s, VarnStore, VarnTable) { return varnTableFindField(s, "Ports", nullptr, 4, 0, 0) == -1; }},
      {"find, negative length",
       [](VarnStore s, VarnStore, VarnTable) { return varnTableFindField(s, "Ports", "Com3", -1, 0, 0) == -1; }},
      {"find, null name",
       [](VarnStore s, VarnStore, VarnTable) { return varnTableFindField(s, nullptr, "Com3", 4, 0, 0) == -1; }},
      {"find, closed store",
       [](VarnStore, VarnStore c, VarnTable) { return varnTableFindField(c, "Ports", "Com3", 4, 0, 0) == -1; }},
      {"cell, null buffer",
       [](VarnStore s, VarnStore, VarnTable) { return varnTableGetCell(s, "Ports", 0, 0, nullptr, 8) == -1; }},
      {"cell, size 0",
       [&](VarnStore s, VarnStore, VarnTable) { return varnTableGetCell(s, "Ports", 0, 0, buffer, 0) == -1; }},
      {"row count, null name", [](VarnStore s, VarnStore, VarnTable) { return varnFieldRowCount(s, nullptr) == -1; }},
      {"row count, unknown store",
       [&](VarnStore, VarnStore, VarnTable) { return varnFieldRowCount(unknown, "Ports") == -1; }},
      {"kind, closed store",
       [](VarnStore, VarnStore c, VarnTable) { return varnFieldKind(c, "Ports") == VARN_KIND_NONE; }},
      {"watch, null watcher", [](VarnStore s, VarnStore, VarnTable) { return varnWatch(s, nullptr, nullptr) == 0; }},
      {"watch, closed store",
       [](VarnStore, VarnStore c, VarnTable) {
         // The watcher here is a real function, so the closed store is the reason for the refusal
         // and not a null pointer.
         return varnWatch(c, [](VarnStore, const char*, void*) {}, nullptr) == 0;
       }},
      {"unwatch, unknown id", [](VarnStore s, VarnStore, VarnTable) { return varnUnwatch(s, 12345) == 0; }},
      {"unwatch, id 0", [](VarnStore s, VarnStore, VarnTable) { return varnUnwatch(s, 0) == 0; }},
      {"sequence, closed store", [](VarnStore, VarnStore c, VarnTable) { return varnChangeSequence(c) == 0; }},
      {"wait, unknown store",
       [&](VarnStore, VarnStore, VarnTable) { return varnWaitChange(unknown, 0, VARN_WAIT_FOREVER) == 0; }},
  };

  // The state every refused call must leave as it was.
  varnSetString(store_, "Disk", "closed.bmp");
  varnSetString(store_, "_Status", "R5");
  varnSetNumeric(store_, "Idle", 1);
  VarnTable ports = PortTable({"Com3", "Com7"});
  varnSetTable(store_, "Ports", ports);
  // The field keeps its copy, so the row count of 2 checked in the loop does not depend on this
  // handle.
  varnTableDestroy(ports);
  // Taken after the writes that set up the state. A later change of the number would mean that a
  // refused call was counted as a write.
  const uint32_t sequence = varnChangeSequence(store_);

  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(c.call(store_, closed, table));
    // All eight bytes are compared, so a refused read may not even store a terminator.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));  // buffer untouched
    EXPECT_EQ(varnChangeSequence(store_), sequence);
    EXPECT_EQ(ReadString(store_, "Disk"), "closed.bmp");
    EXPECT_EQ(ReadString(store_, "_Status"), "R5");
    EXPECT_EQ(varnGetNumeric(store_, "Idle"), 1);
    EXPECT_EQ(varnFieldRowCount(store_, "Ports"), 2);
    // One row shows that the table was neither changed nor destroyed; a destroyed one would give
    // -1.
    EXPECT_EQ(varnTableRowCount(table), 1);
  }
  varnTableDestroy(table);
}

// ---- Tables ----

TEST(Table, RowCodesAndResults) {
  VarnTable t = varnTableCreate(1, 0);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(varnTableRowCount(t), 0);
  struct Step {
    // Zero and above name an existing row to replace; the two named codes set the column name or
    // append a row.
    int row;
    const char* data;
    int length;
    // A successful append or replacement returns the index of its row, so the first append gives
    // 0, as does naming the column. Only -1 means refusal; 0 must not be taken for it.
    int result;
    // Naming the column adds no row, and neither does a replacement or a refused call.
    int rowsAfter;
  } steps[] = {
      {VARN_ROW_COLUMN_NAME, "Port1", 6, 0, 0},
      {VARN_ROW_APPEND, "Com3", 5, 0, 1},
      {VARN_ROW_APPEND, "Com12", 6, 1, 2},
      {VARN_ROW_APPEND, "Com4", 5, 2, 3},
      {1, "Com9", 5, 1, 3},       // replaces row 1
      {3, "Com5", 5, -1, 3},      // no row 3 yet
      {-1, "Com5", 5, -1, 3},     // codes other than -4 and -5 are refused
      {-2, "Com5", 5, -1, 3},
      {-3, "Com5", 5, -1, 3},
      {-6, "Com5", 5, -1, 3},
      {INT_MIN, "Com5", 5, -1, 3},
      {INT_MAX, "Com5", 5, -1, 3},
      {VARN_ROW_APPEND, nullptr, 5, -1, 3},
      {VARN_ROW_APPEND, "Com5", -1, -1, 3},
      {VARN_ROW_COLUMN_NAME, nullptr, 0, -1, 3},
      {0, nullptr, 0, -1, 3},
  };
  // The steps run on one table and build on each other: row 1 can be replaced because the second
  // append made it, and 3 is refused because three rows end at index 2.
  for (const Step& s : steps) {
    // A null pointer may not be added to a std::string, so the label puts a word in its place.
    SCOPED_TRACE(std::to_string(s.row) + " " + (s.data ? s.data : "null"));
    EXPECT_EQ(varnTableSetRow(t, s.row, s.data, s.length), s.result);
    EXPECT_EQ(varnTableRowCount(t), s.rowsAfter);
  }
  VarnStore store = varnOpen("table:codes");
  // Cells are read through a store field, so the finished table is attached to look at its
  // contents.
  ASSERT_EQ(varnSetTable(store, "Ports", t), 1);
  EXPECT_EQ(ReadCell(store, "Ports", VARN_ROW_COLUMN_NAME, 0), "Port1");
  EXPECT_EQ(ReadCell(store, "Ports", 0, 0), "Com3");
  // "Com12" was appended as row 1 and then replaced in place; "Com4" after it kept index 2.
  EXPECT_EQ(ReadCell(store, "Ports", 1, 0), "Com9");
  EXPECT_EQ(ReadCell(store, "Ports", 2, 0), "Com4");
  EXPECT_EQ(varnTableDestroy(t), 1);
  EXPECT_EQ(varnTableDestroy(t), 0);
  // A destroyed table answers -1, which keeps it apart from a live table without rows, which
  // answers 0.
  EXPECT_EQ(varnTableRowCount(t), -1);
  EXPECT_EQ(varnTableSetRow(t, VARN_ROW_APPEND, "Com3", 5), -1);
  EXPECT_EQ(varnClose(store), 1);
}

TEST(Table, CreateNeedsAColumn) {
  EXPECT_EQ(varnTableCreate(0, 0), 0u);
  EXPECT_EQ(varnTableCreate(-1, 0), 0u);
  EXPECT_EQ(varnTableCreate(INT_MIN, 0), 0u);
  VarnTable wide = varnTableCreate(INT_MAX, 0);  // costs nothing until rows are added
  ASSERT_NE(wide, 0u);
  // A second table is made while the first is alive, so two live tables must have different
  // handles.
  VarnTable other = varnTableCreate(1, 0);
  EXPECT_NE(other, wide);
  EXPECT_EQ(varnTableDestroy(wide), 1);
  EXPECT_EQ(varnTableDestroy(other), 1);
  EXPECT_EQ(varnTableDestroy(0), 0);
  EXPECT_EQ(varnTableRowCount(0), -1);
}

TEST(Table, CellTextIsTakenUpToTheTerminatorOrLength) {
  struct Case {
    const char* data;
    // The length is an upper limit; a zero byte before it ends the text sooner.
    int length;
    const char* cell;
  } cases[] = {
      {"Com3", 5, "Com3"},     // terminator counted
      {"Com3", 4, "Com3"},     // no terminator within length
      {"Com31", 4, "Com3"},    // longer data cut at length
      {"Com3\0x", 6, "Com3"},  // ends at the first zero byte
      {"", 1, ""},
      {"Com3", 0, ""},
  };
  // One store serves all the cases, since attaching a table to "Ports" replaces the one from the
  // case before.
  VarnStore store = varnOpen("table:text");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data) + "/" + std::to_string(c.length));
    VarnTable t = varnTableCreate(1, 0);
    // The same data goes in as column name and as row, because both must follow the same rule for
    // the end of the text.
    EXPECT_EQ(varnTableSetRow(t, VARN_ROW_COLUMN_NAME, c.data, c.length), 0);
    // The table is new in each case, so the appended row is always row 0.
    EXPECT_EQ(varnTableSetRow(t, VARN_ROW_APPEND, c.data, c.length), 0);
    ASSERT_EQ(varnSetTable(store, "Ports", t), 1);
    EXPECT_EQ(ReadCell(store, "Ports", VARN_ROW_COLUMN_NAME, 0), c.cell);
    EXPECT_EQ(ReadCell(store, "Ports", 0, 0), c.cell);
    varnTableDestroy(t);
  }
  varnClose(store);
}

TEST_F(Store, AttachedTableIsACopy) {
  VarnTable t = PortTable({"Com3", "Com4"});
  ASSERT_EQ(varnSetTable(store_, "Ports", t), 1);
  // Changes to the caller's table after attaching do not reach the field.
  varnTableSetRow(t, VARN_ROW_APPEND, "Com5", 5);
  // Row 0 is replaced as well, so the copy is tested against a changed row and not just against an
  // added one.
  varnTableSetRow(t, 0, "Com8", 5);
  EXPECT_EQ(varnFieldRowCount(store_, "Ports"), 2);
  EXPECT_EQ(ReadCell(store_, "Ports", 0, 0), "Com3");
  // The search must not see the later row either, so reading and finding use the same copy.
  EXPECT_EQ(varnTableFindField(store_, "Ports", "Com5", 4, 0, 0), -1);
  // Destroying it leaves the field's copy.
  EXPECT_EQ(varnTableDestroy(t), 1);
  EXPECT_EQ(varnFieldRowCount(store_, "Ports"), 2);
  EXPECT_EQ(ReadCell(store_, "Ports", 1, 0), "Com4");
  // The same table attached twice gives two independent copies.
  VarnTable u = PortTable({"Com1"});
  varnSetTable(store_, "A", u);
  // The table grows between the two attachments. A holds one row and B two, which could not be if
  // both fields referred to the caller's table.
  varnTableSetRow(u, VARN_ROW_APPEND, "Com2", 5);
  varnSetTable(store_, "B", u);
  varnTableDestroy(u);
  EXPECT_EQ(varnFieldRowCount(store_, "A"), 1);
  EXPECT_EQ(varnFieldRowCount(store_, "B"), 2);
  // An empty table is a table of no rows; clearing removes it.
  VarnTable empty = varnTableCreate(1, 0);
  // Attaching the empty table replaces the two-row one. The old rows must not show through.
  EXPECT_EQ(varnSetTable(store_, "Ports", empty), 1);
  varnTableDestroy(empty);
  EXPECT_EQ(varnFieldKind(store_, "Ports"), VARN_KIND_TABLE);
  EXPECT_EQ(varnFieldRowCount(store_, "Ports"), 0);
  EXPECT_EQ(varnSetItem(store_, "A", nullptr, 0), 1);
  // A cleared field counts 0 rows, just like a field with an empty table; only the kind tells the
  // two apart.
  EXPECT_EQ(varnFieldRowCount(store_, "A"), 0);
  EXPECT_EQ(varnTableFindField(store_, "A", "Com1", 4, 0, 0), -1);
}

TEST_F(Store, FindFieldMatchesTheFirstColumnExactly) {
  // The rows are numbered from 0: "Com3", "Com12", "Com1", "Com12", "COM7" and the empty one as 5.
  // "Com12" stands before "Com1" so that a prefix match would stop at row 1 instead of 2.
  VarnTable t = PortTable({"Com3", "Com12", "Com1", "Com12", "COM7", ""});
  varnSetTable(store_, "Ports", t);
  varnTableDestroy(t);
  varnSetString(store_, "Port1", "Com3");
  struct Case {
    const char* field;
    const char* text;
    // The length decides what is searched for: "Com12" with length 4 means "Com1" and finds row 2,
    // with length 5 it finds row 1.
    int length;
    int row;
  } cases[] = {
      {"Ports", "Com3", 4, 0},
      {"Ports", "Com12", 5, 1},    // the first of two equal rows
      {"Ports", "Com1", 4, 2},     // not the prefix of row 1
      {"Ports", "Com12", 4, 2},    // the text ends at its length
      {"Ports", "Com3", 5, 0},     // a terminator counted in the length ends the text
      {"Ports", "Com", 3, -1},     // no prefix match
      {"Ports", "Com31", 5, -1},   // no longer match
      {"Ports", "com3", 4, -1},    // case counts
      {"Ports", "COM7", 4, 4},
      {"Ports", "Com7", 4, -1},
      {"Ports", "", 0, 5},         // the empty row
      {"Ports", "Port1", 5, -1},   // the column name is not a row
      {"Port1", "Com3", 4, -1},    // a string field holds no table
      {"nothing", "Com3", 4, -1},  // nor does an unset field
      {"ports", "Com3", 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ":" + std::string(c.text, static_cast<size_t>(c.length)));
    EXPECT_EQ(varnTableFindField(store_, c.field, c.text, c.length, 0, 0), c.row);
  }
  // The text need not be terminated: only `length` bytes are looked at.
  const char unterminated[4] = {'C', 'o', 'm', '3'};
  // A search that relied on a terminator would read past the end of this array.
  EXPECT_EQ(varnTableFindField(store_, "Ports", unterminated, 4, 0, 0), 0);
}

TEST_F(Store, CellsOfAnAttachedTable) {
  // Two columns are created, but varnTableSetRow takes no column number: its text goes to column 0
  // and column 1 stays empty.
  VarnTable t = varnTableCreate(2, 0);
  varnTableSetRow(t, VARN_ROW_COLUMN_NAME, "Port1", 6);
  varnTableSetRow(t, VARN_ROW_APPEND, "Com3", 5);
  varnTableSetRow(t, VARN_ROW_APPEND, "Com12", 6);
  varnSetTable(store_, "Ports", t);
  varnTableDestroy(t);
  // A string field that holds the same text as a cell, to show that cell reads need a table and
  // not just matching contents.
  varnSetString(store_, "Port1", "Com3");
  struct Case {
    const char* field;
    // Both indexes start at 0, so with two rows and two columns the value 2 is already outside.
    int row, column, size;
    const char* cell;
  } cases[] = {
      {"Ports", VARN_ROW_COLUMN_NAME, 0, 64, "Port1"},
      {"Ports", 0, 0, 64, "Com3"},
      {"Ports", 1, 0, 64, "Com12"},
      {"Ports", 1, 0, 4, "Com"},          // cut like varnGetString
      {"Ports", 1, 1, 64, ""},            // the second column exists and is empty
      {"Ports", VARN_ROW_COLUMN_NAME, 1, 64, ""},
      {"Ports", 2, 0, 64, "<none>"},      // past the last row
      {"Ports", -1, 0, 64, "<none>"},
      {"Ports", VARN_ROW_APPEND, 0, 64, "<none>"},
      {"Ports", 0, 2, 64, "<none>"},      // past the last column
      {"Ports", 0, -1, 64, "<none>"},
      {"Port1", 0, 0, 64, "<none>"},      // not a table
      {"nothing", 0, 0, 64, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(ReadCell(store_, c.field, c.row, c.column, c.size), c.cell);
  }
  EXPECT_EQ(varnFieldRowCount(store_, "Ports"), 2);
  // A string field and an unset one both count as 0 rows. The -1 is kept for refused calls, such
  // as a null name or an unknown store.
  EXPECT_EQ(varnFieldRowCount(store_, "Port1"), 0);
  EXPECT_EQ(varnFieldRowCount(store_, "nothing"), 0);
}

// ---- Change sequence, on one thread ----

TEST_F(Store, EveryWriteMovesTheSequenceAndNoReadDoes) {
  uint32_t seq = varnChangeSequence(store_);
  // A new store does not start at 0, since 0 is the answer for a refused handle.
  EXPECT_NE(seq, 0u);
  VarnTable t = PortTable({"Com3"});
  char buffer[16];
  // Each entry returns the result of its call, so one loop can check numbers, strings, items,
  // clearing and tables alike. Clearing a field that was never set counts as a write too.
  const std::function<int()> writes[] = {
      [&] { return varnSetNumeric(store_, "Access", 255); },
      [&] { return varnSetNumeric(store_, "Access", 255); },  // an equal value is a write too
      [&] { return varnSetString(store_, "_Status", "W5"); },
      [&] { return varnSetItem(store_, "_Status", nullptr, 0); },
      [&] { return varnSetItem(store_, "never", nullptr, 0); },
      [&] { return varnSetItem(store_, "Port1", "Com3", 5); },
      [&] { return varnSetTable(store_, "Ports", t); },
  };
  for (const auto& write : writes) {
    // The write must succeed before its effect on the sequence means anything, so a failure stops
    // the test here.
    ASSERT_EQ(write(), 1);
    // Exactly one step for each write: a caller can take the difference of two sequences as the
    // number of writes between them.
    EXPECT_EQ(varnChangeSequence(store_), seq + 1);
    seq = varnChangeSequence(store_);
    // Reads leave it.
    varnGetNumeric(store_, "Access");
    varnGetString(store_, "_Status", buffer, sizeof buffer);
    // "Ports" is unset until the last write, so in the earlier turns these reads find nothing. A
    // read without a result must leave the sequence alone as well.
    varnTableFindField(store_, "Ports", "Com3", 4, 0, 0);
    varnTableGetCell(store_, "Ports", 0, 0, buffer, sizeof buffer);
    varnFieldRowCount(store_, "Ports");
    varnFieldKind(store_, "Ports");
    // The table gains a row in every turn, so the last write attaches it with seven rows.
    varnTableSetRow(t, VARN_ROW_APPEND, "Com4", 5);  // the caller's table is not the store
    EXPECT_EQ(varnChangeSequence(store_), seq);
  }
  varnTableDestroy(t);
  // Another store keeps its own sequence.
  VarnStore other = varnOpen((name_ + ":other").c_str());
  uint32_t otherSeq = varnChangeSequence(other);
  varnSetNumeric(store_, "Access", 64);
  // The write went to store_, so the sequence of the other store must stand still.
  EXPECT_EQ(varnChangeSequence(other), otherSeq);
  varnClose(other);
}

TEST_F(Store, WaitChangeReturnsAtOnceForAnOldSequenceAndAfterTheTimeoutOtherwise) {
  uint32_t seq = varnChangeSequence(store_);
  // The caller passes the sequence it last saw. An older one differs from the current, so the call
  // returns at once even without a time limit; if it did wait, this test would hang.
  EXPECT_EQ(varnWaitChange(store_, seq - 1, VARN_WAIT_FOREVER), seq);
  // With a timeout of 0 the call becomes a plain query that does not wait.
  EXPECT_EQ(varnWaitChange(store_, seq, 0), seq);
  // Getting back the same sequence is how a caller recognises that the time ran out without a
  // change.
  EXPECT_EQ(varnWaitChange(store_, seq, 20), seq);
  varnSetNumeric(store_, "Access", 255);
  // The write came before the wait and is still reported, because the comparison is with the
  // sequence passed in. A caller therefore misses no change made between its last look and the
  // wait.
  EXPECT_EQ(varnWaitChange(store_, seq, VARN_WAIT_FOREVER), seq + 1);
}

}  // namespace
