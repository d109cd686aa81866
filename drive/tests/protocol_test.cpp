// The command protocol on the in-memory line: every answer, refusal and data phase with its exact
// virtual time, the access lamp, what each command does to the image, and the receive framing.
#include <cctype>
#include <functional>
#include <map>

#include "drive/tests/drive_fixture.h"

using namespace drivetest;

namespace {

// One transmission of the machine, scheduled before the command runs. With atMs at 0 it hangs on a
// write of the drive, so its arrival moves with the answer: a refusal at 0 ms and an answer at 10
// ms would start the same reply at different times.
struct Reply {
  uint32_t delayMs;  // behind the drive's first write since the reply before
  std::string bytes;
  // Distance between the bytes of the reply. At 0 they all arrive together; at 1 a reply of 1024
  // bytes is spread over 1023 ms from its first byte to its last.
  uint32_t paceMs;
  uint64_t atMs;  // when not 0: at this virtual time instead
};

// One command served from a fresh state. The lists are complete: an extra write or lamp change
// fails the case just as a missing one does, and so does the right text at another millisecond.
struct HandlerCase {
  const char* name;
  Disk disk;
  std::string block;
  std::vector<Reply> replies;
  std::vector<TimedText> writes;
  // Return value of DispatchCommand. It is 0 for refusals and failed data phases, but an answer
  // that reports a condition can still go with 1: D without a disk writes 00800000 and returns 1.
  int result;
  std::vector<Timed> access;
  std::function<void(DiskImage*)> change;  // what the command does to the image; null: nothing
};

// Twelve characters, the exact length the B, C and S data phases accept. The cases for wrong
// lengths cut it to eleven or add one character, so changing its length changes what they test.
const std::string kNewId = "NEW-ID-BYTES";
const std::string kNewData = Pattern(1024, 5);

// Overwrites the ID in place and leaves the sector's data and stored result as they are. The copy
// has a fixed length and no check, so id must hold at least kSectorIdSize bytes.
void SetId(DiskImage* image, int sector, const std::string& id) {
  std::memcpy(image->sectors[sector].sectorId, id.data(), kSectorIdSize);
}
// Same rule as for SetId: data must hold at least kSectorDataSize bytes, since its own size is not
// looked at.
void SetData(DiskImage* image, int sector, const std::string& data) {
  std::memcpy(image->sectors[sector].data, data.data(), kSectorDataSize);
}

// Sector commands whose checks pass answer at 10 ms (Access 255 at 0, then the transfer pause); a
// reply 5 ms behind that answer is taken when it arrives, at 15 ms, and its block ends when 50 ms
// have passed without a further byte, at 65 ms. Without a reply the first-byte wait ends at 1010 ms.
const std::vector<Timed> kTransfer = {{0, 255}, {65, 64}};
const std::vector<Timed> kTransferNoReply = {{0, 255}, {1010, 64}};
// Expects that the lamp is not touched at all, which is stricter than expecting it to end at its
// resting value. Refusals found before the transfer starts use this.
const std::vector<Timed> kNone = {};

// The usual data phase: a single burst that arrives 5 ms after the answer. With the answer at 10
// ms it comes at 15 ms and the block ends at 65 ms, the times in kTransfer.
std::vector<Reply> One(const std::string& bytes) { return {{5, bytes, 0, 0}}; }

// Sector digits count as tens and units, with A to F worth 10 to 15: 1A is 1 * 10 + 10 = 20, and
// FF is 15 * 10 + 15 = 165. A paced reply moves the end of the block: for W79 the first byte comes
// at 15 ms, the last at 15 + 1023 = 1038, and 50 ms of silence end it at 1088. S answers at 0
// before it has an ID, takes the ID at 5, has the whole block at 55, lights the lamp and answers
// after the 10 ms pause at 65.
const HandlerCase kHandlerCases[] = {
    // R: sector numbers
    {"R5 reads sector 5", kPrepared, "R5\r", One("\x01"), {{10, Result(5)}, {65, Data(5)}}, 1, kTransfer, nullptr},
    {"R alone reads sector 0", kPrepared, "R\r", One("\x01"), {{10, Result(0)}, {65, Data(0)}}, 1, kTransfer, nullptr},
    {"R1A is sector 20", kPrepared, "R1A\r", One("x"), {{10, Result(20)}, {65, Data(20)}}, 1, kTransfer, nullptr},
    {"R4F is sector 55", kPrepared, "R4F\r", One("x"), {{10, Result(55)}, {65, Data(55)}}, 1, kTransfer, nullptr},
    {"R123 is sector 12", kPrepared, "R123\r", One("x"), {{10, Result(12)}, {65, Data(12)}}, 1, kTransfer, nullptr},
    {"R79 is the last sector", kPrepared, "R79\r", One("x"), {{10, Result(79)}, {65, Data(79)}}, 1, kTransfer, nullptr},
    {"R33 sends the stored result", kPrepared, "R33\r", One("x"), {{10, "ABCD0400"}, {65, Data(33)}}, 1, kTransfer,
     nullptr},
    // R: refusals, in the order of the checks
    {"R80 is past the disk", kPrepared, "R80\r", {}, {{0, "13FF0400"}}, 0, kNone, nullptr},
    {"RFF is sector 165", kPrepared, "RFF\r", {}, {{0, "13FF0400"}}, 0, kNone, nullptr},
    {"Ra lower case is no digit", kPrepared, "Ra\r", {}, {{0, "21FF0400"}}, 0, kNone, nullptr},
    {"R5a second digit refused", kPrepared, "R5a\r", {}, {{0, "21FF0400"}}, 0, kNone, nullptr},
    {"R without CR", kPrepared, "R5", {}, {{0, "21FF0400"}}, 0, kNone, nullptr},
    {"R letter alone", kPrepared, "R", {}, {{0, "21FF0400"}}, 0, kNone, nullptr},
    {"R parse before disk", kNoDisk, "Rx\r", {}, {{0, "21FF0400"}}, 0, kNone, nullptr},
    {"R range before disk", kNoDisk, "R99\r", {}, {{0, "13FF0400"}}, 0, kNone, nullptr},
    {"R5 no disk", kNoDisk, "R5\r", {}, {{0, "D1FF0000"}}, 0, kNone, nullptr},
    {"R5 present flag without image", kPresentWithoutImage, "R5\r", {}, {{0, "D1FF0000"}}, 0, kNone, nullptr},
    {"R5 blank disk", kBlank, "R5\r", {}, {{0, "A5FF0000"}}, 0, kNone, nullptr},
    // R: data phase
    {"R5 two bytes instead of one", kPrepared, "R5\r", One("ab"), {{10, Result(5)}}, 0, kTransfer, nullptr},
    {"R5 machine silent", kPrepared, "R5\r", {}, {{10, Result(5)}}, 0, kTransferNoReply, nullptr},

    // A
    {"A5 reads the ID", kPrepared, "A5\r", One("\x01"), {{10, "00FF0400"}, {65, Id(5)}}, 1, kTransfer, nullptr},
    {"A5 blank disk", kBlank, "A5\r", {}, {{0, "A0FF0000"}}, 0, kNone, nullptr},
    {"A5 no disk", kNoDisk, "A5\r", {}, {{0, "D1FF0000"}}, 0, kNone, nullptr},
    {"A80", kPrepared, "A80\r", {}, {{0, "13FF0400"}}, 0, kNone, nullptr},
    {"A5 with a byte behind the CR", kPrepared, "A5\rX", {}, {{10, "C1000000"}}, 0, {{0, 255}, {10, 64}}, nullptr},
    {"A5 with two CRs", kPrepared, "A5\r\r", {}, {{10, "C1000000"}}, 0, {{0, 255}, {10, 64}}, nullptr},
    {"A55 with a zero byte", kPrepared, std::string("A55\0\r", 5), {}, {{10, "C1000000"}}, 0, {{0, 255}, {10, 64}},
     nullptr},
    {"A12 without CR", kPrepared, "A12", {}, {{10, "C1000000"}}, 0, {{0, 255}, {10, 64}}, nullptr},
    {"A5 twelve bytes instead of one", kPrepared, "A5\r", One(kNewId), {{10, "00FF0400"}}, 0, kTransfer, nullptr},
    {"A5 machine silent", kPrepared, "A5\r", {}, {{10, "00FF0400"}}, 0, kTransferNoReply, nullptr},

    // B, C
    {"B5 writes the ID", kPrepared, "B5\r", One(kNewId), {{10, Result(5)}, {65, Result(5)}}, 1, kTransfer,
     [](DiskImage* d) { SetId(d, 5, kNewId); }},
    {"C79 writes the ID", kPrepared, "C79\r", One(kNewId), {{10, Result(79)}, {65, Result(79)}}, 1, kTransfer,
     [](DiskImage* d) { SetId(d, 79, kNewId); }},
    {"B33 answers the stored result twice", kPrepared, "B33\r", One(kNewId), {{10, "ABCD0400"}, {65, "ABCD0400"}}, 1,
     kTransfer, [](DiskImage* d) { SetId(d, 33, kNewId); }},
    {"B5 eleven bytes", kPrepared, "B5\r", One(kNewId.substr(0, 11)), {{10, Result(5)}}, 0, kTransfer, nullptr},
    {"B5 thirteen bytes", kPrepared, "B5\r", One(kNewId + "!"), {{10, Result(5)}}, 0, kTransfer, nullptr},
    {"B5 machine silent", kPrepared, "B5\r", {}, {{10, Result(5)}}, 0, kTransferNoReply, nullptr},
    {"B5 blank disk", kBlank, "B5\r", {}, {{0, "A5FF0000"}}, 0, kNone, nullptr},
    {"C5 no disk", kNoDisk, "C5\r", {}, {{0, "D1FF0000"}}, 0, kNone, nullptr},
    {"B80", kPrepared, "B80\r", {}, {{0, "13FF0400"}}, 0, kNone, nullptr},
    {"Cz", kPrepared, "Cz\r", {}, {{0, "21FF0400"}}, 0, kNone, nullptr},

    // W, X
    {"W5 writes the sector", kPrepared, "W5\r", One(kNewData), {{10, Result(5)}, {65, Result(5)}}, 1, kTransfer,
     [](DiskImage* d) { SetData(d, 5, kNewData); }},
    {"X0 writes the sector", kPrepared, "X\r", One(kNewData), {{10, Result(0)}, {65, Result(0)}}, 1, kTransfer,
     [](DiskImage* d) { SetData(d, 0, kNewData); }},
    {"W79 at 9600 baud pace", kPrepared, "W79\r", {{5, kNewData, 1, 0}}, {{10, Result(79)}, {1088, Result(79)}}, 1,
     {{0, 255}, {1088, 64}}, [](DiskImage* d) { SetData(d, 79, kNewData); }},
    {"W5 only 1000 bytes", kPrepared, "W5\r", One(kNewData.substr(0, 1000)), {{10, Result(5)}}, 0, kTransfer, nullptr},
    {"W5 1025 bytes", kPrepared, "W5\r", One(kNewData + "x"), {{10, Result(5)}}, 0, kTransfer, nullptr},
    {"W5 with a 60 ms gap splits the data", kPrepared, "W5\r",
     {{5, kNewData.substr(0, 512), 0, 0}, {0, kNewData.substr(512), 0, 215}},
     {{10, Result(5)}}, 0, kTransfer, nullptr},
    {"W5 machine silent", kPrepared, "W5\r", {}, {{10, Result(5)}}, 0, kTransferNoReply, nullptr},
    {"W5 blank disk", kBlank, "W5\r", {}, {{0, "A5FF0000"}}, 0, kNone, nullptr},
    {"X5 no disk", kNoDisk, "X5\r", {}, {{0, "D1FF0000"}}, 0, kNone, nullptr},
    {"W80", kPrepared, "W80\r", {}, {{0, "13FF0400"}}, 0, kNone, nullptr},

    // D
    {"D no disk", kNoDisk, "D\r", {}, {{0, "00800000"}}, 1, kNone, nullptr},
    {"D present without image", kPresentWithoutImage, "D\r", {}, {{0, "00800000"}}, 1, kNone, nullptr},
    {"D blank disk", kBlank, "D\r", {}, {{0, "00000000"}}, 1, kNone, nullptr},
    {"D formatted disk", kPrepared, "D\r", {}, {{0, "00000000"}}, 1, kNone, nullptr},
    {"D with text behind the CR", kPrepared, "D\rjunk", {}, {{0, "00000000"}}, 1, kNone, nullptr},
    {"D5", kPrepared, "D5\r", {}, {{0, "38000000"}}, 0, kNone, nullptr},
    {"D alone", kNoDisk, "D", {}, {{0, "38000000"}}, 0, kNone, nullptr},

    // F, G
    {"F5 formats a blank disk", kBlank, "F5\r", {}, {{10, "004F0400"}}, 1, {{0, 255}, {10, 64}},
     [](DiskImage* d) { FormatImage(d); }},
    {"F5 formats a formatted disk again", kPrepared, "F5\r", {}, {{10, "004F0400"}}, 1, {{0, 255}, {10, 64}},
     [](DiskImage* d) { FormatImage(d); }},
    {"G5 formats", kBlank, "G5\r", {}, {{10, "004F0400"}}, 1, {{0, 255}, {10, 64}},
     [](DiskImage* d) { FormatImage(d); }},
    {"F alone", kBlank, "F\r", {}, {{0, "33000000"}}, 0, kNone, nullptr},
    {"F55", kBlank, "F55\r", {}, {{0, "33000000"}}, 0, kNone, nullptr},
    {"F4", kBlank, "F4\r", {}, {{0, "33000000"}}, 0, kNone, nullptr},
    {"F5 without CR", kBlank, "F5", {}, {{0, "33000000"}}, 0, kNone, nullptr},
    {"F parameter before disk", kNoDisk, "F6\r", {}, {{0, "33000000"}}, 0, kNone, nullptr},
    {"F5 no disk", kNoDisk, "F5\r", {}, {{0, "D1000000"}}, 0, kNone, nullptr},
    {"G5 present without image", kPresentWithoutImage, "G5\r", {}, {{0, "D1000000"}}, 0, kNone, nullptr},

    // M
    {"M", kNoDisk, "M\r", {}, {{0, "00000000"}}, 1, kNone, nullptr},
    {"M1", kNoDisk, "M1\r", {}, {{0, "37000000"}}, 0, kNone, nullptr},

    // S: the ID comes before any disk check
    {"S finds the lower of two sectors", kPrepared, "S\r", One(Id(41)), {{0, "00000000"}, {65, Result(17)}}, 1,
     {{55, 255}, {65, 64}}, nullptr},
    {"S finds sector 0", kPrepared, "S\r", One(Id(0)), {{0, "00000000"}, {65, Result(0)}}, 1,
     {{55, 255}, {65, 64}}, nullptr},
    {"S finds sector 33 by its result", kPrepared, "S\r", One(Id(33)), {{0, "00000000"}, {65, "ABCD0400"}}, 1,
     {{55, 255}, {65, 64}}, nullptr},
    {"S unknown ID", kPrepared, "S\r", One(kNewId), {{0, "00000000"}, {65, "3CFF0400"}}, 0, {{55, 255}, {65, 64}},
     nullptr},
    {"S on a blank disk", kBlank, "S\r", One(std::string(12, '\0')), {{0, "00000000"},
     {55, "D9FF0000"}}, 0, kNone, nullptr},
    {"S no disk reports after the ID", kNoDisk, "S\r", One(kNewId), {{0, "00000000"}, {55, "D8FF0000"}}, 0, kNone,
     nullptr},
    {"S no disk and no ID", kNoDisk, "S\r", {}, {{0, "00000000"}}, 0, kNone, nullptr},
    {"S eleven bytes", kPrepared, "S\r", One(Id(3).substr(0, 11)), {{0, "00000000"}}, 0, kNone, nullptr},
    {"S5", kPrepared, "S5\r", {}, {{0, "3D000000"}}, 0, kNone, nullptr},

    // the dispatcher itself
    {"r5 lower case", kPrepared, "r5\r", {}, {{0, "C1000000"}}, 0, kNone, nullptr},
    {"E unknown letter", kPrepared, "E\r", {}, {{0, "C1000000"}}, 0, kNone, nullptr},
    {"CR first", kPrepared, "\rR5\r", {}, {}, 0, kNone, nullptr},
    {"LF first", kPrepared, "\nD\r", {}, {}, 0, kNone, nullptr},
    {"0x80 first", kPrepared, "\x80" "D\r", {}, {}, 0, kNone, nullptr},
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages. Without it a failure would show the raw bytes of the struct.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

// DriveTest is also used directly by the TEST_F tests below, so the parameter comes in through
// WithParamInterface instead of a second fixture derived from TestWithParam.
class HandlerTest : public DriveTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerTest, AnswersChangesAndLamp) {
  const HandlerCase& c = GetParam();
  DriveState state;
  Insert(&state, c.disk);
  std::unique_ptr<DiskImage> expected(new DiskImage);
  std::memcpy(expected.get(), image.get(), sizeof(DiskImage));
  if (c.change) c.change(expected.get());
  for (const Reply& r : c.replies) {
    if (r.atMs != 0)
      VirtualLineSendAt(line, r.atMs, r.bytes, r.paceMs);
    else
      VirtualLineSendAfterWrite(line, r.delayMs, r.bytes, r.paceMs);
  }

