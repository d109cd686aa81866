// The description reader: what makes a description valid, and how each row is read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/dialog/quen_description.h"

namespace {

// The size goes along with the pointer, so NUL characters inside the text reach the reader instead
// of ending it early. `line` may stay null where a test only needs the result.
int Parse(const std::string& text, QuenDescription* d, int* line = nullptr) {
  return QuenParseDescription(text.data(), text.size(), d, line);
}

TEST(QuenDescription, RowsAreReadInOrderWithEveryColumn) {
  QuenDescription d;
  // The text mixes CRLF and LF endings, puts a comment before the format line and a blank line
  // after it, and leaves its last row without a line end. Only the four rows that begin with an id
  // may count as items.
  std::string text =
      "# the panel\r\n"
      "quendesc 1\r\n"
      "\n"
      "accelerators|IDR_MENU\n"
      "background|13556961\n"
      "1001|1|sw-top|=CB_On|=BitmapFld||bitmap sw-top_off.bmp\n"
      "1010|3|Port1|=CB_Port|||\n"
      "1020|1||=CB_Language||1022|set Language=Dutch;TavrinRes=TavrinNl\n"
      "57600|5|||||a|b|c";
  ASSERT_EQ(Parse(text, &d), 1);
  EXPECT_STREQ(d.accelerators, "IDR_MENU");
  EXPECT_EQ(d.background, 13556961);
  ASSERT_EQ(d.count, 4);
  EXPECT_EQ(d.items[0].id, 1001);
  EXPECT_EQ(d.items[0].kind, 1);
  EXPECT_STREQ(d.items[0].tag, "sw-top");
  EXPECT_STREQ(d.items[0].callback, "CB_On");
  EXPECT_STREQ(d.items[0].parent, "BitmapFld");
  EXPECT_EQ(d.items[0].endCode, 0);
  EXPECT_STREQ(d.items[0].parameter, "bitmap sw-top_off.bmp");
  EXPECT_STREQ(d.items[1].parameter, "");
  EXPECT_STREQ(d.items[1].parent, "");
  EXPECT_EQ(d.items[2].endCode, 1022);
  EXPECT_STREQ(d.items[2].tag, "");
  EXPECT_EQ(d.items[3].kind, 5);
  EXPECT_STREQ(d.items[3].parameter, "a|b|c") << "the parameter runs to the end of the line, bars included";
}

TEST(QuenDescription, ResourcePaddingAfterTheTextEndsIt) {
  QuenDescription d;
  // The explicit length is needed because a string built from the bare literal would stop at the
  // first NUL: 11 characters for the format line, 15 for the row and 3 of padding make 29.
  std::string text("quendesc 1\n5|2|Label|||||\n\0\0\0", 29);
  ASSERT_EQ(Parse(text, &d), 1);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.background, -1) << "without the line, the system's colour";
}

TEST(QuenDescription, BrokenDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    const char* why;
    std::string text;
    int line;
  };
  std::string longTag = "quendesc 1\n1|2|" + std::string(16, 't') + "||||\n";
  // The space after the last bar belongs to the parameter, so 127 letters make 128 characters, one
  // more than fits.
  std::string longParam = "quendesc 1\n1|2||||| " + std::string(127, 'p') + "\n";
  std::string tooMany = "quendesc 1\n";
  for (int i = 0; i <= QUEN_MAX_ITEMS; ++i) tooMany += std::to_string(100 + i) + "|2|||||\n";
  const Case cases[] = {
      {"empty", "", 0},
      {"no format line", "1|2|||||\n", 1},
      {"other format", "quendesc 2\n", 1},
      {"too few columns", "quendesc 1\n1|2|tag|\n", 2},
      {"kind 0", "quendesc 1\n1|0|||||\n", 2},
      {"kind 6", "quendesc 1\n1|6|||||\n", 2},
      {"id not a number", "quendesc 1\nx|1|||||\n", 2},
      {"id too large", "quendesc 1\n65536|1|||||\n", 2},
      {"negative id", "quendesc 1\n-1|1|||||\n", 2},
      {"callback without =", "quendesc 1\n1|1||CB_On|||\n", 2},
      {"bare =", "quendesc 1\n1|1||=|||\n", 2},
      {"end code junk", "quendesc 1\n1|1||||10x|\n", 2},
      {"tag of 16 characters", longTag, 2},
      {"parameter of 128 characters", longParam, 2},
      {"same id twice", "quendesc 1\n7|1|||||\n7|2|||||\n", 3},
      {"more rows than items", tooMany, QUEN_MAX_ITEMS + 2},
      {"background not a colour", "quendesc 1\nbackground|red\n", 2},
      {"background beyond 24 bits", "quendesc 1\nbackground|16777216\n", 2},
  };
  for (const Case& c : cases) {
    QuenDescription d;
    // Starting at -1 shows that the reader sets the line even for empty text, where 0 is expected.
    int line = -1;
    EXPECT_EQ(Parse(c.text, &d, &line), 0) << c.why;
    EXPECT_EQ(line, c.line) << c.why;
  }
}

TEST(QuenDescription, LongestFieldsThatFitAreKept) {
  QuenDescription d;
  // These are the same shapes as the refused ones, each one character shorter: a tag of 15, and a
  // space with 126 letters making 127.
  std::string text = "quendesc 1\n1|2|" + std::string(15, 't') + "|||| " + std::string(126, 'p') + "\n";
  ASSERT_EQ(Parse(text, &d), 1);
  EXPECT_EQ(std::strlen(d.items[0].tag), 15u);
  EXPECT_EQ(std::strlen(d.items[0].parameter), 127u);
}

// Joins each pair again with "=", so one string comparison covers both the field and its value.
void Collect(const char* field, const char* value, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(std::string(field) + "=" + value);
}

TEST(QuenDescription, SetActionsAssignEachPair) {
  struct Case {
    const char* parameter;
    std::vector<std::string> pairs;
  };
  // The first "=" splits a pair, so "A=x=y" gives A the value "x=y". Empty pieces, a piece without
  // a name and a piece without "=" are passed over, "Set" is not "set", and a name of 17 letters
  // is cut to 15.
  const Case cases[] = {
      {"set Language=Dutch;TavrinRes=TavrinNl", {"Language=Dutch", "TavrinRes=TavrinNl"}},
      {"set A=", {"A="}},
      {"set A=x=y;;B=2;", {"A=x=y", "B=2"}},
      {"set =x;C", {}},
      {"bitmap open.bmp", {}},
      {"Set A=1", {}},
      {"set ABCDEFGHIJKLMNOPQ=1", {"ABCDEFGHIJKLMNO=1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    int n = QuenParseSetAction(c.parameter, Collect, &got);
    EXPECT_EQ(got, c.pairs) << c.parameter;
    EXPECT_EQ(n, static_cast<int>(c.pairs.size())) << c.parameter;
  }
}

}  // namespace
