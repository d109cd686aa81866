// tavrin-machine: a simulated Brother knitting machine for trying and demonstrating the drive.
//
//   tavrin-machine --pty --path-file FILE [options]   creates a pseudo-terminal pair, writes the
//                                                     path of the drive's side to FILE, runs the session
//   tavrin-machine --device PATH [options]            runs the session on a tty device
//   tavrin-machine --verify IMAGE [--sectors N] [--seed N]
//                                                     checks that a disk image holds what a session wrote
//   tavrin-machine --check-copy IMAGE --ack-log FILE --until MS [--seed N] [--seeds N,N,...]
//                  [--previous IMAGE] [--sectors N]
//                                                     checks a copy of a disk taken while a session ran
// Options: --baud N (pace of the line, 9600; 0 for no pacing), --sectors N (80), --seed N (1),
//          --wait SECONDS (how long to wait for the drive to answer at all, 30),
//          --ack-log FILE (a session appends a line to FILE for every command the drive acknowledged
//          that changed the disk: "MS LETTER SECTOR", MS the CLOCK_MONOTONIC time in milliseconds
//          when the answer came, LETTER F (format, sector 0), B (ID) or W (data); each line is
//          written at once, so it is there even when the machine is killed right after).
//
// The session: format the disk (F5), write every sector's ID (B) and data (W), read them back (A, R)
// and compare. Exit code 0 when everything came back as written, 1 when not, 2 for a bad command line.
//
// Checking a copy (a recovery copy, or a disk file written back while the session ran, taken at a
// moment MS of the same clock): the session that --seed and FILE describe ran on a disk that earlier
// sessions with the --seeds wrote. The copy must
//   - hold in every field of every record a value the field can have had: zero or formatted (mark
//     and result string), zero or the ID and data of that sector in one of the seeds' sessions, with
//     every record formatted alike (a format is one command);
//   - hold what every command acknowledged by MS left: after the format, only zero or this session's
//     values; after B or W of a sector, this session's ID or data of it;
//   - with --previous (the disk as the session found it): be that disk after exactly the first k
//     commands of this session, for a k from the number acknowledged by MS to one more than all
//     acknowledged (the one under way when the copy was taken), so a copy made in the middle of a
//     command, or of two different moments, is found out.
// Exit code 0 when the copy passes, 1 when not.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/machine/machine_link.h"
#include "tools/machine/machine_session.h"

namespace {

const char kUsage[] =
    "Usage: tavrin-machine --pty --path-file FILE [--baud N] [--sectors N] [--seed N] [--wait SECONDS]\n"
    "       tavrin-machine --device PATH [--baud N] [--sectors N] [--seed N] [--wait SECONDS]\n"
    "       tavrin-machine --verify IMAGE [--sectors N] [--seed N]\n"
    "       tavrin-machine --check-copy IMAGE --ack-log FILE --until MS [--seed N] [--seeds N,N,...]\n"
    "                      [--previous IMAGE] [--sectors N]\n"
    "A simulated knitting machine: formats the disk in the drive, writes the ID and data of every\n"
    "sector, reads them back and checks them. --baud 0 sends without pacing. --ack-log FILE logs\n"
    "every acknowledged format and write with its CLOCK_MONOTONIC time in milliseconds;\n"
    "--check-copy checks a copy of the disk taken at MS of that clock against that log.\n";

struct Progress {
  bool terminal = false;
  std::string phase;
  uint32_t lastShown = ~0u;
};

void ShowProgress(void* context, const char* phase, uint32_t done, uint32_t total) {
  Progress* p = static_cast<Progress*>(context);
  if (p->terminal) {
    const int width = 40;
    int filled = total ? static_cast<int>(done * width / total) : width;
    std::fprintf(stderr, "\r  %-10s [%.*s%*s] %2u/%u ", phase, filled, "########################################",
                 width - filled, "", done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
    return;
  }
  // Into a log: a line at the start and end of each phase and every 10 sectors.
  if (p->phase != phase) {
    p->phase = phase;
    p->lastShown = ~0u;
  }
  if (done == total || done % 10 == 0) {
    if (p->lastShown == done) return;
    p->lastShown = done;
    std::fprintf(stderr, "  %s %u/%u\n", phase, done, total);
  }
}

int ReadImage(const char* path, std::vector<uint8_t>* image) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "tavrin-machine: cannot open %s: %s\n", path, std::strerror(errno));
    return 0;
  }
  image->assign(kMachineImageSize + 1, 0);
  size_t got = 0;
  ssize_t n;
  while ((n = read(fd, image->data() + got, image->size() - got)) > 0) got += static_cast<size_t>(n);
  close(fd);
  if (got != kMachineImageSize) {
    std::fprintf(stderr, "tavrin-machine: %s is %s bytes long, a disk image is %u bytes\n", path,
                 got > kMachineImageSize ? "more than 84160" : std::to_string(got).c_str(), kMachineImageSize);
    return 0;
  }
  return 1;
}

