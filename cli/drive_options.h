// The command line of tavrin-drive.
//
//   tavrin-drive [--port DEVICE] --disk FILE [--create] [--save-at-stop] [--trace FILE] [--quiet]
//   tavrin-drive --list-cables | --help | --version
//
// Parsing is plain C++ without platform calls, so that it is tested on its own. Every option is one
// row of the table in drive_options.cpp: a row either fills a field of DriveOptions or selects a mode
// (--help, --version, ...). A new mode is one new row and one new DriveMode value; the usage text is
// made from the same table.
#pragma once
#include <cstddef>

enum DriveMode {
  DRIVE_MODE_SERVE = 0,  // serve the disk FILE on DEVICE (needs --disk; without --port, the one cable found)
  DRIVE_MODE_HELP,       // usage text on standard output, exit code 0
  DRIVE_MODE_VERSION,    // program name and version on standard output, exit code 0
  DRIVE_MODE_LIST_CABLES,  // device path of each knitting machine cable that passes its loopback test
};

struct DriveOptions {
  DriveMode mode = DRIVE_MODE_SERVE;
  const char* port = nullptr;   // --port DEVICE, or null: the one cable found; points into argv
  const char* disk = nullptr;   // --disk FILE; points into argv
  const char* trace = nullptr;  // --trace FILE, or null; points into argv
  bool create = false;          // --create
  bool saveAtStop = false;      // --save-at-stop: FILE is written at the stop only, not while serving
  bool quiet = false;           // --quiet: only warnings and the session's summary line are printed
};

// Exit codes of tavrin-drive.
enum {
  DRIVE_EXIT_OK = 0,
  DRIVE_EXIT_NOT_SAVED = 1,  // the changed disk could not be written back to FILE
  DRIVE_EXIT_USAGE = 2,      // bad command line, unusable FILE or DEVICE, no single cable without --port
};

// Parses argv[1..argc-1] into *options. Returns 1 when the command line is complete and sound.
// Returns 0 otherwise and puts a one-line reason (without the program name and without a newline)
// into message (at most size bytes, terminated); *options then holds what was parsed so far and must
// not be used. --help wins over every other option that can be parsed, so "--port x --help" asks for
// the usage text.
int ParseDriveOptions(int argc, const char* const* argv, DriveOptions* options, char* message, size_t size);

// The usage text, made from the option table; ends with a newline.
const char* DriveUsageText();