  ReceiveBuffer block;
  Fill(&block, c.block);
  uint32_t rest = 99;
  EXPECT_EQ(DispatchCommand(store, &state, &block, &rest), c.result);
  EXPECT_EQ(rest, 0u);
  EXPECT_EQ(Writes(), c.writes);
  EXPECT_EQ(AccessChanges(), c.access);
  EXPECT_EQ(state.modified.load(), c.change ? 1u : 0u);
  EXPECT_EQ(std::memcmp(image.get(), expected.get(), sizeof(DiskImage)), 0) << "image contents";
  EXPECT_EQ(Bytes(block.bytes, block.count), c.block) << "the command block is not overwritten";
  EXPECT_EQ(state.diskPresent.load(), c.disk == kNoDisk ? 0 : 1);
  EXPECT_EQ(state.commandsInUse.load(), 0u);
  // A sector counts as read when R handed its data over, as written when W or X stored it; nothing
  // else, no refusal and no cut data phase counts.
  const char letter = c.block.empty() ? 0 : c.block[0];
  EXPECT_EQ(state.sectorsRead.load(), letter == 'R' && c.result == 1 ? 1u : 0u);
  EXPECT_EQ(state.sectorsWritten.load(), (letter == 'W' || letter == 'X') && c.result == 1 ? 1u : 0u);
}

// Test names may hold only letters, digits and underscores, so "R5 reads sector 5" becomes
// R5_reads_sector_5. The names must stay distinct after this: two cases that differ only in
// punctuation would collide. The cast is needed because isalnum is undefined for negative values
// other than EOF.
std::string CaseName(const ::testing::TestParamInfo<HandlerCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Registers a test for each row, named like
// Commands/HandlerTest.AnswersChangesAndLamp/R5_reads_sector_5, so that a single command can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Commands, HandlerTest, ::testing::ValuesIn(kHandlerCases), CaseName);

// A change that fails keeps whatever modified said before; one that succeeds sets it.
TEST_F(DriveTest, ModifiedIsOnlyEverSet) {
  // The failed W5 is run from both values, to show that a failure neither sets nor clears the
  // flag. R5 and D succeed without changing the image, so they leave it alone as well.
  struct Case {
    std::string block, reply;
    uint32_t before, after;
  } cases[] = {
      {"W5\r", kNewData.substr(0, 1000), 1, 1}, {"W5\r", kNewData.substr(0, 1000), 0, 0},
      {"W5\r", kNewData, 1, 1},                  {"R5\r", "x", 0, 0},
      {"D\r", "", 1, 1},
  };
  for (const Case& c : cases) {
    // Every case starts over: the reset puts the virtual clock back to 0, then a new line is made,
    // and hCom1 must be pointed at it because the handlers look the line up there.
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    DriveState state;
    Insert(&state, kPrepared);
    state.modified = c.before;
    if (!c.reply.empty()) VirtualLineSendAfterWrite(line, 5, c.reply);
    ReceiveBuffer block;
    Fill(&block, c.block);
    uint32_t rest;
    DispatchCommand(store, &state, &block, &rest);
    EXPECT_EQ(state.modified.load(), c.after) << c.block << " with " << c.reply.size() << " bytes";
  }
}

// The handlers take their line from hCom1 when they start, not from where the loop read it.
TEST_F(DriveTest, HandlersUseTheLineInHCom1) {
  // The fixture's own line stays in existence, and the reply is armed on the other one. A handler
  // that kept to the old line would write there and never get its byte.
  LineId other = VirtualLineCreate();
  varnSetNumeric(store, "hCom1", other);
  DriveState state;
  Insert(&state, kPrepared);
  VirtualLineSendAfterWrite(other, 5, "x");
  ReceiveBuffer block;
  Fill(&block, "R7\r");
  uint32_t rest;
  EXPECT_EQ(DispatchCommand(store, &state, &block, &rest), 1);
  // VirtualLineWritten joins the writes, so the result and the sector data appear as one string.
  // That the data came at all shows that the reply was read from this line too, not just the
  // answer written to it.
  EXPECT_EQ(VirtualLineWritten(other), Result(7) + Data(7));
  EXPECT_EQ(VirtualLineWritten(line), "");
}

TEST_F(DriveTest, EveryFirstByte) {
  // With the letter followed by CR and no disk, each handler gives an answer of its own.
  const std::map<uint8_t, std::string> handlers = {
      {'A', "D1FF0000"}, {'B', "D1FF0000"}, {'C', "D1FF0000"}, {'D', "00800000"}, {'F', "33000000"},
      {'G', "33000000"}, {'M', "00000000"}, {'Q', "00000000"}, {'R', "D1FF0000"}, {'S', "00000000"},
      {'W', "D1FF0000"}, {'X', "D1FF0000"}, {'Z', "C1000000"},
  };
  // Bytes below 0x20 and from 0x80 up get no answer at all, printable ones without a handler get
  // C1000000. Lower-case letters belong to the second group, since the letter is compared as it
  // stands.
  for (int b = 0; b < 256; ++b) {
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    // The handlers set the lamp to 255 and 64, so a 7 that is still there at the end proves that
    // none of them touched it. Without a disk no command gets as far as a transfer.
    varnSetNumeric(store, "Access", 7);
    DriveState state;
    ReceiveBuffer block;
    // The count form of the string constructor keeps a zero byte, which a C string would lose. The
    // cast to char keeps the bit pattern of values from 128 up, and they reach the dispatcher as
    // the same bytes.
    Fill(&block, std::string(1, static_cast<char>(b)) + "\r");
    uint32_t rest = 99;
    DispatchCommand(store, &state, &block, &rest);
    std::string expected;
    auto it = handlers.find(static_cast<uint8_t>(b));
    if (it != handlers.end())
      expected = it->second;
    else if (b >= 0x20 && b <= 0x7F)
      expected = "C1000000";
    std::vector<VirtualWrite> writes = VirtualLineWrites(line);
    EXPECT_EQ(VirtualLineWritten(line), expected) << "first byte " << b;
    // For the bytes that get no answer the list is empty, and writes[0] must not be read.
    if (!writes.empty()) {
      EXPECT_EQ(writes[0].timeMs, 0u) << "first byte " << b;
    }
    EXPECT_EQ(varnGetNumeric(store, "Access"), 7) << "first byte " << b;
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(VirtualLineBaud(line), 9600u) << "first byte " << b;
  }
}

// ---- Q ----

struct BaudCase {
  std::string block;
  // Set for 31250 only. The command still answers 00000000 and returns 1 then, so the machine is
  // not told that the rate was refused; the line simply stays at 9600.
  uint32_t refused;  // a rate the line refuses, or 0
  uint32_t rateAfter;
};

// The number is read leniently: white space and a plus sign may come first, and reading stops at
// the first character that is no digit, so 1200abc gives 1200. A CR counts as white space too,
// which is why a 2400 behind it is still found. Where no number is found, as in "- 300", the rate
// is kept.
TEST_F(DriveTest, SetBaudRate) {
  const BaudCase cases[] = {
      {"Q19200\r", 0, 19200},   {"Q \t19200\r", 0, 19200}, {"Q+4800\r", 0, 4800}, {"Q1200abc\r", 0, 1200},
      {"Q57600", 0, 57600},     {"Q\r", 0, 9600},          {"Qx\r", 0, 9600},     {"Q31250\r", 31250, 9600},
      {"Q- 300\r", 0, 9600},    {"Q\r2400\r", 0, 2400},
  };
  for (const BaudCase& c : cases) {
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    varnSetNumeric(store, "Access", 7);
    if (c.refused) VirtualLineRefuseBaud(line, c.refused);
    DriveState state;
    ReceiveBuffer block;
    Fill(&block, c.block);
    uint32_t rest;
    EXPECT_EQ(DispatchCommand(store, &state, &block, &rest), 1) << c.block;
    std::vector<VirtualWrite> writes = VirtualLineWrites(line);
    ASSERT_EQ(writes.size(), 1u) << c.block;
    EXPECT_EQ(writes[0].bytes, "00000000");
    EXPECT_EQ(writes[0].timeMs, 0u);
    // The machine still listens at the old rate, so the answer has to go out before the change. At
    // ten bits a character its eight characters take about 8.3 ms at 9600 baud, which fits into
    // the 10 ms pause checked below.
    EXPECT_EQ(writes[0].baud, 9600u) << "answered at the old rate";
    EXPECT_EQ(VirtualLineBaud(line), c.rateAfter) << c.block;
    std::vector<VirtualBaudChange> changes = VirtualLineBaudChanges(line);
    if (c.rateAfter != 9600) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].timeMs, 10u) << "the change follows a 10 ms pause";
    } else {
      // A rate that was refused leaves no entry either, so this holds for the 31250 case as well
      // as for the blocks without a number.
      EXPECT_TRUE(changes.empty());
    }
    EXPECT_EQ(varnGetNumeric(store, "Access"), 7) << "Q leaves the lamp alone";
  }
}

