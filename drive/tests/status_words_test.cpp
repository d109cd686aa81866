// The status line in words: every command and every refusal of the protocol, served by the real
// handlers on the in-memory line, in the built-in English texts; the command inside the words; texts
// that do not fit their arguments; the waiting words of a quiet line.
#include <string>

#include "app/messages.h"
#include "drive/status_words.h"
#include "drive/tests/drive_fixture.h"

using namespace drivetest;

namespace {

std::string Words(const std::string& block) {
  char out[kStatusWordsSize];
  if (!CommandWords(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()), out,
                    sizeof out))
    return "(none)";
  return out;
}

TEST(StatusWords, EveryCommandInWordsWithItsEcho) {
  struct Case {
    std::string block;
    std::string words;
  } cases[] = {
      {"R5\r", "Reading sector 5 (R5)"},
      {"R\r", "Reading sector 0 (R)"},
      {"R1A\r", "Reading sector 20 (R1A)"},
      {"R123\r", "Reading sector 12 (R123)"},
      {"R99\r", "Reading sector 99 (R99)"},
      {"W12\r", "Writing sector 12 (W12)"},
      {"X3\r", "Writing sector 3 (X3)"},
      {"A7\r", "Reading the ID of sector 7 (A7)"},
      {"B0\r", "Writing the ID of sector 0 (B0)"},
      {"C79\r", "Writing the ID of sector 79 (C79)"},
      {"S\r", "Looking for a sector (S)"},
      {"F5\r", "Formatting the disk (F5)"},
      {"G5\r", "Formatting the disk (G5)"},
      {"D\r", "Checking for a disk (D)"},
      {"M\r", "Checking the connection (M)"},
      {"Q19200\r", "Changing the line speed (Q19200)"},
      {"Zabc\r", "Skipping a line (Zabc)"},
      {"Zabc\rD\r", "Skipping a line (Zabc)"},
      {"Zlonger text\r", "Skipping a line (Zlon...)"},
      {"Q115200\r", "Changing the line speed (Q115200)"},
      {"W12", "Writing sector 12 (W12)"},  // positions behind the sector are not looked at
      {"W5", "(none)"},  // without its CR the one digit does not parse: the refusal follows
      {std::string("D\0x\r", 4), "Checking for a disk (D)"},
      // No words: the echo is shown as it came.
      {"Ra\r", "(none)"},    // the refusal's words follow once it is served
      {"E\r", "(none)"},     {"r5\r", "(none)"}, {"5\r", "(none)"}, {"\rR5\r", "(none)"},
      {"\x01" "D\r", "(none)"}, {"\xD2" "5\r", "(none)"}, {"", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.block), c.words) << '"' << c.block << '"';
}

TEST(StatusWords, TheCommandInTheWordsIsCutAtSevenCharacters) {
  struct Case {
    std::string block;
    std::string echo;
  } cases[] = {
      {"R5\r", "R5"},         {"Q115200\r", "Q115200"}, {"Q1152000\r", "Q115..."}, {"Q1152000", "Q115..."},
      {"\r", ""},             {std::string("W\0" "12", 4), "W"}, {std::string(2048, 'Z'), "ZZZZ..."},
  };
  for (const Case& c : cases) {
    char echo[kStatusEchoChars + 1];
    std::memset(echo, 'x', sizeof echo);
    StatusEcho(reinterpret_cast<const uint8_t*>(c.block.data()), static_cast<uint32_t>(c.block.size()), echo);
    EXPECT_EQ(std::string(echo), c.echo) << c.block.size() << " bytes";
  }
}

// A package's text whose conversions are not those of its id is never filled: the echo is shown.
const char* sourceText = nullptr;
int TestSource(uint32_t id, char* buffer, int size) {
  if (id != TEXT_READING_SECTOR || sourceText == nullptr) return LoadText(id, buffer, size);
  std::snprintf(buffer, static_cast<size_t>(size), "%s", sourceText);
  return static_cast<int>(std::strlen(buffer));
}

TEST(StatusWords, ATextThatDoesNotFitItsArgumentsIsNotUsed) {
  struct Case {
    const char* text;
    const char* words;  // null: none
  } cases[] = {
      {"Lese Sektor %d (%s)", "Lese Sektor 5 (R5)"},
      {"%3d|%-4s|", "  5|R5  |"},
      {"Reading (%s) sector %d", nullptr},
      {"Reading sector %d", nullptr},
      {"Reading (%s)", nullptr},
      {"Reading %d %s %s", nullptr},
      {"Reading %n%d (%s)", nullptr},
      {"Reading %ld (%s)", nullptr},
      {"", nullptr},
  };
  const uint8_t block[] = {'R', '5', '\r'};
  for (const Case& c : cases) {
    sourceText = c.text;
    char out[kStatusWordsSize];
    int made = CommandWords(block, sizeof block, out, sizeof out, TestSource);
    EXPECT_EQ(made, c.words ? 1 : 0) << c.text;
    if (c.words && made) EXPECT_STREQ(out, c.words);
  }
  sourceText = nullptr;
}

TEST(StatusWords, BuiltInTextsFitTheirArgumentsAndTheStatusBuffer) {
  for (int32_t id = MSG_STATUS_FIRST_WORDS; id <= MSG_STATUS_LAST_WORDS; ++id) {
    char text[256];
    int n = LoadText(static_cast<uint32_t>(id), text, sizeof text);
    EXPECT_GT(n, 0) << id;
    EXPECT_LE(n, 63) << id;
    EXPECT_EQ(FormatFitsArguments(text, MessageArgumentsOf(id)), 1) << id << ": " << text;
  }
}

