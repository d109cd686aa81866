// The command line of tavrin-drive, and how a status text is printed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/drive_options.h"
#include "cli/status_output.h"

namespace {

// Runs command lines through ParseDriveOptions and compares the outcome with tables of expected
// results, then checks the usage text and the escaping of status bytes. The two table tests on
// command lines share one path: a row's arguments go through Parse, which adds the program name
// and gathers the return value, options and message into one Parsed for the test to compare. The
// test of a short message buffer calls the parser directly, because Parse always supplies 256
// bytes. No state is kept between rows or tests.
struct Parsed {
  int ok;
  DriveOptions options;
  std::string message;
};

// The vector is taken by value, so the program name goes into a copy and the table row keeps just
// its own arguments, which the callers join for their trace afterwards.
Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tavrin-drive");
  Parsed p;
  char message[256];
  // The buffer starts without any zero byte, so the text copied into p.message ends where the
  // parser ended it. This holds for accepted lines too: the parser has to terminate the message
  // even when it has nothing to report.
  std::memset(message, 'x', sizeof message);
  p.ok = ParseDriveOptions(static_cast<int>(args.size()), args.data(), &p.options, message, sizeof message);
  p.message = message;
  return p;
}

// Makes a null pointer comparable and printable: building a std::string from null is undefined,
// and comparing two const char* values would compare addresses instead of text.
std::string Text(const char* s) { return s ? s : "(null)"; }

TEST(DriveOptions, AcceptedCommandLines) {
  struct Case {
    std::vector<const char*> args;
    DriveMode mode;
    // Null in this and the next two fields means that the option is expected to stay unset.
    const char* port;
    const char* disk;
    const char* trace;
    bool create;
    bool saveAtStop;
    // The default lets rows that do not ask for quiet leave out the last value.
    bool quiet = false;
  };
  const Case cases[] = {
      {{"--port", "/dev/ttyUSB0", "--disk", "a.bpd"}, DRIVE_MODE_SERVE, "/dev/ttyUSB0", "a.bpd", nullptr, false, false},
      {{"--disk", "a.bpd", "--port", "/dev/pts/3", "--create"}, DRIVE_MODE_SERVE, "/dev/pts/3", "a.bpd", nullptr, true, false},
      {{"--port=/dev/x", "--disk=b c.bpd", "--trace", "t.txt"}, DRIVE_MODE_SERVE, "/dev/x", "b c.bpd", "t.txt", false, false},
      {{"--create", "--trace=t", "--port", "p", "--disk", "-odd-name.bpd"}, DRIVE_MODE_SERVE, "p", "-odd-name.bpd", "t", true, false},
      // FILE written at the stop only, alone or with the other serving options, in any place.
      {{"--port", "p", "--disk", "d", "--save-at-stop"}, DRIVE_MODE_SERVE, "p", "d", nullptr, false, true},
      {{"--save-at-stop", "--create", "--disk=d", "--port=p", "--trace", "t"}, DRIVE_MODE_SERVE, "p", "d", "t", true, true},
      // Without --port the drive looks for the one cable there is.
      {{"--disk", "a.bpd"}, DRIVE_MODE_SERVE, nullptr, "a.bpd", nullptr, false, false},
      {{"--disk", "d", "--quiet"}, DRIVE_MODE_SERVE, nullptr, "d", nullptr, false, false, true},
      {{"-q", "--port", "p", "--disk", "d", "--save-at-stop"}, DRIVE_MODE_SERVE, "p", "d", nullptr, false, true, true},
      {{"--help"}, DRIVE_MODE_HELP, nullptr, nullptr, nullptr, false, false},
      {{"-h"}, DRIVE_MODE_HELP, nullptr, nullptr, nullptr, false, false},
      {{"--version"}, DRIVE_MODE_VERSION, nullptr, nullptr, nullptr, false, false},
      {{"-V"}, DRIVE_MODE_VERSION, nullptr, nullptr, nullptr, false, false},
      {{"--list-cables"}, DRIVE_MODE_LIST_CABLES, nullptr, nullptr, nullptr, false, false},
      {{"--list-cables", "--help"}, DRIVE_MODE_HELP, nullptr, nullptr, nullptr, false, false},
      // Help wins over everything, even over a line that is wrong otherwise.
      {{"--port", "p", "--bogus", "--help"}, DRIVE_MODE_HELP, nullptr, nullptr, nullptr, false, false},
      {{"--version", "--help"}, DRIVE_MODE_HELP, nullptr, nullptr, nullptr, false, false},
      // A mode needs no device or disk.
      {{"--version", "--port", "p"}, DRIVE_MODE_VERSION, "p", nullptr, nullptr, false, false},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    // The joined arguments name the failing row in the checks that follow, until the end of this
    // pass of the loop.
    SCOPED_TRACE(line);
    // A refused line ends the whole test here, so the options are compared only after a successful
    // parse.
    ASSERT_EQ(1, p.ok) << p.message;
    EXPECT_EQ(c.mode, p.options.mode);
    // For help only the mode counts. The row with "--port p --bogus --help" expects no port
    // although the line gives one, so comparing the other fields would demand more than the table
    // means to state.
    if (c.mode == DRIVE_MODE_HELP) continue;
    EXPECT_EQ(Text(c.port), Text(p.options.port));
    EXPECT_EQ(Text(c.disk), Text(p.options.disk));
    EXPECT_EQ(Text(c.trace), Text(p.options.trace));
    EXPECT_EQ(c.create, p.options.create);
    EXPECT_EQ(c.saveAtStop, p.options.saveAtStop);
    EXPECT_EQ(c.quiet, p.options.quiet);
  }
}