// ---- Z ----

struct SkipCase {
  const char* name;
  std::string block;
  // Times are absolute and count from the reset, with the dispatch at 0. A burst at 200 therefore
  // makes the read end at 250, when its silence is over.
  std::vector<std::pair<uint64_t, std::string>> later;  // bytes put in the queue at a virtual time
  std::string answer;
  std::string rest;        // the block the loop serves next; empty: none
  uint32_t notTaken;       // bytes still waiting on the line afterwards, or still to come
  uint64_t endMs;
  uint64_t dropped;        // bytes the appending dropped behind the full block
};

// Z skips to the first CR. If that CR ends the block, it answers C1000000; if bytes follow, it
// answers nothing and reports them through rest, to be served as a block of their own. Without a
// CR it reads once more, appends to the same block and looks again, and after that it gives up
// silently.
TEST_F(DriveTest, SkipLine) {
  // Together with the Z this makes a block of 2001 bytes and leaves 2048 - 2001 = 47 free. The
  // burst of 10 + 3 + 97 = 110 bytes then loses 110 - 47 = 63, and the next block holds "D", CR
  // and the first 34 of the y bytes.
  const std::string fill2000 = std::string(2000, 'k');
  const SkipCase cases[] = {
      {"CR is the last byte", "Zabc\r", {}, "C1000000", "", 0, 0, 0},
      {"CR right behind the letter", "Z\r", {}, "C1000000", "", 0, 0, 0},
      {"text behind the CR is the next block", "Zabc\rD\r", {}, "", "D\r", 0, 0, 0},
      {"only the first CR counts", "Z\r\r", {}, "", "\r", 0, 0, 0},
      {"CR comes in the next read", "Zabc", {{200, "\r"}}, "C1000000", "", 0, 250, 0},
      {"next read brings CR and a command", "Zabc", {{200, "de\rM\r"}}, "", "M\r", 0, 250, 0},
      {"nothing more arrives", "Zabc", {}, "", "", 0, 1000, 0},
      {"the next read has no CR either", "Zabc", {{200, "def"}}, "", "", 0, 250, 0},
      {"the CR comes at the end of the wait", "Zabc", {{1000, "\r"}}, "C1000000", "", 0, 1050, 0},
      {"the next read comes too late", "Zabc", {{1001, "\r"}}, "", "", 1, 1000, 0},
      // A full block came from a read that already dropped the rest of its burst: nothing is read.
      {"a full block without CR", "Z" + std::string(2047, 'k'), {{0, "\rD\r"}}, "", "", 3, 0, 0},
      // Only the room left (47 bytes) is appended, the CR within it; the rest of the burst is dropped.
      {"appended up to the capacity", "Z" + fill2000, {{100, std::string(10, 'x') + "\rD\r" + std::string(97, 'y')}},
       "", "D\r" + std::string(34, 'y'), 0, 150, 63},
      {"the CR lies beyond the capacity", "Z" + fill2000, {{100, std::string(60, 'x') + "\rD\r"}}, "", "", 0, 150, 16},
  };
  for (const SkipCase& c : cases) {
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    for (const auto& l : c.later) VirtualLineSendAt(line, l.first, l.second);
    DriveState state;
    ReceiveBuffer block;
    Fill(&block, c.block);
    uint32_t rest = 99;
    DispatchCommand(store, &state, &block, &rest);
    EXPECT_EQ(VirtualLineWritten(line), c.answer) << c.name;
    if (c.rest.empty()) {
      EXPECT_EQ(rest, 0u) << c.name;
    } else {
      // TakeBlockRest is meant for a rest that is not 0, so the case stops here if nothing was
      // reported.
      ASSERT_NE(rest, 0u) << c.name;
      TakeBlockRest(&block, rest);
      EXPECT_EQ(Bytes(block.bytes, block.count), c.rest) << c.name;
      // The taken block is followed by a zero byte. Reading it stays inside the buffer, since at
      // least the Z and its CR are gone and the count is at most two below the capacity.
      EXPECT_EQ(block.bytes[block.count], 0) << c.name;
    }
    EXPECT_LE(block.count, kBlockCapacity) << c.name;
    // Both counts are needed: the three bytes behind a full block have arrived and sit in the
    // queue, while the byte due at 1001 ms has not been sent when the wait ends at 1000.
    EXPECT_EQ(VirtualLineQueued(line) + VirtualLineUnsent(line), c.notTaken) << c.name;
    EXPECT_EQ(VirtualNow(), c.endMs) << c.name;
    EXPECT_EQ(state.droppedBytes.load(), c.dropped) << c.name;
  }
}

