// tavrin-bench: how fast the drive serves the machine over a real pseudo-terminal with the machine at
// the pace of the cable, how soon it answers, and what it costs while the line is quiet.
//
//   tavrin-bench --drive PATH [options]                    tavrin-drive, natively
//   tavrin-bench --wine-drive EXE --wine-run SCRIPT [--com N] [options]
//                                                          the Windows line under Wine: EXE (the
//                                                          drive over COM<N>) run by SCRIPT
//                                                          (scripts/wine-run) with the prefix in
//                                                          TAVRIN_WINEPREFIX, whose dosdevices/com<N>
//                                                          is linked to the pseudo-terminal
// Options: --dir DIR (out/bench), --quiet-seconds N (20), --answers N (200), --sectors N (80; 0 skips
//          the session), --baud N (9600), --copy-baud N (the pace of the recovery copy's sessions:
//          --baud unless given; 0 runs them without pacing).
//
// Quiet line: the drive's CPU time (the scheduler's run time of its threads) and its wake-ups (the
// times its threads were put on a CPU) per second; under Wine the same for the wine server, which
// serves the program's calls. Answers: the time from the last byte of a status command D on the wire
// to the last byte of its answer, for N commands at random moments, against its floor (the 50 ms
// silence that ends the block plus the answer's own 8 bytes). The session is the simulated machine's:
// format, 80 sector IDs and 80 sectors written, all read back. Its wall time is set against the
// protocol's own schedule, computed from the session's byte counts: every byte on the wire at the
// baud rate (10 bits, both directions), plus the waits the protocol itself makes: the 50 ms silence
// that ends every block the drive receives and the 10 ms pause at the start of every transfer. What
// is left over is the drive's own latency and the machine's turn-around.
//
// The recovery copy (tavrin-drive natively): the drive writes the changed disk back to its file
// while it serves. The benchmark watches the file's folder: each new file renamed onto the disk's
// name is one write, read as soon as it appears (and the time from its temporary's creation to the
// rename is the write's own time). For every write command the machine saw
// acknowledged, the time until the file first held it; the writes of the file per session; and the
// session's wall time and the drive's CPU time against the same session with --save-at-stop. With
// --copy-baud equal to --baud the session above is the one with copies.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/machine/child_process.h"
#include "tools/machine/machine_link.h"
#include "tools/machine/machine_session.h"