bool ParseNumber(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseSeeds(const char* text, std::vector<uint32_t>* seeds) {
  std::string list = text;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    long v = 0;
    if (!ParseNumber(list.substr(start, comma - start).c_str(), 0, 0x7FFFFFFF, &v)) return false;
    seeds->push_back(static_cast<uint32_t>(v));
    start = comma + 1;
  }
  return !seeds->empty();
}

uint64_t MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// One line a command, in one write: a machine killed right after still leaves the line whole.
void LogAcknowledged(void* context, char letter, uint32_t sector) {
  const int fd = *static_cast<int*>(context);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%llu %c %u\n", static_cast<unsigned long long>(MonotonicMs()),
                              letter, sector);
  if (write(fd, line, static_cast<size_t>(n)) != n) {
    std::fprintf(stderr, "tavrin-machine: cannot write the acknowledgement log: %s\n", std::strerror(errno));
  }
}

struct Acknowledged {
  uint64_t ms;
  char letter;
  uint32_t sector;
};

// The commands of a session that change the disk, in the order it sends them.
std::vector<Acknowledged> SessionCommands(uint32_t sectors) {
  std::vector<Acknowledged> commands = {{0, 'F', 0}};
  for (uint32_t s = 0; s < sectors; ++s) {
    commands.push_back({0, 'B', s});
    commands.push_back({0, 'W', s});
  }
  return commands;
}

int ReadAckLog(const char* path, const std::vector<Acknowledged>& session, std::vector<Acknowledged>* log,
               std::string* error) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return 0;
  }
  unsigned long long ms;
  char letter;
  unsigned sector;
  int fields;
  while ((fields = std::fscanf(f, "%llu %c %u", &ms, &letter, &sector)) == 3) {
    const size_t i = log->size();
    if (i >= session.size() || session[i].letter != letter || session[i].sector != sector) {
      std::fclose(f);
      *error = std::string(path) + ": line " + std::to_string(i + 1) + " (" + letter + std::to_string(sector) +
               ") is not the session's next command";
      return 0;
    }
    log->push_back({ms, letter, sector});
  }
  std::fclose(f);
  if (fields != EOF) {
    *error = std::string(path) + ": line " + std::to_string(log->size() + 1) + " is not \"MS LETTER SECTOR\"";
    return 0;
  }
  return 1;
}

void ApplyCommand(uint8_t* image, const Acknowledged& c, uint32_t seed) {
  if (c.letter == 'F') {
    for (uint32_t s = 0; s < kMachineSectors; ++s) {
      uint8_t* record = image + s * kMachineRecordSize;
      std::memset(record, 0, kMachineRecordSize);
      std::memcpy(record, "00FF0400", 8);
      std::memcpy(record + 20, SectorResult(s).data(), 8);
    }
  } else if (c.letter == 'B') {
    SessionSectorId(seed, c.sector, image + c.sector * kMachineRecordSize + 8);
  } else {
    SessionSectorData(seed, c.sector, image + c.sector * kMachineRecordSize + 28);
  }
}

struct CopyCheck {
  const char* image = nullptr;
  const char* ackLog = nullptr;
  const char* previous = nullptr;
  long until = -1;
  uint32_t seed = 1;
  uint32_t sectors = kMachineSectors;
  std::vector<uint32_t> seeds;
};