// ---- ReadBlock ----

struct Burst {
  // Bytes that start to arrive at atMs with paceMs between them: "abcde" from 0 at a pace of 40
  // comes at 0, 40, 80, 120 and 160.
  uint64_t atMs;
  std::string bytes;
  uint32_t paceMs;
};

struct FramingCase {
  const char* name;
  std::vector<Burst> script;
  uint32_t capacity;
  uint32_t firstByteWaitMs;
  uint32_t failRead;  // the nth read fails; 0 none
  // 0 only when a read fails. Silence, a first-byte wait of 0, a capacity of 0 and dropped bytes
  // all give 1, so the caller has to look at the count to tell whether there is a block.
  int result;
  std::string block;
  uint64_t endMs;
  // On a line that waits, there is one wait for each arrival and one more for the silence at the
  // end: five bytes 40 ms apart need six. Bytes that come together share one wait.
  uint32_t lineCalls;  // waits the line was asked for (queue polls where the line cannot wait)
  uint32_t notTaken;   // bytes waiting on the line afterwards, or still to come
  uint32_t dropped;
};

// Runs one case on a new line with the clock at 0. The line is passed by pointer so that the
// fixture's member follows and does not keep the id from before the reset.
void RunFraming(DriveTest* test, LineId* line, const FramingCase& c, bool lineCannotWait) {
  VirtualLineReset();
  *line = VirtualLineCreate();
  for (const Burst& b : c.script) VirtualLineSendAt(*line, b.atMs, b.bytes, b.paceMs);
  if (c.failRead) VirtualLineFailRead(*line, c.failRead);
  if (lineCannotWait) VirtualLineRefuseWaits(*line, true);
  // The 64 bytes behind the capacity are a guard. They are filled with 0xEE and checked at the
  // end, so a store past the stated capacity shows up without leaving the vector.
  std::vector<uint8_t> buffer(c.capacity + 64, 0xEE);
  // Both outputs start with a value no case expects, so ReadBlock has to set them on every path,
  // including those that return before any wait.
  uint32_t count = 12345, dropped = 12345;
  EXPECT_EQ(ReadBlock(*line, buffer.data(), c.capacity, &count, c.firstByteWaitMs, kSilenceMs, &dropped), c.result)
      << c.name;
  EXPECT_EQ(Bytes(buffer.data(), count), c.block) << c.name;
  EXPECT_EQ(VirtualNow(), c.endMs) << c.name;
  if (lineCannotWait) {
    EXPECT_EQ(VirtualLineQueuePolls(*line), c.lineCalls) << c.name;
    // At most one and not exactly one, because a first-byte wait of 0 or a capacity of 0 returns
    // without needing a wait.
    EXPECT_LE(VirtualLineWaits(*line), 1u) << c.name << ": the refused wait is asked for once";
  } else {
    EXPECT_EQ(VirtualLineWaits(*line), c.lineCalls) << c.name;
    EXPECT_EQ(VirtualLineQueuePolls(*line), 0u) << c.name << ": a line that waits is never polled";
  }
  EXPECT_EQ(VirtualLineQueued(*line) + VirtualLineUnsent(*line), c.notTaken) << c.name;
  EXPECT_EQ(dropped, c.dropped) << c.name;
  for (size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << c.name << ": stored past capacity";
  (void)test;
}

// The first byte is taken when it arrives; a block ends exactly when the silence after its last
// byte expires; a byte exactly at the end of a wait still counts.
TEST_F(DriveTest, ReadBlockFraming) {
  // 2100 bytes are 52 more than the 2048 of the buffer, hence the 52 dropped in the cases that
  // send them.
  const std::string big = Pattern(2100, 3);
  const std::string flood(5000, 'x');
  // The flood comes at 1 ms a byte and fills the buffer at 2047 ms, after 2048 waits. Dropping is
  // then allowed for 1000 ms, which takes 1000 more waits and bytes and ends at 3047, with 5000 -
  // 3048 = 1952 bytes left. Without that bound a machine that never pauses would hold the read for
  // as long as it sends.
  const FramingCase cases[] = {
      {"quiet line", {}, 2048, 1000, 0, 1, "", 1000, 1, 0, 0},
      {"first byte at the end of the wait", {{1000, "a", 0}}, 2048, 1000, 0, 1, "a", 1050, 2, 0, 0},
      {"first byte after the wait", {{1001, "a", 0}}, 2048, 1000, 0, 1, "", 1000, 1, 1, 0},
      {"first byte wait of 0", {{0, "abc", 0}}, 2048, 0, 0, 1, "", 0, 0, 3, 0},
      {"first byte wait of 250", {}, 2048, 250, 0, 1, "", 250, 1, 0, 0},
      {"first byte late in the wait", {{737, "D\r", 0}}, 2048, 1000, 0, 1, "D\r", 787, 2, 0, 0},
      {"block at once", {{0, "W5\r", 0}}, 2048, 1000, 0, 1, "W5\r", 50, 2, 0, 0},
      {"bytes 40 ms apart stay one block", {{0, "abcde", 40}}, 2048, 1000, 0, 1, "abcde", 210, 6, 0, 0},
      {"a byte 50 ms behind still counts", {{0, "ab", 50}}, 2048, 1000, 0, 1, "ab", 100, 3, 0, 0},
      {"a byte 51 ms behind starts a new block", {{0, "ab", 51}}, 2048, 1000, 0, 1, "a", 50, 2, 1, 0},
      {"a sector at 9600 baud", {{0, Pattern(1024, 1), 1}}, 2048, 1000, 0, 1, Pattern(1024, 1), 1073, 1025, 0, 0},
      // a full buffer: the rest of its burst is read and dropped until the silence ends it
      {"2100 bytes at once", {{0, big, 0}}, 2048, 1000, 0, 1, big.substr(0, 2048), 50, 2, 0, 52},
      {"a small capacity", {{0, "abcdef", 0}}, 4, 1000, 0, 1, "abcd", 50, 2, 0, 2},
      {"filled up over two reads", {{0, big.substr(0, 2000), 0}, {20, big.substr(2000), 0}}, 2048, 1000, 0, 1,
       big.substr(0, 2048), 70, 3, 0, 52},
      {"the next burst is not dropped", {{0, big, 0}, {100, "D\r", 0}}, 2048, 1000, 0, 1, big.substr(0, 2048), 50, 2,
       2, 52},
      // ... for at most the first-byte wait after the buffer filled (at 2047 ms)
      {"a continuous flood", {{0, flood, 1}}, 2048, 1000, 0, 1, flood.substr(0, 2048), 3047, 3048, 1952, 1000},
      {"a flood with a short first-byte wait", {{0, flood, 1}}, 2048, 200, 0, 1, flood.substr(0, 2048), 2247, 2248,
       2752, 200},
      {"capacity 0", {{0, "abc", 0}}, 0, 1000, 0, 1, "", 0, 0, 3, 0},
      // a failed read ends the block with what arrived
      {"first read fails", {{0, "ab", 0}}, 2048, 1000, 1, 0, "", 0, 1, 2, 0},
      {"second read fails", {{0, "ab", 0}, {20, "cd", 0}}, 2048, 1000, 2, 0, "ab", 20, 2, 2, 0},
      {"a read fails while dropping", {{0, "abcdef", 0}}, 4, 1000, 2, 0, "abcd", 0, 1, 2, 0},
  };
  for (const FramingCase& c : cases) RunFraming(this, &line, c, false);
}

// A line that cannot wait is polled as before: every 100 ms for the first byte (ten polls in the
// 1000 ms), then every 10 ms until five polls in a row found nothing. The bounds are the same, in
// steps of the polls, and a full buffer drops the rest of its burst in the same way.
TEST_F(DriveTest, ReadBlockFramingOnALineThatCannotWait) {
  const std::string big = Pattern(2100, 3);
  // A quiet line is polled at 0, 100 and so on up to 900 and given up at 1000, so a byte at 901 is
  // missed. A wait of 250 is rounded up to 300 by its three polls. For the sector at 1 ms a byte,
  // the last byte comes at 1023, is found at 1030, and five empty polls end the block at 1080: 109
  // polls from 0 to 1080.
  const FramingCase cases[] = {
      {"quiet line", {}, 2048, 1000, 0, 1, "", 1000, 10, 0, 0},
      {"first byte at the last poll", {{900, "a", 0}}, 2048, 1000, 0, 1, "a", 950, 15, 0, 0},
      {"first byte after the last poll", {{901, "a", 0}}, 2048, 1000, 0, 1, "", 1000, 10, 1, 0},
      {"first byte wait of 0", {{0, "abc", 0}}, 2048, 0, 0, 1, "", 0, 0, 3, 0},
      {"first byte wait of 250", {}, 2048, 250, 0, 1, "", 300, 3, 0, 0},
      {"block at once", {{0, "W5\r", 0}}, 2048, 1000, 0, 1, "W5\r", 50, 6, 0, 0},
      {"bytes 40 ms apart stay one block", {{0, "abcde", 40}}, 2048, 1000, 0, 1, "abcde", 210, 22, 0, 0},
      {"a byte 50 ms behind is caught by the fifth poll", {{0, "ab", 50}}, 2048, 1000, 0, 1, "ab", 100, 11, 0, 0},
      {"a byte 51 ms behind starts a new block", {{0, "ab", 51}}, 2048, 1000, 0, 1, "a", 50, 6, 1, 0},
      {"a sector at 9600 baud", {{0, Pattern(1024, 1), 1}}, 2048, 1000, 0, 1, Pattern(1024, 1), 1080, 109, 0, 0},
      {"2100 bytes at once", {{0, big, 0}}, 2048, 1000, 0, 1, big.substr(0, 2048), 50, 6, 0, 52},
      {"filled up over two reads", {{0, big.substr(0, 2000), 0}, {20, big.substr(2000), 0}}, 2048, 1000, 0, 1,
       big.substr(0, 2048), 70, 8, 0, 52},
      {"capacity 0", {{0, "abc", 0}}, 0, 1000, 0, 1, "", 0, 0, 3, 0},
      {"first read fails", {{0, "ab", 0}}, 2048, 1000, 1, 0, "", 0, 1, 2, 0},
      {"second read fails", {{0, "ab", 0}, {20, "cd", 0}}, 2048, 1000, 2, 0, "ab", 20, 3, 2, 0},
  };
  for (const FramingCase& c : cases) RunFraming(this, &line, c, true);
}

// The platform is asked once whether the line can wait; later blocks on that line are polled
// without asking again, and are received as ever.
TEST_F(DriveTest, ARefusedWaitIsAskedForOnce) {
  VirtualLineRefuseWaits(line, true);
  VirtualLineSendAt(line, 0, "D\r");
  VirtualLineSendAt(line, 500, "M\r");
  ReceiveBuffer first, second, third;
  ReadBlock(line, first.bytes, kBlockCapacity, &first.count, kFirstByteWaitMs, kSilenceMs);
  ReadBlock(line, second.bytes, kBlockCapacity, &second.count, kFirstByteWaitMs, kSilenceMs);
  // Starts at 600, when the second block has ended, and finds nothing in ten polls 100 ms apart,
  // which gives the 1600 checked below.
  ReadBlock(line, third.bytes, kBlockCapacity, &third.count, kFirstByteWaitMs, kSilenceMs);
  EXPECT_EQ(Bytes(first.bytes, first.count), "D\r");
  EXPECT_EQ(Bytes(second.bytes, second.count), "M\r");
  EXPECT_EQ(third.count, 0u);
  EXPECT_EQ(VirtualLineWaits(line), 1u);
  // polls: 50 ms after the first block, the second found by the poll at 550, quiet until 1600
  EXPECT_EQ(VirtualNow(), 1600u);
}

// After a burst that filled the buffer, the machine's next command is a block of its own.
TEST_F(DriveTest, TheNextBurstIsTheNextBlock) {
  // The burst ends at 50 ms and the command comes at 120, well after the silence. The second read
  // starts at 50, gets its first byte at 120 and ends at 170.
  const std::string big = Pattern(2100, 9);
  VirtualLineSendAt(line, 0, big);
  VirtualLineSendAt(line, 120, "D\r");
  ReceiveBuffer first, second;
  uint32_t dropped = 0;
  ReadBlock(line, first.bytes, kBlockCapacity, &first.count, kFirstByteWaitMs, kSilenceMs, &dropped);
  EXPECT_EQ(Bytes(first.bytes, first.count), big.substr(0, kBlockCapacity));
  EXPECT_EQ(dropped, 52u);
  // dropped is handed over still holding 52 and must come back as 0: ReadBlock reports the bytes
  // of this call alone, and adding them up is left to the caller.
  ReadBlock(line, second.bytes, kBlockCapacity, &second.count, kFirstByteWaitMs, kSilenceMs, &dropped);
  EXPECT_EQ(Bytes(second.bytes, second.count), "D\r");
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(VirtualNow(), 170u);
}

// Data phases drop what the machine sends beyond a full buffer and count it in the drive state;
// the command then fails on its count as any other wrong count does.
TEST_F(DriveTest, DataPhasesDropBehindAFullBuffer) {
  // What counts as dropped is set by the 2048 bytes of the buffer, not by the length the command
  // wants: W5 with 2048 bytes drops none and still fails, because a sector takes 1024.
  struct Case {
    std::string block;
    std::string reply;
    std::string written;
    uint64_t dropped;
  } cases[] = {
      {"W5\r", Pattern(2100, 4), Result(5), 52},
      {"W5\r", Pattern(2048, 4), Result(5), 0},
      {"B5\r", Pattern(3000, 4), Result(5), 952},
      {"R5\r", Pattern(2049, 4), Result(5), 1},
      {"S\r", Pattern(2050, 4), "00000000", 2},
  };
  for (const Case& c : cases) {
    VirtualLineReset();
    line = VirtualLineCreate();
    varnSetNumeric(store, "hCom1", line);
    DriveState state;
    Insert(&state, kPrepared);
    state.droppedBytes = 7;  // counts on from what it holds
    VirtualLineSendAfterWrite(line, 5, c.reply);
    ReceiveBuffer block;
    Fill(&block, c.block);
    uint32_t rest = 0;
    EXPECT_EQ(DispatchCommand(store, &state, &block, &rest), 0) << c.block << " " << c.reply.size();
    EXPECT_EQ(VirtualLineWritten(line), c.written) << c.block << " " << c.reply.size();
    EXPECT_EQ(state.droppedBytes.load(), 7 + c.dropped) << c.block << " " << c.reply.size();
    // The first bytes of an overlong W5 or B5 would be enough for a sector or an ID, but they must
    // not be used; the length is checked before anything is stored.
    EXPECT_EQ(state.modified.load(), 0u);
    EXPECT_EQ(VirtualLineQueued(line) + VirtualLineUnsent(line), 0u) << "nothing is left to be served";
  }
}

// ---- parsing ----

TEST(SectorNumber, HexDigitValueOfEveryByte) {
  for (int c = 0; c < 256; ++c) {
    int expected = -1;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(HexDigitValue(static_cast<uint8_t>(c)), expected) << c;
  }
}

// The letter at the front is skipped without being checked. A CR right behind it means sector 0,
// and a single digit needs a CR behind it, so "R5" alone is refused. Two digits are complete in
// themselves: "R12" passes, and in "R123" the rest is ignored. The size of the disk is not checked
// here, so 80 and 165 parse and the range check of the commands refuses them with 13FF0400.
TEST(SectorNumber, Parse) {
  struct Case {
    std::string block;
    int ok;
    int sector;
  } cases[] = {
      {"R\r", 1, 0},    {"R0\r", 1, 0},    {"R5\r", 1, 5},   {"R9\r", 1, 9},    {"RF\r", 1, 15},  {"R00\r", 1, 0},
      {"R1A\r", 1, 20}, {"R99\r", 1, 99},  {"RFF\r", 1, 165}, {"R79\r", 1, 79}, {"R80\r", 1, 80}, {"R123\r", 1, 12},
      {"R12", 1, 12},   {"Ra\r", 0, 0},    {"R1a\r", 0, 0},   {"R \r", 0, 0},    {"R5", 0, 0},     {"R", 0, 0},
      {"RG\r", 0, 0},   {"R5 \r", 0, 0},   {std::string("R\0\r", 3), 0, 0},
  };
  for (const Case& c : cases) {
    // The largest number two digits can give is 165, so 222 cannot come from parsing. It must
    // survive a refusal, which shows that the output is written only on success.
    uint8_t sector = 222;
    EXPECT_EQ(ParseSectorNumber(reinterpret_cast<const uint8_t*>(c.block.data()),
                                static_cast<uint32_t>(c.block.size()), &sector),
              c.ok)
        << c.block;
    EXPECT_EQ(sector, c.ok ? c.sector : 222) << c.block;
  }
}

}  // namespace