// Every refusal the drive gives, and a data phase broken off, served by the real handlers: what the
// state keeps of the answer, and the words that replace the command's.
struct AnswerCase {
  const char* name;
  Disk disk;
  std::string block;
  std::string reply;  // the machine's data phase, 5 ms after the drive's first answer ("" none)
  const char* refusal;
  int result;
  const char* words;  // null: the command's words stand
};

const AnswerCase kAnswerCases[] = {
    {"sector 80", kPrepared, "R80\r", "", "13FF0400", 0, "There is no sector 80 (R80)"},
    {"sector FF", kPrepared, "WFF\r", "", "13FF0400", 0, "There is no sector 165 (WFF)"},
    {"no sector number", kPrepared, "Ra\r", "", "21FF0400", 0, "Not a sector number (Ra)"},
    {"R no disk", kNoDisk, "R5\r", "", "D1FF0000", 0, "No disk in the drive (R5)"},
    {"B no image", kPresentWithoutImage, "B5\r", "", "D1FF0000", 0, "No disk in the drive (B5)"},
    {"W blank", kBlank, "W5\r", "", "A5FF0000", 0, "The disk is not formatted (W5)"},
    {"A blank", kBlank, "A5\r", "", "A0FF0000", 0, "The disk is not formatted (A5)"},
    {"A with more behind", kPrepared, "A5\rX", "", "C1000000", 0, "Command not understood (A5)"},
    {"F without 5", kPrepared, "F\r", "", "33000000", 0, "Command not understood (F)"},
    {"G55", kPrepared, "G55\r", "", "33000000", 0, "Command not understood (G55)"},
    {"F no disk", kNoDisk, "F5\r", "", "D1000000", 0, "No disk in the drive (F5)"},
    {"D5", kPrepared, "D5\r", "", "38000000", 0, "Command not understood (D5)"},
    {"M1", kPrepared, "M1\r", "", "37000000", 0, "Command not understood (M1)"},
    {"S5", kPrepared, "S5\r", "", "3D000000", 0, "Command not understood (S5)"},
    {"S no disk", kNoDisk, "S\r", Id(3), "D8FF0000", 0, "No disk in the drive (S)"},
    {"S blank", kBlank, "S\r", Id(3), "D9FF0000", 0, "The disk is not formatted (S)"},
    {"S unknown ID", kPrepared, "S\r", "nobody-has-i", "3CFF0400", 0, "Sector not found (S)"},
    {"W data short", kPrepared, "W5\r", std::string(1000, 'd'), "", 0, "Transfer broken off (W5)"},
    {"B ID short", kPrepared, "B5\r", "short", "", 0, "Transfer broken off (B5)"},
    {"R two bytes", kPrepared, "R5\r", "ab", "", 0, "Transfer broken off (R5)"},
    {"A no go-ahead", kPrepared, "A5\r", "", "", 0, "Transfer broken off (A5)"},
    {"S ID short", kPrepared, "S\r", "12345", "", 0, "Transfer broken off (S)"},
    // Done: the command's words stand.
    {"R done", kPrepared, "R5\r", "\x01", "", 1, nullptr},
    {"W done", kPrepared, "W5\r", std::string(1024, 'd'), "", 1, nullptr},
    {"S found", kPrepared, "S\r", Id(3), "", 1, nullptr},
    {"F done", kBlank, "F5\r", "", "", 1, nullptr},
    {"D without a disk", kNoDisk, "D\r", "", "", 1, nullptr},
    {"M", kPrepared, "M\r", "", "", 1, nullptr},
    {"Q", kPrepared, "Q19200\r", "", "", 1, nullptr},
    {"Z at its last CR", kPrepared, "Zfoo\r", "", "", 1, nullptr},
    // No command: the dispatcher refuses it, the echo stands.
    {"unknown letter", kPrepared, "E\r", "", "C1000000", 0, nullptr},
    {"line noise", kPrepared, "\x01" "D\r", "", "", 0, nullptr},
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerWordsTest : public DriveTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerWordsTest, TheRefusalAndItsWords) {
  const AnswerCase& c = GetParam();
  DriveState state;
  Insert(&state, c.disk);
  std::memcpy(state.refusal, "stale", 6);
  if (!c.reply.empty()) VirtualLineSendAfterWrite(line, 5, c.reply);
  ReceiveBuffer block;
  Fill(&block, c.block);
  uint32_t rest = 0;
  int result = DispatchCommand(store, &state, &block, &rest);
  EXPECT_EQ(result, c.result);
  EXPECT_STREQ(state.refusal, c.refusal);
  char out[kStatusWordsSize];
  int made = AnswerWords(block.bytes, block.count, state.refusal, result, out, sizeof out);
  EXPECT_EQ(made, c.words ? 1 : 0);
  if (c.words && made) EXPECT_STREQ(out, c.words);
}

INSTANTIATE_TEST_SUITE_P(Protocol, AnswerWordsTest, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& i) {
                           std::string name;
                           for (const char* p = i.param.name; *p; ++p)
                             name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return name;
                         });

}  // namespace