int CheckCopy(const CopyCheck& check) {
  std::vector<uint8_t> copy, previous;
  if (!ReadImage(check.image, &copy)) return 1;
  if (check.previous && !ReadImage(check.previous, &previous)) return 1;
  const std::vector<Acknowledged> session = SessionCommands(check.sectors);
  std::vector<Acknowledged> log;
  std::string error;
  if (!ReadAckLog(check.ackLog, session, &log, &error)) {
    std::fprintf(stderr, "tavrin-machine: %s\n", error.c_str());
    return 1;
  }
  size_t due = 0;  // the commands acknowledged by the moment of the copy: the first `due` of the log
  while (due < log.size() && log[due].ms <= static_cast<uint64_t>(check.until)) ++due;
  std::vector<uint32_t> seeds = check.seeds;
  seeds.push_back(check.seed);

  auto fail = [&](uint32_t sector, const std::string& what) {
    std::fprintf(stderr, "tavrin-machine: %s: sector %u: %s (%zu of %zu acknowledged commands due)\n", check.image,
                 sector, what.c_str(), due, log.size());
    return 1;
  };
  static const uint8_t zero[kMachineDataSize] = {};
  bool formatted = false, blank = false;
  bool formatDue = false;
  std::vector<bool> idDue(kMachineSectors, false), dataDue(kMachineSectors, false);
  for (size_t i = 0; i < due; ++i) {
    if (log[i].letter == 'F') formatDue = true;
    if (log[i].letter == 'B') idDue[log[i].sector] = true;
    if (log[i].letter == 'W') dataDue[log[i].sector] = true;
  }
  uint8_t id[kMachineIdSize], data[kMachineDataSize];
  for (uint32_t s = 0; s < kMachineSectors; ++s) {
    const uint8_t* record = copy.data() + s * kMachineRecordSize;
    const bool markZero = std::memcmp(record, zero, 8) == 0, resultZero = std::memcmp(record + 20, zero, 8) == 0;
    const bool markSet = std::memcmp(record, "00FF0400", 8) == 0;
    const bool resultSet = std::memcmp(record + 20, SectorResult(s).data(), 8) == 0;
    if (!(markZero && resultZero) && !(markSet && resultSet))
      return fail(s, "its format mark and result string are neither blank nor formatted");
    (markSet ? formatted : blank) = true;
    if (formatted && blank) return fail(s, "some records are formatted and others blank");
    if (formatDue && !markSet) return fail(s, "not formatted, though the format was acknowledged");
    // Which session's ID and data the record holds: -1 zero, else the index in seeds.
    int idFrom = -2, dataFrom = -2;
    if (std::memcmp(record + 8, zero, kMachineIdSize) == 0) idFrom = -1;
    if (std::memcmp(record + 28, zero, kMachineDataSize) == 0) dataFrom = -1;
    for (size_t k = seeds.size(); k-- > 0;) {
      SessionSectorId(seeds[k], s, id);
      SessionSectorData(seeds[k], s, data);
      if (idFrom == -2 && std::memcmp(record + 8, id, kMachineIdSize) == 0) idFrom = static_cast<int>(k);
      if (dataFrom == -2 && std::memcmp(record + 28, data, kMachineDataSize) == 0) dataFrom = static_cast<int>(k);
    }
    if (idFrom == -2) return fail(s, "its ID is none that any session wrote (torn or foreign)");
    if (dataFrom == -2) return fail(s, "its data are none that any session wrote (torn or foreign)");
    const int now = static_cast<int>(seeds.size()) - 1;
    if (idDue[s] && idFrom != now) return fail(s, "its ID is not the one acknowledged");
    if (dataDue[s] && dataFrom != now) return fail(s, "its data are not the ones acknowledged");
    if (formatDue && (idFrom >= 0 && idFrom != now)) return fail(s, "its ID is older than the acknowledged format");
    if (formatDue && (dataFrom >= 0 && dataFrom != now))
      return fail(s, "its data are older than the acknowledged format");
  }

  std::string moment;
  if (check.previous) {
    // The disk as the session found it, then after each of its commands in turn.
    std::vector<uint8_t> state = previous;
    const size_t last = std::min(log.size() + 1, session.size());
    size_t k = 0;
    bool found = false;
    for (;; ++k) {
      if (k >= due && state == copy) {
        found = true;
        break;
      }
      if (k >= last) break;
      ApplyCommand(state.data(), session[k], check.seed);
    }
    if (!found) {
      std::fprintf(stderr,
                   "tavrin-machine: %s is not the disk after any of the first %zu to %zu commands of the session "
                   "(%zu acknowledged in all)\n",
                   check.image, due, last, log.size());
      return 1;
    }
    moment = ", the disk as it was after the session's first " + std::to_string(k) + " commands";
  }
  std::fprintf(stderr, "tavrin-machine: %s holds all %zu commands acknowledged by %ld (of %zu acknowledged)%s\n",
               check.image, due, check.until, log.size(), moment.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool usePty = false;
  const char* pathFile = nullptr;
  const char* device = nullptr;
  const char* verify = nullptr;
  const char* ackLog = nullptr;
  CopyCheck check;
  long baud = 9600, sectors = kMachineSectors, seed = 1, waitSeconds = 30;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    bool ok = true;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--pty") {
      usePty = true;
    } else if (a == "--path-file") {
      ok = value(&pathFile);
    } else if (a == "--device") {
      ok = value(&device);
    } else if (a == "--verify") {
      ok = value(&verify);
    } else if (a == "--baud") {
      ok = value(&v) && ParseNumber(v, 0, 115200, &baud) && (baud == 0 || baud >= 300);
    } else if (a == "--sectors") {
      ok = value(&v) && ParseNumber(v, 0, kMachineSectors, &sectors);
    } else if (a == "--seed") {
      ok = value(&v) && ParseNumber(v, 0, 0x7FFFFFFF, &seed);
    } else if (a == "--wait") {
      ok = value(&v) && ParseNumber(v, 1, 3600, &waitSeconds);
    } else if (a == "--ack-log") {
      ok = value(&ackLog);
    } else if (a == "--check-copy") {
      ok = value(&check.image);
    } else if (a == "--previous") {
      ok = value(&check.previous);
    } else if (a == "--until") {
      ok = value(&v) && ParseNumber(v, 0, 0x7FFFFFFFFFFFFFFF, &check.until);
    } else if (a == "--seeds") {
      ok = value(&v) && ParseSeeds(v, &check.seeds);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "tavrin-machine: bad argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }

  SessionPlan plan;
  plan.sectors = static_cast<uint32_t>(sectors);
  plan.seed = static_cast<uint32_t>(seed);

  if (check.image) {
    if (!ackLog || check.until < 0) {
      std::fprintf(stderr, "tavrin-machine: --check-copy needs --ack-log FILE and --until MS\n%s", kUsage);
      return 2;
    }
    check.ackLog = ackLog;
    check.seed = plan.seed;
    check.sectors = plan.sectors;
    return CheckCopy(check);
  }
  if (verify) {
    std::vector<uint8_t> image;
    if (!ReadImage(verify, &image)) return 1;
    std::string error;
    if (!VerifySessionImage(image.data(), plan, &error)) {
      std::fprintf(stderr, "tavrin-machine: %s does not hold what the session wrote: %s\n", verify, error.c_str());
      return 1;
    }
    std::fprintf(stderr, "tavrin-machine: %s holds the formatted disk with all %u sectors as written\n", verify,
                 plan.sectors);
    return 0;
  }
  if (usePty == (device != nullptr) || (usePty && !pathFile)) {
    std::fprintf(stderr, "tavrin-machine: give either --pty --path-file FILE or --device PATH\n%s", kUsage);
    return 2;
  }

  // The log is made before the line opens, so that a reader finds it from the start.
  int ackFd = -1;
  if (ackLog) {
    ackFd = open(ackLog, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (ackFd < 0) {
      std::fprintf(stderr, "tavrin-machine: cannot write %s: %s\n", ackLog, std::strerror(errno));
      return 1;
    }
    plan.acknowledged = LogAcknowledged;
    plan.acknowledgedContext = &ackFd;
  }

  MachineLink link;
  link.baud = static_cast<uint32_t>(baud);
  std::string error;
  if (usePty) {
    if (!MachineOpenPty(&link, &error)) {
      std::fprintf(stderr, "tavrin-machine: %s\n", error.c_str());
      return 1;
    }
    // The path appears in its file in one step, so that a reader never sees half of it.
    std::string temp = std::string(pathFile) + ".new";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f || std::fprintf(f, "%s\n", link.slavePath.c_str()) < 0 || std::fclose(f) != 0 ||
        std::rename(temp.c_str(), pathFile) != 0) {
      std::fprintf(stderr, "tavrin-machine: cannot write %s: %s\n", pathFile, std::strerror(errno));
      return 1;
    }
    std::fprintf(stderr, "tavrin-machine: the drive's side of the line is %s\n", link.slavePath.c_str());
  } else if (!MachineOpenDevice(&link, device, &error)) {
    std::fprintf(stderr, "tavrin-machine: %s\n", error.c_str());
    return 1;
  }

  std::fprintf(stderr, "tavrin-machine: waiting for the drive on %s\n", link.slavePath.c_str());
  if (!MachineWaitForDrive(&link, static_cast<int>(waitSeconds * 1000), &error)) {
    std::fprintf(stderr, "tavrin-machine: %s\n", error.c_str());
    MachineClose(&link);
    return 1;
  }
  if (baud) {
    // Estimate: every byte at the line's pace both ways, plus the drive's waits per command.
    double seconds = plan.sectors * (2.0 * (kMachineDataSize + 40) * 10.0 / baud + 4 * 0.2);
    std::fprintf(stderr, "tavrin-machine: the drive answers; a session of %u sectors at %ld baud takes about %.0f s\n",
                 plan.sectors, baud, seconds);
  } else {
    std::fprintf(stderr, "tavrin-machine: the drive answers\n");
  }

  Progress progress;
  progress.terminal = isatty(2);
  plan.progress = ShowProgress;
  plan.context = &progress;
  const auto start = MachineClock::now();
  if (!MachineRunSession(&link, plan, nullptr, &error)) {
    if (progress.terminal) std::fputc('\n', stderr);
    std::fprintf(stderr, "tavrin-machine: FAILED: %s\n", error.c_str());
    MachineClose(&link);
    return 1;
  }
  double wall = std::chrono::duration<double>(MachineClock::now() - start).count();
  std::fprintf(stderr,
               "tavrin-machine: session done in %.1f s: disk formatted, %u sectors written, read back and "
               "found equal\n",
               wall, plan.sectors);
  MachineClose(&link);
  return 0;
}