namespace {

double Seconds(MachineClock::duration d) { return std::chrono::duration<double>(d).count(); }

void Stop(pid_t pid) {
  if (pid <= 0) return;
  int status;
  kill(pid, SIGKILL);
  WaitProgram(pid, 5000, &status);
}

int Fail(const std::string& what, pid_t drive) {
  std::fprintf(stderr, "tavrin-bench: %s\n", what.c_str());
  Stop(drive);
  return 1;
}

struct Watched {
  const char* name;
  pid_t pid;
  unsigned long long run0, run1, times0, times1;
  bool lost;  // the process could not be read at a sample
};

void Sample(std::vector<Watched>* watched, bool first) {
  for (Watched& w : *watched) {
    unsigned long long run = 0, times = 0;
    if (!ProcessSchedCounts(w.pid, &run, &times)) w.lost = true;
    if (first) {
      w.run0 = run;
      w.times0 = times;
    } else {
      w.run1 = run;
      w.times1 = times;
    }
  }
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  double index = p * static_cast<double>(v.size() - 1);
  size_t lo = static_cast<size_t>(index);
  size_t hi = lo + 1 < v.size() ? lo + 1 : lo;
  double frac = index - static_cast<double>(lo);
  return v[lo] * (1 - frac) + v[hi] * frac;
}

// The disk file's versions as they appear: every file renamed onto its name in its folder
// is read at once, and kept with the time after the read (a bound on when the file held it).
struct FileWatch {
  struct Version {
    MachineClock::time_point seen;
    std::vector<uint8_t> bytes;
  };
  std::string folder, name;
  int fd = -1;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::mutex mutex;
  std::vector<Version> versions;
  // Each write's time as the watch sees it: from its temporary's creation to the rename.
  std::vector<double> writeMs;
};

void WatchLoop(FileWatch* w) {
  alignas(struct inotify_event) char buffer[8192];
  MachineClock::time_point created;
  bool writing = false;
  while (!w->stop.load()) {
    struct pollfd p = {w->fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(w->fd, buffer, sizeof buffer);
    const MachineClock::time_point now = MachineClock::now();
    bool changed = false;
    for (char* at = buffer; n > 0 && at < buffer + n;) {
      const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(at);
      at += sizeof(struct inotify_event) + e->len;
      if (e->len == 0) continue;
      if ((e->mask & IN_CREATE) && std::strncmp(e->name, ".tavrin-", 8) == 0) {
        created = now;
        writing = true;
      } else if ((e->mask & IN_MOVED_TO) && w->name == e->name) {
        changed = true;
        if (writing) w->writeMs.push_back(Seconds(now - created) * 1000.0);
        writing = false;
      }
    }
    if (!changed) continue;
    FileWatch::Version v;
    FILE* f = std::fopen((w->folder + "/" + w->name).c_str(), "rb");
    if (!f) continue;
    v.bytes.resize(kMachineImageSize);
    const size_t got = std::fread(v.bytes.data(), 1, v.bytes.size(), f);
    std::fclose(f);
    v.bytes.resize(got);
    v.seen = MachineClock::now();
    std::lock_guard<std::mutex> lock(w->mutex);
    w->versions.push_back(std::move(v));
  }
}

bool StartWatch(FileWatch* w, const std::string& folder, const std::string& name) {
  w->folder = folder;
  w->name = name;
  w->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w->fd < 0 || inotify_add_watch(w->fd, folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0) return false;
  w->thread = std::thread(WatchLoop, w);
  return true;
}

void StopWatch(FileWatch* w) {
  w->stop = true;
  if (w->thread.joinable()) w->thread.join();
  if (w->fd >= 0) close(w->fd);
  w->fd = -1;
}

struct Acknowledgement {
  char command;
  uint32_t sector;
  MachineClock::time_point at;
};

void RecordAcknowledgement(void* context, char command, uint32_t sector) {
  static_cast<std::vector<Acknowledgement>*>(context)->push_back({command, sector, MachineClock::now()});
}

// Whether a version of the file holds what the acknowledged command of the session wrote.
bool Holds(const std::vector<uint8_t>& image, const Acknowledgement& a, uint32_t seed) {
  if (image.size() != kMachineImageSize) return false;
  if (a.command == 'F') {
    for (uint32_t s = 0; s < kMachineSectors; ++s) {
      const uint8_t* record = image.data() + s * kMachineRecordSize;
      if (std::memcmp(record, "00FF0400", 8) != 0 || std::memcmp(record + 20, SectorResult(s).data(), 8) != 0)
        return false;
    }
    return true;
  }
  const uint8_t* record = image.data() + a.sector * kMachineRecordSize;
  uint8_t want[kMachineDataSize];
  if (a.command == 'B') {
    SessionSectorId(seed, a.sector, want);
    return std::memcmp(record + 8, want, kMachineIdSize) == 0;
  }
  SessionSectorData(seed, a.sector, want);
  return std::memcmp(record + 28, want, kMachineDataSize) == 0;
}

// One full-disk session of a drive, with its disk file watched.
struct CopyRun {
  bool done = false;
  double wall = 0;
  double cpuMs = 0;              // the drive's run time during the session
  uint64_t writesDuring = 0;     // versions of the file seen during the session
  uint64_t writesAfter = 0;      // ... after it, until the drive had ended (the stop's save)
  std::vector<double> delaysMs;  // per acknowledged write: until the file held it
  size_t never = 0;              // acknowledged writes that no version held
  size_t beforeTheAnswer = 0;    // ... that were in the file by the time the machine had the answer
  std::vector<double> writeMs;   // the drive's writes of the file: temporary created to renamed
};

// Runs the session on a drive that serves `diskName` (in dir), stops the drive with SIGINT (it has
// ended when this returns) and fills *run. Returns 1, or 0 with *error.
int RunWatchedSession(MachineLink* link, pid_t drive, const std::string& dir, const std::string& diskName,
                      const SessionPlan& basePlan, uint64_t* transfers, CopyRun* run, std::string* error) {
  FileWatch watch;
  if (!StartWatch(&watch, dir, diskName)) {
    *error = "cannot watch " + dir + ": " + std::strerror(errno);
    return 0;
  }
  std::vector<Acknowledgement> acks;
  SessionPlan plan = basePlan;
  plan.acknowledged = RecordAcknowledgement;
  plan.acknowledgedContext = &acks;
  unsigned long long run0 = 0, run1 = 0;
  ProcessRunNanoseconds(drive, &run0);
  const auto start = MachineClock::now();
  const int ok = MachineRunSession(link, plan, transfers, error);
  const auto end = MachineClock::now();
  ProcessRunNanoseconds(drive, &run1);
  kill(drive, SIGINT);
  int status = 0;
  const bool stopped = WaitProgram(drive, 10000, &status) == 1;
  if (!stopped) Stop(drive);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the watch reads what the stop wrote
  StopWatch(&watch);
  if (!ok) return 0;
  if (!stopped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "tavrin-drive did not stop with exit code 0 after SIGINT";
    return 0;
  }
  run->wall = Seconds(end - start);
  run->cpuMs = static_cast<double>(run1 - run0) / 1e6;
  run->writeMs = watch.writeMs;
  for (const FileWatch::Version& v : watch.versions) {
    if (v.seen < start) continue;
    if (v.seen <= end) ++run->writesDuring;
    else ++run->writesAfter;
  }
  // The first version that holds a write: no earlier one can (the disk is new and every ID and
  // sector is written once). It may have been read before the acknowledgement was taken here, since
  // the machine takes an answer as the line would deliver it, one byte time after another: such a
  // write was in the file by the time the machine had its answer, and counts 0.
  for (const Acknowledgement& a : acks) {
    bool found = false;
    for (const FileWatch::Version& v : watch.versions) {
      if (!Holds(v.bytes, a, plan.seed)) continue;
      if (v.seen <= a.at) ++run->beforeTheAnswer;
      run->delaysMs.push_back(v.seen <= a.at ? 0.0 : Seconds(v.seen - a.at) * 1000.0);
      found = true;
      break;
    }
    if (!found) ++run->never;
  }
  run->done = true;
  return 1;
}

// Starts tavrin-drive on a new disk in dir and waits until it answers.
pid_t StartNativeDrive(const std::string& drivePath, MachineLink* link, const std::string& dir,
                       const std::string& diskName, bool saveAtStop, const std::string& logName, std::string* error) {
  const std::string disk = dir + "/" + diskName;
  unlink(disk.c_str());
  std::vector<std::string> args = {drivePath, "--port", link->slavePath, "--disk", disk, "--create"};
  if (saveAtStop) args.push_back("--save-at-stop");
  pid_t drive = StartProgram(args, dir + "/" + logName + ".log", dir + "/" + logName + ".err");
  if (drive < 0) {
    *error = "cannot start the drive: " + std::string(std::strerror(errno));
    return -1;
  }
  if (!MachineWaitForDrive(link, 10000, error)) {
    Stop(drive);
    return -1;
  }
  return drive;
}

}  // namespace

int main(int argc, char** argv) {
  std::string drivePath, wineDrive, wineRun, dir = "out/bench";
  long quietSeconds = 20, sectors = kMachineSectors, baud = 9600, answers = 200, com = 57, copyBaud = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--drive" && hasValue) drivePath = argv[++i];
    else if (a == "--wine-drive" && hasValue) wineDrive = argv[++i];
    else if (a == "--wine-run" && hasValue) wineRun = argv[++i];
    else if (a == "--com" && hasValue) com = std::atol(argv[++i]);
    else if (a == "--dir" && hasValue) dir = argv[++i];
    else if (a == "--quiet-seconds" && hasValue) quietSeconds = std::atol(argv[++i]);
    else if (a == "--sectors" && hasValue) sectors = std::atol(argv[++i]);
    else if (a == "--baud" && hasValue) baud = std::atol(argv[++i]);
    else if (a == "--answers" && hasValue) answers = std::atol(argv[++i]);
    else if (a == "--copy-baud" && hasValue) copyBaud = std::atol(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: tavrin-bench --drive PATH | --wine-drive EXE --wine-run SCRIPT [--com N]\n"
                   "                    [--dir DIR] [--quiet-seconds N] [--answers N] [--sectors N] [--baud N]\n"
                   "                    [--copy-baud N]\n");
      return 2;
    }
  }
  const bool wine = !wineDrive.empty();
  const char* prefix = std::getenv("TAVRIN_WINEPREFIX");
  if (drivePath.empty() == wineDrive.empty() || (wine && (wineRun.empty() || !prefix || !*prefix)) ||
      quietSeconds < 1 || sectors < 0 || sectors > kMachineSectors || baud < 300 || answers < 1 || com < 1 ||
      (copyBaud != -1 && copyBaud != 0 && copyBaud < 300)) {
    std::fprintf(stderr,
                 "tavrin-bench: one of --drive PATH or --wine-drive EXE (with --wine-run and TAVRIN_WINEPREFIX) is "
                 "needed; seconds, answers, sectors (0..80), baud (the copy's also 0) and port must be sound\n");
    return 2;
  }
  if (copyBaud == -1) copyBaud = baud;
  mkdir(dir.c_str(), 0755);
  const std::string disk = dir + "/bench.bpd";
  unlink(disk.c_str());

  MachineLink link;
  link.baud = static_cast<uint32_t>(baud);
  std::string error;
  if (!MachineOpenPty(&link, &error)) return Fail(error, -1);
  pid_t drive = -1;
  std::string comLink;
  if (wine) {
    // A first run creates the prefix (and its dosdevices folder); the program ends at once without
    // a port number.
    int status = 0;
    pid_t prepare = StartProgram({"/bin/bash", wineRun, wineDrive}, dir + "/wine-prepare.log", dir + "/wine-prepare.err");
    if (prepare < 0 || !WaitProgram(prepare, 300000, &status)) return Fail("cannot prepare the Wine prefix", prepare);
    comLink = std::string(prefix) + "/dosdevices/com" + std::to_string(com);
    unlink(comLink.c_str());
    if (symlink(link.slavePath.c_str(), comLink.c_str()) != 0)
      return Fail("cannot link " + comLink + ": " + std::strerror(errno), -1);
    drive = StartProgram({"/bin/bash", wineRun, wineDrive, std::to_string(com)}, dir + "/drive.log", dir + "/drive.err");
  } else {
    drive = StartProgram({drivePath, "--port", link.slavePath, "--disk", disk, "--create"}, dir + "/drive.log",
                         dir + "/drive.err");
  }
  if (drive < 0) return Fail("cannot start the drive: " + std::string(std::strerror(errno)), -1);
  if (!MachineWaitForDrive(&link, wine ? 60000 : 10000, &error)) return Fail(error, drive);

  std::vector<Watched> watched;
  if (wine) {
    const std::string exeName = wineDrive.substr(wineDrive.rfind('/') + 1);
    const std::string ours = std::string("WINEPREFIX=") + prefix;
    pid_t program = FindProcess(exeName + " " + std::to_string(com), ours);
    pid_t server = FindProcess("wineserver", ours);
    if (program < 0) return Fail("cannot find the process of " + exeName, drive);
    watched.push_back({"the drive (Windows program)", program, 0, 0, 0, 0, false});
    if (server > 0) watched.push_back({"the wine server", server, 0, 0, 0, 0, false});
  } else {
    watched.push_back({"the drive", drive, 0, 0, 0, 0, false});
  }

  std::printf("tavrin-bench: %s on a quiet pseudo-terminal for %ld s ...\n", wine ? "the drive under Wine" : "tavrin-drive",
              quietSeconds);
  std::fflush(stdout);
  Sample(&watched, true);
  const auto quietStart = MachineClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(quietSeconds));
  Sample(&watched, false);
  const double quietWall = Seconds(MachineClock::now() - quietStart);

  std::printf("tavrin-bench: %ld status commands at random moments ...\n", answers);
  std::fflush(stdout);
  std::vector<double> latencies;
  std::mt19937 random(20261218);
  for (long i = 0; i < answers; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
    const uint8_t status[] = {'D', '\r'};
    if (!MachineSend(&link, status, sizeof status, &error)) return Fail("status command: " + error, drive);
    const auto sent = MachineClock::now();
    uint8_t answer[8];
    if (!MachineReceive(&link, answer, 8, kAnswerFirstByteMs, kAnswerGapMs, nullptr, &error))
      return Fail("status command: " + error, drive);
    latencies.push_back(Seconds(MachineClock::now() - sent) * 1000.0);
    if (std::memcmp(answer, "00000000", 8) != 0) return Fail("status command: unexpected answer", drive);
  }
  const double floorMs = 50.0 + Seconds(MachineWireTime(&link, 8)) * 1000.0;

  double wall = 0, schedule = 0, wire = 0, silences = 0, pauses = 0;
  uint64_t transfers = 0;
  CopyRun withCopies, atStop;
  if (sectors > 0) {
    std::printf("tavrin-bench: full-disk session (%ld sectors) at %ld baud ...\n", sectors, baud);
    std::fflush(stdout);
    link.bytesSent = link.bytesReceived = link.blocksSent = link.transfers = 0;
    SessionPlan plan;
    plan.sectors = static_cast<uint32_t>(sectors);
    plan.seed = 7;
    if (!wine && copyBaud == baud) {
      // The session of the recovery copy's figures too: its file is watched, and the drive is
      // stopped at its end.
      if (!RunWatchedSession(&link, drive, dir, "bench.bpd", plan, &transfers, &withCopies, &error))
        return Fail("session failed: " + error, -1);
      drive = -1;
      wall = withCopies.wall;
    } else {
      const auto sessionStart = MachineClock::now();
      if (!MachineRunSession(&link, plan, &transfers, &error)) return Fail("session failed: " + error, drive);
      wall = Seconds(MachineClock::now() - sessionStart);
    }
    wire = static_cast<double>(link.bytesSent + link.bytesReceived) * 10.0 / static_cast<double>(baud);
    silences = static_cast<double>(link.blocksSent) * 0.050;
    pauses = static_cast<double>(transfers) * 0.010;
    schedule = wire + silences + pauses;
  }

  if (wine) {
    for (const Watched& w : watched)
      if (w.pid != drive && std::strcmp(w.name, "the wine server") != 0) Stop(w.pid);
    Stop(drive);
    unlink(comLink.c_str());
  } else if (drive > 0) {
    kill(drive, SIGINT);
    int status = 0;
    if (!WaitProgram(drive, 10000, &status)) return Fail("tavrin-drive did not stop after SIGINT", drive);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("tavrin-drive did not end with exit code 0", -1);
  }

  if (!wine && sectors > 0) {
    // The same session with copies (unless the one above was it) and with --save-at-stop, each on a
    // drive of its own and a new disk, at the copy's pace.
    link.baud = static_cast<uint32_t>(copyBaud);
    SessionPlan plan;
    plan.sectors = static_cast<uint32_t>(sectors);
    plan.seed = 7;
    for (int pass = withCopies.done ? 1 : 0; pass < 2; ++pass) {
      const bool saveAtStop = pass == 1;
      std::printf("tavrin-drive %s: full-disk session (%ld sectors) %s ...\n",
                  saveAtStop ? "with --save-at-stop" : "with copies", sectors,
                  copyBaud ? ("at " + std::to_string(copyBaud) + " baud").c_str() : "without pacing");
      std::fflush(stdout);
      const std::string name = saveAtStop ? "bench-save-at-stop.bpd" : "bench-copies.bpd";
      const pid_t other = StartNativeDrive(drivePath, &link, dir, name, saveAtStop,
                                           saveAtStop ? "drive-save-at-stop" : "drive-copies", &error);
      if (other < 0) return Fail(error, -1);
      uint64_t ignored = 0;
      if (!RunWatchedSession(&link, other, dir, name, plan, &ignored, saveAtStop ? &atStop : &withCopies, &error))
        return Fail("session failed: " + error, -1);
    }
  }
  MachineClose(&link);

  if (wine)
    std::printf("\nthe Windows line under Wine, over a pseudo-terminal mapped as COM%ld, machine paced at %ld baud\n",
                com, baud);
  else
    std::printf("\ntavrin-drive over a pseudo-terminal, machine paced at %ld baud\n", baud);
  std::printf("quiet line, %.1f s\n", quietWall);
  for (const Watched& w : watched) {
    if (w.lost) {
      std::printf("  %-28s could not be measured (its process went away)\n", w.name);
      continue;
    }
    std::printf("  %-28s CPU %.2f ms per minute, %.2f wake-ups per second\n", w.name,
                static_cast<double>(w.run1 - w.run0) / 1e6 / quietWall * 60.0,
                static_cast<double>(w.times1 - w.times0) / quietWall);
  }
  std::printf("answer to a status command, %zu at random moments\n", latencies.size());
  std::printf("  median                        %.1f ms\n", Percentile(latencies, 0.5));
  std::printf("  95th percentile               %.1f ms\n", Percentile(latencies, 0.95));
  std::printf("  floor (silence + 8 bytes)     %.1f ms\n", floorMs);
  if (sectors > 0) {
    std::printf("full-disk session (%ld sectors)\n", sectors);
    std::printf("  bytes to the drive            %llu\n", static_cast<unsigned long long>(link.bytesSent));
    std::printf("  bytes from the drive          %llu\n", static_cast<unsigned long long>(link.bytesReceived));
    std::printf("  blocks the drive received     %llu  (50 ms silence each)\n",
                static_cast<unsigned long long>(link.blocksSent));
    std::printf("  transfers                     %llu  (10 ms pause each)\n", static_cast<unsigned long long>(transfers));
    std::printf("  protocol schedule             %.2f s  (wire %.2f s + silences %.2f s + pauses %.2f s)\n", schedule,
                wire, silences, pauses);
    std::printf("  wall time                     %.2f s\n", wall);
    std::printf("  wall time / schedule          %.3f\n", wall / schedule);
    std::printf("  beyond the schedule           %.1f ms per block\n",
                (wall - schedule) * 1000.0 / static_cast<double>(link.blocksSent));
  }
  if (withCopies.done && atStop.done) {
    const std::string pace = copyBaud ? "at " + std::to_string(copyBaud) + " baud" : "without pacing";
    std::printf("recovery copy: tavrin-drive writing its file while it serves, full-disk session %s\n", pace.c_str());
    std::printf("  acknowledged writes           %zu (format, %ld IDs, %ld sectors)\n",
                withCopies.delaysMs.size() + withCopies.never, sectors, sectors);
    if (!withCopies.delaysMs.empty()) {
      std::printf("  acknowledged to in the file   median %.0f ms, 95th percentile %.0f ms, largest %.0f ms\n",
                  Percentile(withCopies.delaysMs, 0.5), Percentile(withCopies.delaysMs, 0.95),
                  Percentile(withCopies.delaysMs, 1.0));
    }
    std::printf("  in the file by the answer     %zu of them\n", withCopies.beforeTheAnswer);
    if (!withCopies.writeMs.empty())
      std::printf("  one write of the file         median %.1f ms, largest %.1f ms (temporary created to renamed)\n",
                  Percentile(withCopies.writeMs, 0.5), Percentile(withCopies.writeMs, 1.0));
    if (withCopies.never > 0)
      std::printf("  never in the file            %zu acknowledged writes\n", withCopies.never);
    std::printf("  writes of the file            %llu during the session, %llu at the stop (with --save-at-stop: "
                "%llu and %llu)\n",
                static_cast<unsigned long long>(withCopies.writesDuring),
                static_cast<unsigned long long>(withCopies.writesAfter),
                static_cast<unsigned long long>(atStop.writesDuring),
                static_cast<unsigned long long>(atStop.writesAfter));
    std::printf("  session wall time             %.2f s with copies, %.2f s with --save-at-stop: %+.2f %%\n",
                withCopies.wall, atStop.wall, (withCopies.wall / atStop.wall - 1.0) * 100.0);
    std::printf("  the drive's CPU time          %.0f ms with copies, %.0f ms with --save-at-stop\n", withCopies.cpuMs,
                atStop.cpuMs);
  }
  return 0;
}
