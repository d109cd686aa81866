/*
 * Turns argv into a DriveOptions and builds the usage text, both driven by the rows of kRows.
 * ParseDriveOptions first looks for a help request, then matches each word to a row and stores its
 * effect through the row's member pointer. Conflicts and missing options are judged only after the
 * last word, so the order of options on the line does not matter. The first error ends parsing,
 * with its reason put into the caller's buffer by Say.
 */
#include "cli/drive_options.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One row per option. A row with valueName takes a value (--name VALUE or --name=VALUE) stored in
// `text`; a row without one is a switch that sets `flag` or, for a mode row (mode != SERVE), selects
// that mode. A mode row marked `alone` refuses the serving options: they would be ignored, and the
// user meant something else.
struct OptionRow {
  const char* name;
  char shortName;  // 0: none
  const char* valueName;
  DriveMode mode;
  // Has to be set in each row with a valueName, because the parser writes through it unchecked;
  // switch and mode rows leave it null.
  const char* DriveOptions::*text;
  // Has to be set in each switch row that keeps DRIVE_MODE_SERVE, where the parser sets it without
  // a null check.
  bool DriveOptions::*flag;
  // Tested through `text`, so only a row that takes a value may set this.
  bool requiredToServe;
  bool alone;
  const char* help;
};

// Row order shows to the user: it is the order of the usage text, and it decides which option is
// named first when several are missing or in conflict.
const OptionRow kRows[] = {
    {"--port", 0, "DEVICE", DRIVE_MODE_SERVE, &DriveOptions::port, nullptr, false, false,
     "serial device of the cable to the knitting machine, e.g. /dev/ttyUSB0 (left out: the one cable found)"},
    {"--disk", 0, "FILE", DRIVE_MODE_SERVE, &DriveOptions::disk, nullptr, true, false,
     "disk image (.bpd) of exactly 84160 bytes served as the diskette"},
    {"--create", 0, nullptr, DRIVE_MODE_SERVE, nullptr, &DriveOptions::create, false, false,
     "if FILE does not exist, start with a new blank disk and write it to FILE at once"},
    {"--save-at-stop", 0, nullptr, DRIVE_MODE_SERVE, nullptr, &DriveOptions::saveAtStop, false, false,
     "write a changed disk to FILE only when the drive stops, not while it serves"},
    {"--trace", 0, "FILE", DRIVE_MODE_SERVE, &DriveOptions::trace, nullptr, false, false,
     "write a trace of the serial port set-up to FILE"},
    {"--quiet", 'q', nullptr, DRIVE_MODE_SERVE, nullptr, &DriveOptions::quiet, false, false,
     "print only warnings and the summary line at the end, not each command"},
    {"--list-cables", 0, nullptr, DRIVE_MODE_LIST_CABLES, nullptr, nullptr, false, true,
     "list the cables to a knitting machine that pass their loopback test, one device a line"},
    {"--help", 'h', nullptr, DRIVE_MODE_HELP, nullptr, nullptr, false, false, "show this text and exit"},
    {"--version", 'V', nullptr, DRIVE_MODE_VERSION, nullptr, nullptr, false, false, "show the version and exit"},
};
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// The text goes through "%s" because it can quote words from the command line, where a '%' must
// not act as a format. Longer text is cut to size - 1 characters; a null or zero-sized buffer is
// skipped.
void Say(char* message, size_t size, const std::string& text) {
  if (message && size > 0) std::snprintf(message, size, "%s", text.c_str());
}

const OptionRow* FindLong(const std::string& name) {
  for (const OptionRow& row : kRows)
    if (name == row.name) return &row;
  return nullptr;
}

const OptionRow* FindShort(char c) {
  for (const OptionRow& row : kRows)
    if (row.shortName && row.shortName == c) return &row;
  return nullptr;
}

// Matches whole words only, so "--help=x" is not a help request here and later fails with "--help
// takes no value".
bool IsHelp(const char* arg) {
  const OptionRow* help = nullptr;
  for (const OptionRow& row : kRows)
    if (row.mode == DRIVE_MODE_HELP) help = &row;
  if (!help) return false;
  if (std::strcmp(arg, help->name) == 0) return true;
  return help->shortName && arg[0] == '-' && arg[1] == help->shortName && arg[2] == 0;
}

std::string BuildUsage() {
  std::string modes;
  for (const OptionRow& row : kRows) {
    if (row.mode == DRIVE_MODE_SERVE) continue;
    if (!modes.empty()) modes += " | ";
    modes += row.name;
  }
  std::string text =
      "Usage: tavrin-drive [--port DEVICE] --disk FILE [--create] [--save-at-stop] [--trace FILE]\n"
      "                    [--quiet]\n"
      "       tavrin-drive " +
      modes +
      "\n\n"
      "Stands in for the FB-100 floppy drive of a Brother knitting machine: answers the machine's\n"
      "drive commands on DEVICE and keeps the diskette in the disk image FILE. Each command received\n"
      "is shown on its own line. A changed disk is written back to FILE within about a second of\n"
      "each change, so that a killed drive or a power cut loses at most that last second. Stop with\n"
      "Ctrl-C (or SIGTERM, SIGHUP): the command under way is finished, and what is not yet in FILE\n"
      "is written. Each write replaces FILE in one step, so that FILE is never left half written.\n"
      "A cable pulled while the drive serves is said once; the changed disk is saved, and the drive\n"
      "waits for DEVICE to come back and serves on. At the end one line says how many sectors were\n"
      "read and written, and whether and where the disk was saved.\n\n"
      "Options:\n";
  for (const OptionRow& row : kRows) {
    std::string left = "  ";
    if (row.shortName) {
      left += '-';
      left += row.shortName;
      left += ", ";
    }
    left += row.name;
    if (row.valueName) {
      left += ' ';
      left += row.valueName;
    }
    // Help texts start at column 22: "  --port DEVICE" has 15 characters and gets 7 spaces. A left
    // part of 22 or more keeps its length and is followed by two spaces.
    if (left.size() < 22) left.resize(22, ' ');
    else left += "  ";
    text += left + row.help + "\n";
  }
  text +=
      "\nWithout --port the drive serves the cable to a knitting machine when exactly one is found;\n"
      "with none or several it says so, lists them, and ends with exit code 2.\n"
      "With --list-cables the exit code is 0 when at least one cable passed, 1 otherwise.\n"
      "Exit codes: 0 done (a changed disk was saved), 1 the changed disk could NOT be saved to FILE\n"
      "(a rescue copy is then written beside FILE, else in $HOME, else in /tmp, and its name shown),\n"
      "2 bad command line, FILE or DEVICE, or no single cable found without --port.\n";
  return text;
}

}  // namespace

