// The bitmap field's arithmetic: the picture layouts of each item kind, the picture word of the
// parameter text, what a value names, and the bounded name copy of a value query.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/BITMAP/bitmap_layout.h"

namespace {

// One row of the layout table. The numbers stand in the order of BitmapLayout's arguments, and
// expected lists the blit as how, target x, y, width, height, then source x, y, width, height. The
// text in what is printed when the row fails, so keep it distinct.
struct LayoutCase {
  const char* what;
  int kind, ownerDrawn;
  int clientWidth, clientHeight, bitmapWidth, bitmapHeight;
  BitmapBlit expected;
};

constexpr int N = BITMAP_BLIT_NONE, C = BITMAP_BLIT_COPY, S = BITMAP_BLIT_STRETCH;

// Centred rows follow from client minus picture, halved toward zero on each axis. A positive half
// is the target, raised to at least 2: 100 - 40 = 60 gives x 30. A negative one moves the source
// instead: 30 - 40 = -10 gives target 2, source 5 + 2 = 7 and width 30 - 4 = 26. Stretched rows
// subtract fixed margins: kind 4 takes 14 left and 2 right, so 100 becomes 84, and an owner-drawn
// kind 1 takes 25 and 3, so 54 becomes 26. A remainder of zero gives no blit.
const LayoutCase kLayouts[] = {
    // Centred kinds: never scaled.
    {"room to spare: unscaled in the middle", 2, 0, 100, 60, 40, 20, {C, 30, 20, 40, 20, 0, 0, 40, 20}},
    {"too small: the middle of the picture", 2, 0, 30, 16, 40, 20, {C, 2, 2, 26, 12, 7, 4, 26, 12}},
    {"just room for the margins: the whole picture", 2, 0, 44, 24, 40, 20, {C, 2, 2, 40, 20, 0, 0, 40, 20}},
    {"between: the copy is clipped to the picture", 2, 0, 60, 40, 40, 20, {C, 10, 10, 40, 20, 0, 0, 40, 20}},
    {"odd difference rounds toward zero", 2, 0, 45, 25, 40, 20, {C, 2, 2, 40, 20, 0, 0, 40, 20}},
    {"difference 3: target raised to 2", 2, 0, 43, 23, 40, 20, {C, 2, 2, 39, 19, 0, 0, 39, 19}},
    {"difference -1: source 2, target 2", 2, 0, 39, 19, 40, 20, {C, 2, 2, 35, 15, 2, 2, 35, 15}},
    {"difference -3: source 3", 2, 0, 37, 17, 40, 20, {C, 2, 2, 33, 13, 3, 3, 33, 13}},
    {"one axis fits, the other is cut", 2, 0, 100, 16, 40, 20, {C, 30, 2, 40, 12, 0, 4, 40, 12}},
    {"the fallback pixel in the disk slot", 2, 0, 330, 76, 1, 1, {C, 164, 37, 1, 1, 0, 0, 1, 1}},
    {"a slot picture in the disk slot", 2, 0, 330, 76, 320, 70, {C, 5, 3, 320, 70, 0, 0, 320, 70}},
    {"kind 3 is centred", 3, 0, 100, 60, 40, 20, {C, 30, 20, 40, 20, 0, 0, 40, 20}},
    {"kind 5 is centred", 5, 0, 100, 60, 40, 20, {C, 30, 20, 40, 20, 0, 0, 40, 20}},
    {"an unknown kind is centred", 77, 0, 100, 60, 40, 20, {C, 30, 20, 40, 20, 0, 0, 40, 20}},
    {"owner-drawn style only counts for kind 1", 2, 1, 100, 60, 40, 20, {C, 30, 20, 40, 20, 0, 0, 40, 20}},
    {"client of 4: no room inside the margins", 2, 0, 4, 60, 40, 20, {N, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"empty picture", 2, 0, 100, 60, 0, 20, {N, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Stretched kinds.
    {"table: stretched with its margins", 4, 0, 100, 20, 40, 20, {S, 14, 2, 84, 18, 0, 0, 40, 20}},
    {"table, any picture", 4, 1, 100, 20, 1, 1, {S, 14, 2, 84, 18, 0, 0, 1, 1}},
    {"push button half of the power switch", 1, 0, 54, 48, 50, 40, {S, 3, 3, 48, 42, 0, 0, 50, 40}},
    {"owner-drawn button", 1, 1, 54, 48, 50, 40, {S, 25, 3, 26, 42, 0, 0, 50, 40}},
    {"button too small for its margins", 1, 0, 6, 48, 50, 40, {N, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"owner-drawn button too narrow", 1, 1, 28, 48, 50, 40, {N, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"table too narrow", 4, 0, 16, 20, 40, 20, {N, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"button with an empty picture", 1, 0, 54, 48, 50, 0, {N, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(BitmapLayout, EachKindPlacesThePicture) {
  for (const LayoutCase& c : kLayouts) {
    BitmapBlit b = BitmapLayout(c.kind, c.ownerDrawn, c.clientWidth, c.clientHeight, c.bitmapWidth, c.bitmapHeight);
    const BitmapBlit& e = c.expected;
    EXPECT_EQ(b.how, e.how) << c.what;
    // Without a blit the rectangles carry no meaning here, so the row's zeros are not compared.
    if (e.how == BITMAP_BLIT_NONE) continue;
    // Both rectangles are compared as one text, so a failure shows all eight numbers side by side
    // instead of the first wrong one.
    EXPECT_EQ((std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
               std::to_string(b.height) + " from " + std::to_string(b.sourceX) + "," + std::to_string(b.sourceY) +
               " " + std::to_string(b.sourceWidth) + "x" + std::to_string(b.sourceHeight)),
              (std::to_string(e.x) + "," + std::to_string(e.y) + " " + std::to_string(e.width) + "x" +
               std::to_string(e.height) + " from " + std::to_string(e.sourceX) + "," + std::to_string(e.sourceY) +
               " " + std::to_string(e.sourceWidth) + "x" + std::to_string(e.sourceHeight)))
        << c.what;
  }
}

// The widths run through all their values, while the heights are sampled: H takes 0, 7 up to 49
// and bh takes 1, 12 up to 45. That keeps the sweep near 100,000 layouts and still pairs clients
// smaller and larger than the picture on both axes.
TEST(BitmapLayout, CentredCopyNeverLeavesThePicture) {
  // Every client and picture size up to 50: the source rectangle lies on the picture and the
  // target starts inside the 2-pixel margin.
  for (int W = 0; W <= 50; ++W)
    for (int H = 0; H <= 50; H += 7)
      for (int bw = 1; bw <= 50; ++bw)
        for (int bh = 1; bh <= 50; bh += 11) {
          BitmapBlit b = BitmapLayout(2, 0, W, H, bw, bh);
          if (b.how == BITMAP_BLIT_NONE) continue;
          ASSERT_EQ(b.how, BITMAP_BLIT_COPY);
          ASSERT_GE(b.sourceX, 0);
          ASSERT_GE(b.sourceY, 0);
          ASSERT_LE(b.sourceX + b.sourceWidth, bw) << W << " " << bw;
          ASSERT_LE(b.sourceY + b.sourceHeight, bh) << H << " " << bh;
          ASSERT_GE(b.x, 2);
          ASSERT_GE(b.y, 2);
          // Four is the two margins of 2 together. With a target starting at 2 or later, the copy
          // cannot be wider than the room between them.
          ASSERT_LE(b.width, W - 4);
          ASSERT_LE(b.height, H - 4);
        }
}

TEST(BitmapLayout, OwnerDrawnStyleIsExactlyElevenInTheLowWord) {
  // The whole low 16 bits must equal 0x000B. 0x5001001B and 0x5001800B both end in B but carry a
  // further bit in that word, so a test of the lowest four bits alone would accept them wrongly.
  // 0x000B0000 has the value in the high word, which does not count.
  struct {
    uint32_t style;
    int ownerDrawn;
  } cases[] = {{0x0000000B, 1}, {0x5001000B, 1}, {0x5001001B, 0}, {0x5001800B, 0},
               {0x50010000, 0}, {0x00000080, 0}, {0x0000000A, 0}, {0x000B0000, 0}};
  for (auto& c : cases) EXPECT_EQ(BitmapOwnerDrawnStyle(c.style), c.ownerDrawn) << std::hex << c.style;
}

// Words are parted by runs of spaces, and leading spaces do not make an empty first word. The name
// ends at the next space, so "Disk my picture.bmp" names just "my". The result is the name's
// length, and a parameter with fewer than two words gives 0 and an empty name.
TEST(BitmapParameter, TheSecondWordNamesThePicture) {
  struct {
    const char* parameter;
    int length;
    const char* name;
  } cases[] = {
      {"BitmapFld open.bmp", 8, "open.bmp"},
      {"BitmapFld", 0, ""},
      {"BitmapFld ", 0, ""},
      {"Disk   open.bmp   extra words", 8, "open.bmp"},
      {"Disk my picture.bmp", 2, "my"},
      {"  Disk closed.bmp", 10, "closed.bmp"},
      {"", 0, ""},
      {"a b", 1, "b"},
  };
  for (auto& c : cases) {
    char name[256];
    // Filling the buffer with 'x' makes a forgotten terminator visible to the string comparison
    // below.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(BitmapParameterFileName(c.parameter, name, sizeof name), c.length) << c.parameter;
    EXPECT_STREQ(name, c.name) << c.parameter;
  }
  char name[256];
  EXPECT_EQ(BitmapParameterFileName(nullptr, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  // 255 characters and their NUL fill the 256 bytes exactly. One character more gives -1 and an
  // empty name, not a shortened one that could match another file.
  std::string fits = "first " + std::string(255, 'p');
  EXPECT_EQ(BitmapParameterFileName(fits.c_str(), name, sizeof name), 255);
  std::string tooLong = "first " + std::string(256, 'p');
  EXPECT_EQ(BitmapParameterFileName(tooLong.c_str(), name, sizeof name), -1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(BitmapParameterFileName("a b", nullptr, 10), -1);
}

// The prefix matches in either case, the one character after it is skipped whatever it is, and the
// tag is the rest. So "_table  two" keeps its second space, and "_tablex" has x as the separator
// with no tag left, which names nothing.
TEST(BitmapValue, TableReferencesAndNames) {
  struct {
    const char* value;
    int kind;
    const char* tag;
  } cases[] = {
      {"open.bmp", BITMAP_VALUE_NAME, "open.bmp"},
      {"_table Pictures", BITMAP_VALUE_TABLE, "Pictures"},
      {"_TABLE Pictures", BITMAP_VALUE_TABLE, "Pictures"},
      {"_TaBlE|Pictures", BITMAP_VALUE_TABLE, "Pictures"},
      {"_table X", BITMAP_VALUE_TABLE, "X"},
      {"_table  two", BITMAP_VALUE_TABLE, " two"},
      {"_table", BITMAP_VALUE_NOTHING, nullptr},
      {"_table ", BITMAP_VALUE_NOTHING, nullptr},
      {"_tablex", BITMAP_VALUE_NOTHING, nullptr},
      {"_tabl", BITMAP_VALUE_NAME, "_tabl"},
      {"x_table Pictures", BITMAP_VALUE_NAME, "x_table Pictures"},
      {"", BITMAP_VALUE_NOTHING, nullptr},
  };
  for (auto& c : cases) {
    // A start value other than null shows that the call itself clears the tag when the value names
    // nothing.
    const char* tag = "unset";
    EXPECT_EQ(BitmapValueKind(c.value, &tag), c.kind) << c.value;
    if (c.tag == nullptr) {
      EXPECT_EQ(tag, nullptr) << c.value;
    } else {
      EXPECT_STREQ(tag, c.tag) << c.value;
    }
  }
  EXPECT_EQ(BitmapValueKind(nullptr, nullptr), BITMAP_VALUE_NOTHING);
}

// A positive n writes exactly n bytes: the name cut to n, then NULs up to n. With n 8 "open.bmp"
// therefore gets no terminator, and with n 9 it gets one. The result is the smaller of n and the
// name's length. Zero or a negative n writes nothing and returns the full length.
TEST(BitmapValue, QueryCopiesABoundedName) {
  struct {
    const char* name;
    int32_t n;
    int32_t result;
    const char* buffer;  // the 12 bytes afterwards, '.' for bytes left untouched, '0' for NUL
  } cases[] = {
      {"open.bmp", 4, 4, "open........"},
      {"open.bmp", 0, 8, "............"},
      {"open.bmp", -3, 8, "............"},
      {"open.bmp", 8, 8, "open.bmp...."},
      {"open.bmp", 9, 8, "open.bmp0..."},
      {"open.bmp", 12, 8, "open.bmp0000"},
      {"", 5, 0, "00000......."},
      {nullptr, 3, 0, "000........."},
  };
  for (auto& c : cases) {
    char buffer[12];
    std::memset(buffer, '.', sizeof buffer);
    EXPECT_EQ(BitmapNameValue(c.name, c.n, buffer), c.result) << c.name << " " << c.n;
    std::string seen;
    for (char ch : buffer) seen += ch == '\0' ? '0' : ch;
    EXPECT_EQ(seen, c.buffer) << (c.name ? c.name : "null") << " " << c.n;
  }
  // A null buffer gives the same counts as a real one: 5 is the cut length, and 20 is limited to
  // the name's 8.
  EXPECT_EQ(BitmapNameValue("open.bmp", 5, nullptr), 5);
  EXPECT_EQ(BitmapNameValue("open.bmp", 20, nullptr), 8);
}

}  // namespace
