/*
 * Checks how a command line text becomes switches and an argument list, and how the number reader
 * treats odd input. Most tests go through Parse, which stores the text, parses it and copies the
 * outcome into a Parsed for comparison. The CommandLine is passed in by the test because its
 * switches outlive a parse: a zeroed one gives an independent case, a reused one shows what
 * carries over.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Holds the arguments as strings of its own, so a result stays valid when the same CommandLine is
// parsed again and its buffer overwritten.
struct Parsed {
  int32_t monitorId;
  uint16_t applId;
  bool debugMode;
  std::vector<std::string> args;
};

// Does not clear the line first, so the caller must zero a new one. It also checks on each call
// that a null pointer follows the last argument.
Parsed Parse(const std::string& text, CommandLine* line) {
  SetCommandLineText(line, text.c_str());
  ParseCommandLine(line);
  Parsed p{line->monitorId, line->applId, line->debugMode, {}};
  for (int i = 0; i < line->argumentCount; ++i) p.args.push_back(line->argList[i]);
  EXPECT_EQ(line->argList[line->argumentCount], nullptr) << text;
  return p;
}

// Tokens(3) gives "t1 t2 t3", text for overfilling the argument list.
std::string Tokens(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? " t" : "t") + std::to_string(i);
  return s;
}

// The arguments expected from Tokens, both ends included: Numbered(1, 3) gives t1, t2 and t3.
std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("t" + std::to_string(i));
  return v;
}

// The application id keeps 16 bits of its number, so 70000 becomes 70000 - 65536 = 4464 and -1
// becomes 65535. A switch that is not matched in full, such as "/dx" or "/a" without its colon,
// stays an ordinary argument. Of 30 tokens the first 25 are kept and the rest dropped without an
// error.
TEST(CommandLine, SwitchesAndArguments) {
  struct Case {
    std::string text;
    Parsed expected;
  } cases[] = {
      {"/M:12 /A:3 file1 file2", {12, 3, false, {"file1", "file2"}}},
      {"/m:12 /a:3", {12, 3, false, {}}},
      {"/a:70000", {0, 4464, false, {}}},
      {"/m:x /a:5", {0, 5, false, {}}},
      {"/m:1 /m:2 /a:1 /a:9", {2, 9, false, {}}},  // a later switch replaces an earlier one
      {"/m:-5 /a:-1", {-5, 65535, false, {}}},
      {"/m:+8x /a:12abc", {8, 12, false, {}}},
      {"/m: 9", {0, 0, false, {"9"}}},              // the blank ends the switch's token
      {"/m:\r7", {7, 0, false, {}}},                // a carriage return is white space to the number
      {"/d", {0, 0, true, {}}},
      {"/D", {0, 0, true, {}}},
      {"/dx /d: d /-d", {0, 0, false, {"/dx", "/d:", "d", "/-d"}}},
      {"/mx:3 /a /m", {0, 0, false, {"/mx:3", "/a", "/m"}}},
      {"  a\tb\nc   d  ", {0, 0, false, {"a", "b", "c", "d"}}},
      {"a\rb", {0, 0, false, {"a\rb"}}},            // carriage returns do not separate
      {"", {0, 0, false, {}}},
      {" \t\n ", {0, 0, false, {}}},
      {Tokens(30), {0, 0, false, Numbered(1, 25)}},
      {"/m:99999999999 /a:4294967301", {1215752191, 5, false, {}}},  // beyond 32 bits: modulo 2^32
      {"/m:2147483648", {INT32_MIN, 0, false, {}}},
      {"/m:4294967295 /a:65536", {-1, 0, false, {}}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh zeroed line, or the switches of the case before would show through
    // where its own text sets none.
    CommandLine line{};
    Parsed p = Parse(c.text, &line);
    EXPECT_EQ(p.monitorId, c.expected.monitorId) << c.text;
    EXPECT_EQ(p.applId, c.expected.applId) << c.text;
    EXPECT_EQ(p.debugMode, c.expected.debugMode) << c.text;
    EXPECT_EQ(p.args, c.expected.args) << c.text;
  }
}

TEST(CommandLine, TheMainProcedureComesFirst) {
  CommandLine line{};
  Parse("/M:12 /A:3 file1 file2", &line);
  PutMainProcedureFirst(&line);
  ASSERT_EQ(line.argumentCount, 3);
  EXPECT_STREQ(line.argList[0], "=MainProcedure");
  EXPECT_STREQ(line.argList[1], "file1");
  EXPECT_STREQ(line.argList[2], "file2");
  EXPECT_EQ(line.argList[3], nullptr);

  // The insertion needs room beyond the 25 arguments a parse accepts: the procedure name takes
  // index 0, t25 moves to index 25 and the closing null to index 26.
  CommandLine full{};
  Parse(Tokens(30), &full);
  PutMainProcedureFirst(&full);
  ASSERT_EQ(full.argumentCount, 26);
  EXPECT_STREQ(full.argList[0], "=MainProcedure");
  EXPECT_STREQ(full.argList[1], "t1");
  EXPECT_STREQ(full.argList[25], "t25");
  EXPECT_EQ(full.argList[26], nullptr);

  // Without arguments the name still goes in, so the list is never empty after this step.
  CommandLine none{};
  Parse("", &none);
  PutMainProcedureFirst(&none);
  ASSERT_EQ(none.argumentCount, 1);
  EXPECT_STREQ(none.argList[0], "=MainProcedure");
  EXPECT_EQ(none.argList[1], nullptr);
}

// Debug mode must survive the second parse because the start code tests it again afterwards, when
// no host ids were given. The arguments must not pile up: "two" replaces "one" while the ids 4 and
// 9 stay.
TEST(CommandLine, ASecondParseKeepsTheSwitchesAndStartsTheArgumentsAgain) {
  // The debug start: "/d" first, then the line from the profile.
  CommandLine line{};
  Parse("/d", &line);
  Parsed p = Parse("/m:4 /a:9 one", &line);
  EXPECT_TRUE(p.debugMode);
  EXPECT_EQ(p.monitorId, 4);
  EXPECT_EQ(p.applId, 9);
  EXPECT_EQ(p.args, std::vector<std::string>{"one"});
  p = Parse("two", &line);
  EXPECT_TRUE(p.debugMode);
  EXPECT_EQ(p.monitorId, 4);
  EXPECT_EQ(p.applId, 9);
  EXPECT_EQ(p.args, std::vector<std::string>{"two"});
}

// The buffer holds 255 characters and a terminator. "/m:1 " takes 5 of them, so 250 of the 300 x's
// fit and "/a:2" is lost, leaving applId at 0.
TEST(CommandLine, ALongLineIsCutToTheBuffer) {
  std::string text = "/m:1 " + std::string(300, 'x') + " /a:2";
  CommandLine line{};
  Parsed p = Parse(text, &line);
  EXPECT_EQ(std::string(line.buffer, 5), std::string("/m:1", 5));  // the first separator became a terminator
  EXPECT_EQ(p.monitorId, 1);
  EXPECT_EQ(p.applId, 0);  // beyond the cut
  ASSERT_EQ(p.args.size(), 1u);
  EXPECT_EQ(p.args[0], std::string(COMMAND_LINE_SIZE - 1 - 5, 'x'));
  // The arguments are pointers into the line's own buffer, not copies, so they last only as long
  // as that buffer is unchanged.
  for (const char* a : line.argList) {
    if (a == nullptr) break;
    EXPECT_GE(a, line.buffer);
    EXPECT_LT(a, line.buffer + COMMAND_LINE_SIZE);
  }

  // Exactly 255 characters fit whole.
  std::string exact(COMMAND_LINE_SIZE - 1, 'y');
  Parse(exact, &line);
  EXPECT_EQ(std::string(line.argList[0]), exact);

  // A null text is accepted and counts as an empty one.
  SetCommandLineText(&line, nullptr);
  EXPECT_STREQ(line.buffer, "");
}

// Fills the buffer directly, without SetCommandLineText, so no terminator is present. The parser
// has to stop by size and gives up the last byte for its terminator, which leaves 255 of the 256
// z's.
TEST(CommandLine, AnUnterminatedBufferIsReadWithinItsSize) {
  CommandLine line{};
  std::memset(line.buffer, 'z', sizeof line.buffer);
  ParseCommandLine(&line);
  ASSERT_EQ(line.argumentCount, 1);
  EXPECT_EQ(std::string(line.argList[0]), std::string(COMMAND_LINE_SIZE - 1, 'z'));
}

// Combines each lead, number and tail. The numbers all fit an int with either sign, since atoi has
// no defined result beyond that range and could not serve as the reference.
TEST(DecimalValue, AgreesWithAtoiWhereAtoiIsDefined) {
  const char* numbers[] = {"0", "7", "42", "65535", "65536", "70000", "2147483647", "1000000000", "123456789"};
  const char* leads[] = {"", " ", "\t", "  \r\n\v\f", "+", "-", " -", "\t+"};
  const char* tails[] = {"", "x", " 5", "9z", ".5", "-3"};
  for (const char* lead : leads) {
    for (const char* number : numbers) {
      for (const char* tail : tails) {
        std::string s = std::string(lead) + number + tail;
        EXPECT_EQ(DecimalValue(s.c_str()), std::atoi(s.c_str())) << '"' << s << '"';
      }
    }
  }
  // Inputs with no digit straight after the optional single sign give 0, and "0x10" stops at the
  // x. The last one is the lowest int, whose magnitude does not fit a positive int.
  for (const char* s : {"", " ", "-", "+", "x12", "--1", "+-1", "- 1", "0x10", "-2147483648"})
    EXPECT_EQ(DecimalValue(s), std::atoi(s)) << '"' << s << '"';
}

// The result is the number modulo 2^32 read as signed. 4294967301 is 2^32 + 5 and gives 5;
// -2147483649 lies one below INT32_MIN and wraps to INT32_MAX. The 26-digit number shows that this
// also holds for values beyond 64 bits.
TEST(DecimalValue, NumbersBeyond32BitsKeepTheirLowBits) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"2147483648", INT32_MIN},
      {"-2147483649", INT32_MAX},
      {"4294967296", 0},
      {"4294967301", 5},
      {"-4294967301", -5},
      {"99999999999", 1215752191},
      {"99999999999999999999999999", -469762049},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

}  // namespace