const char* DriveUsageText() {
  // Built on the first call and kept for later ones, so the returned pointer stays valid after the
  // call.
  static const std::string usage = BuildUsage();
  return usage.c_str();
}

int ParseDriveOptions(int argc, const char* const* argv, DriveOptions* options, char* message, size_t size) {
  *options = DriveOptions();
  Say(message, size, "");

  // --help wins: a user who asks for help gets it even when the rest of the line is wrong.
  for (int i = 1; i < argc; ++i) {
    // Words after "--" are not options, so a "--help" there does not count. Before it, even a word
    // standing as a value counts: "--disk -h" asks for help.
    if (std::strcmp(argv[i], "--") == 0) break;
    if (IsHelp(argv[i])) {
      options->mode = DRIVE_MODE_HELP;
      return 1;
    }
  }

  // Indexed by row, not by spelling, so "-q --quiet" is refused as given twice.
  bool seen[kRowCount] = {};
  const OptionRow* modeRow = nullptr;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      // Every later word then falls through to "unexpected argument", since no positional
      // arguments are taken.
      optionsEnded = true;
      continue;
    }
    const OptionRow* row = nullptr;
    std::string name = arg;
    const char* inlineValue = nullptr;
    if (!optionsEnded && arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        // Points into argv rather than into `arg`, which dies at the end of this pass while
        // DriveOptions keeps the pointer. For "--port=/dev/ttyUSB0" eq is 6 and the value starts
        // at offset 7. Only the first '=' splits, so a value may itself contain one.
        inlineValue = argv[i] + eq + 1;
      }
      row = FindLong(name);
      if (!row) {
        Say(message, size, "unknown option '" + name + "'");
        return 0;
      }
    } else if (!optionsEnded && arg.size() >= 2 && arg[0] == '-') {
      // Short options cannot be bundled or carry a value: "-qV" is unknown. A lone "-" is too
      // short for this branch and becomes an unexpected argument.
      row = arg.size() == 2 ? FindShort(arg[1]) : nullptr;
      if (!row) {
        Say(message, size, "unknown option '" + arg + "'");
        return 0;
      }
    } else {
      Say(message, size, "unexpected argument '" + arg + "'");
      return 0;
    }

    const size_t index = static_cast<size_t>(row - kRows);
    if (seen[index]) {
      Say(message, size, std::string(row->name) + " is given twice");
      return 0;
    }
    seen[index] = true;

    if (!row->valueName) {
      if (inlineValue) {
        Say(message, size, std::string(row->name) + " takes no value");
        return 0;
      }
      if (row->mode != DRIVE_MODE_SERVE) {
        // A repeated mode was already refused through `seen`, so this catches two different ones,
        // such as "--list-cables --version".
        if (modeRow) {
          Say(message, size, std::string(modeRow->name) + " and " + row->name + " cannot be combined");
          return 0;
        }
        modeRow = row;
        options->mode = row->mode;
      } else {
        options->*(row->flag) = true;
      }
      continue;
    }

    const char* value = inlineValue;
    if (!value) {
      // The next word is the value, unless it is another option: "--port --disk x" lacks a DEVICE.
      if (i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] == '-')) value = argv[++i];
    }
    // Catches both a missing word and an empty one, as in "--disk=". A value that starts with "--"
    // can only be given in the "--name=VALUE" form.
    if (!value || !*value) {
      Say(message, size, std::string(row->name) + " needs a " + row->valueName);
      return 0;
    }
    options->*(row->text) = value;
  }

  // Runs after the loop so that "--quiet --list-cables" is refused just like the reverse order. A
  // mode that is not `alone` accepts serving options: "--version --quiet" still selects the
  // version.
  if (modeRow && modeRow->alone) {
    for (size_t i = 0; i < kRowCount; ++i) {
      if (seen[i] && kRows[i].mode == DRIVE_MODE_SERVE) {
        Say(message, size, std::string(modeRow->name) + " and " + kRows[i].name + " cannot be combined");
        return 0;
      }
    }
  }
  // Required options matter only for serving, so "--version" passes without --disk.
  if (options->mode != DRIVE_MODE_SERVE) return 1;
  for (const OptionRow& row : kRows) {
    if (row.requiredToServe && !(options->*(row.text))) {
      Say(message, size, std::string(row.name) + " " + row.valueName + " is missing");
      return 0;
    }
  }
  return 1;
}