// The rows also fix what counts as a value: "--port --disk d" leaves --port without its DEVICE,
// while the accepted table takes "-odd-name.bpd" as a disk name. Messages use the long name, so
// "--quiet -q" is reported as --quiet given twice.
TEST(DriveOptions, RefusedCommandLinesSayWhy) {
  struct Case {
    std::vector<const char*> args;
    // The complete message, not a part of it; any change of wording in the parser has to be made
    // here as well.
    const char* reason;
  };
  const Case cases[] = {
      {{}, "--disk FILE is missing"},
      {{"--port", "p"}, "--disk FILE is missing"},
      {{"--quiet"}, "--disk FILE is missing"},
      {{"--port", "p", "--disk", "d", "--bogus"}, "unknown option '--bogus'"},
      {{"--port", "p", "--disk", "d", "-x"}, "unknown option '-x'"},
      {{"--port", "p", "--disk", "d", "extra"}, "unexpected argument 'extra'"},
      {{"--port", "p", "--disk", "d", "--", "--create"}, "unexpected argument '--create'"},
      {{"--port"}, "--port needs a DEVICE"},
      {{"--port", "--disk", "d"}, "--port needs a DEVICE"},
      {{"--port=", "--disk", "d"}, "--port needs a DEVICE"},
      {{"--port", "p", "--disk", "d", "--trace"}, "--trace needs a FILE"},
      {{"--port", "p", "--port", "q", "--disk", "d"}, "--port is given twice"},
      {{"--port", "p", "--disk", "d", "--create=yes"}, "--create takes no value"},
      {{"--version", "--version"}, "--version is given twice"},
      // Listing cables serves nothing: a device or disk on the same line is a mistake.
      {{"--list-cables", "--port", "p"}, "--list-cables and --port cannot be combined"},
      {{"--disk", "d", "--list-cables"}, "--list-cables and --disk cannot be combined"},
      {{"--list-cables", "--create"}, "--list-cables and --create cannot be combined"},
      {{"--list-cables", "--trace=t"}, "--list-cables and --trace cannot be combined"},
      {{"--list-cables", "--save-at-stop"}, "--list-cables and --save-at-stop cannot be combined"},
      {{"--port", "p", "--disk", "d", "--save-at-stop", "--save-at-stop"}, "--save-at-stop is given twice"},
      {{"--port", "p", "--disk", "d", "--save-at-stop=no"}, "--save-at-stop takes no value"},
      {{"--save-at-stop"}, "--disk FILE is missing"},
      {{"--disk", "d", "--quiet", "-q"}, "--quiet is given twice"},
      {{"--disk", "d", "--quiet=yes"}, "--quiet takes no value"},
      {{"--list-cables", "--quiet"}, "--list-cables and --quiet cannot be combined"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    // A row that fails here does not stop the loop, so its message is still compared and the
    // remaining rows still run.
    EXPECT_EQ(0, p.ok);
    EXPECT_EQ(c.reason, p.message);
  }
}

// With 12 bytes there is room for 11 characters and the terminator, so "unknown option ..." is cut
// after "unknown opt".
TEST(DriveOptions, MessageIsCutToItsBuffer) {
  const char* args[] = {"tavrin-drive", "--a-very-long-unknown-option-name"};
  DriveOptions options;
  char message[12];
  // Without this fill, a zero byte that happened to be in the buffer could hide a missing
  // terminator.
  std::memset(message, 'x', sizeof message);
  EXPECT_EQ(0, ParseDriveOptions(2, args, &options, message, sizeof message));
  EXPECT_EQ(std::string("unknown opt"), message);
}

TEST(DriveOptions, UsageNamesEveryOptionAndTheExitCodes) {
  const std::string usage = DriveUsageText();
  // Each entry is searched for as an exact substring, so spacing and punctuation matter: "[--port
  // DEVICE]" is found only if the brackets are there too.
  for (const char* word : {"--port DEVICE", "--disk FILE", "--create", "--save-at-stop", "--trace FILE", "-h, --help",
                           "-V, --version", "--list-cables", "-q, --quiet", "[--port DEVICE]", "84160",
                           "Exit codes", "within about a second", "exactly one"})
    EXPECT_NE(std::string::npos, usage.find(word)) << word;
  EXPECT_EQ('\n', usage.back());
}

// Bytes from space to '~' stay as they are in these rows, while 0x7F and above are escaped like
// control bytes, with two uppercase hex digits. A backslash is doubled: the three bytes 'a', '\',
// 0x01 become the seven characters a\\\x01.
TEST(StatusOutput, PrintableTextStaysControlBytesAreShownAsHex) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"W25", "W25"},
      {"Z some text ~!", "Z some text ~!"},
      {"", ""},
      {"\x1b[2J", "\\x1B[2J"},
      {"A\x7f\x80\xff", "A\\x7F\\x80\\xFF"},
      {"\t\n", "\\x09\\x0A"},
      // A backslash from the line cannot pass for the start of an escape.
      {"\\x41", "\\\\x41"},
      {"a\\\x01", "a\\\\\\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, PrintableStatus(c.text)) << c.text;
}

}  // namespace
