#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"

namespace {

TEST(MessageFormat, ArgumentsOfEachId) {
  for (int32_t id = 3001; id <= MSG_LAST; ++id) {
    MessageArguments expected = MESSAGE_ARGUMENTS_NONE;
    if (id == 3005 || id == 3006 || (id >= 3011 && id <= 3014) || (id >= 3024 && id <= 3026) ||
        (id >= 3029 && id <= 3031) || id == 3035 || id == 3036 || id == 3061 || id == 3062 || id == 3064)
      expected = MESSAGE_ARGUMENTS_PATH;
    if (id == 3027 || id == 3033) expected = MESSAGE_ARGUMENTS_TWO_TEXTS;
    if (id == 3007 || id == 3008) expected = MESSAGE_ARGUMENTS_NUMBER;
    // The status line's words: a sector number and the command, or the command alone.
    if ((id >= 3043 && id <= 3046) || id == 3055) expected = MESSAGE_ARGUMENTS_NUMBER_AND_TEXT;
    if ((id >= 3047 && id <= 3054) || (id >= 3056 && id <= 3059)) expected = MESSAGE_ARGUMENTS_TEXT;
    EXPECT_EQ(MessageArgumentsOf(id), expected) << id;
  }
  for (int32_t id = MSG_MENU_FIRST; id <= MSG_MENU_LAST; ++id) EXPECT_EQ(MessageArgumentsOf(id), MESSAGE_ARGUMENTS_NONE) << id;
  EXPECT_EQ(MessageArgumentsOf(0), MESSAGE_ARGUMENTS_NONE);
  EXPECT_EQ(MessageArgumentsOf(4000), MESSAGE_ARGUMENTS_NONE);
}

TEST(MessageFormat, KnownIdsAreThoseTheApplicationReads) {
  struct Case {
    int32_t id;
    int known;
  } cases[] = {{3000, 0}, {3001, 1}, {3015, 1}, {3033, 1}, {3038, 1}, {3039, 0}, {3041, 0},
               {3042, 1}, {3059, 1}, {3060, 1}, {3064, 1}, {3065, 0}, {3069, 0}, {3070, 1},
               {3075, 1}, {3076, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.known, MessageIdKnown(c.id)) << c.id;
}

TEST(MessageFormat, ConversionsMustFitTheArguments) {
  const MessageArguments N = MESSAGE_ARGUMENTS_NONE, P = MESSAGE_ARGUMENTS_PATH, I = MESSAGE_ARGUMENTS_NUMBER,
                         T = MESSAGE_ARGUMENTS_TWO_TEXTS, NT = MESSAGE_ARGUMENTS_NUMBER_AND_TEXT;
  struct Case {
    const char* text;
    int none, path, number, two = 0, numberText = 0;
  } cases[] = {
      {"Reading sector %d (%s)", 0, 0, 0, 0, 1},
      {"%3d%-8s", 0, 0, 0, 0, 1},
      {"100%% of sector %u: %s", 0, 0, 0, 0, 1},
      {"%s: sector %d", 0, 0, 0, 0, 0},
      {"%d %s %s", 0, 0, 0, 0, 0},
      {"%d %d %s", 0, 0, 0, 0, 0},
      {"%d %s %d", 0, 0, 0, 0, 0},
      {"%d %ls", 0, 0, 0, 0, 0},
      {"", 1, 0, 0},
      {"The drive is on.", 1, 0, 0},
      {"100%% sure", 1, 0, 0},
      {"%%s is not a conversion", 1, 0, 0},
      {"Cannot write %s.", 0, 1, 0},
      {"%s", 0, 1, 0},
      {"Path: %-40.30s!", 0, 1, 0},
      {"Error %d on the port", 0, 0, 1},
      {"Error %i", 0, 0, 1},
      {"Error %u", 0, 0, 1},
      {"Error 0x%08X", 0, 0, 1},
      {"Error %#x", 0, 0, 1},
      {"Error %o", 0, 0, 1},
      {"Error %+5hd", 0, 0, 1},
      {"%s and %s", 0, 0, 0, 1},
      {"%s, copied %-20s.", 0, 0, 0, 1},
      {"%s and %s and %s", 0, 0, 0, 0},
      {"%s and %d", 0, 0, 0, 0},
      {"%s %d", 0, 0, 0},
      {"%d%d", 0, 0, 0},
      {"%n", 0, 0, 0},
      {"%s%n", 0, 0, 0},
      {"%ls", 0, 0, 0},
      {"%hs", 0, 0, 0},
      {"%S", 0, 0, 0},
      {"%ld", 0, 0, 0},
      {"%lld", 0, 0, 0},
      {"%I64d", 0, 0, 0},
      {"%zu", 0, 0, 0},
      {"%hhd", 0, 0, 0},
      {"%*d", 0, 0, 0},
      {"%.*s", 0, 0, 0},
      {"%1$s", 0, 0, 0},
      {"%p", 0, 0, 0},
      {"%c", 0, 0, 0},
      {"%f", 0, 0, 0},
      {"%5%", 0, 0, 0},
      {"ends with %", 0, 0, 0},
      {"ends with %-", 0, 0, 0},
      {"%s ends with %", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFitsArguments(c.text, N), c.none) << '"' << c.text << '"';
    EXPECT_EQ(FormatFitsArguments(c.text, P), c.path) << '"' << c.text << '"';
    EXPECT_EQ(FormatFitsArguments(c.text, I), c.number) << '"' << c.text << '"';
    EXPECT_EQ(FormatFitsArguments(c.text, T), c.two) << '"' << c.text << '"';
    EXPECT_EQ(FormatFitsArguments(c.text, NT), c.numberText) << '"' << c.text << '"';
  }
  EXPECT_EQ(FormatFitsArguments(nullptr, N), 0);
}

TEST(MessageFormat, BuiltInTextsForTheMessageWithoutPackage) {
  ASSERT_NE(BuiltinText(MSG_CAPTION), nullptr);
  ASSERT_NE(BuiltinText(MSG_NO_PACKAGE), nullptr);
  EXPECT_STRNE(BuiltinText(MSG_NO_PACKAGE), "");
  // Shown unformatted or not, the text must not look like a format.
  EXPECT_EQ(FormatFitsArguments(BuiltinText(MSG_NO_PACKAGE), MESSAGE_ARGUMENTS_NONE), 1);
  EXPECT_LT(std::string(BuiltinText(MSG_NO_PACKAGE)).size(), 256u);
  // An id without a built-in text gives null, not an empty string.
  EXPECT_EQ(BuiltinText(MSG_PLATFORM), nullptr);
}

}  // namespace
