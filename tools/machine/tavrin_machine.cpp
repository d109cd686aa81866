// tavrin-machine: a simulated Brother knitting machine for trying and demonstrating the drive.
//
//   tavrin-machine --pty --path-file FILE [options]   creates a pseudo-terminal pair, writes the
//                                                     path of the drive's side to FILE, runs the session
//   tavrin-machine --device PATH [options]            runs the session on a tty device
//   tavrin-machine --verify IMAGE [--sectors N] [--seed N]
//                                                     checks that a disk image holds what a session wrote
// Options: --baud N (pace of the line, 9600; 0 for no pacing), --sectors N (80), --seed N (1),
//          --wait SECONDS (how long to wait for the drive to answer at all, 30).
//
// The session: format the disk (F5), write every sector's ID (B) and data (W), read them back (A, R)
// and compare. Exit code 0 when everything came back as written, 1 when not, 2 for a bad command line.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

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
    "A simulated knitting machine: formats the disk in the drive, writes the ID and data of every\n"
    "sector, reads them back and checks them. --baud 0 sends without pacing.\n";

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

}  // namespace

int main(int argc, char** argv) {
  bool usePty = false;
  const char* pathFile = nullptr;
  const char* device = nullptr;
  const char* verify = nullptr;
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
