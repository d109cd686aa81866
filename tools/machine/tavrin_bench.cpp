// tavrin-bench: how fast tavrin-drive serves a full disk over a real pseudo-terminal with the
// machine at the pace of the cable, and how much CPU it takes while the line is quiet.
//
//   tavrin-bench --drive PATH [--dir DIR] [--quiet-seconds N] [--sectors N] [--baud N]
//
// The session is the simulated machine's: format, 80 sector IDs and 80 sectors written, all read
// back. Its wall time is set against the protocol's own schedule, computed from the session's byte
// counts: every byte on the wire at the baud rate (10 bits, both directions), plus the waits the
// protocol itself makes: the 50 ms silence that ends every block the drive receives and the 10 ms
// pause at the start of every transfer. What is left over is the drive's own latency (mostly its
// 100 ms polls for the first byte of a command) and the machine's turn-around.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/machine/child_process.h"
#include "tools/machine/machine_link.h"
#include "tools/machine/machine_session.h"

namespace {

double Seconds(MachineClock::duration d) { return std::chrono::duration<double>(d).count(); }

int Fail(const std::string& what, pid_t drive) {
  std::fprintf(stderr, "tavrin-bench: %s\n", what.c_str());
  if (drive > 0) {
    int status;
    kill(drive, SIGKILL);
    WaitProgram(drive, 5000, &status);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string drivePath, dir = "out/bench";
  long quietSeconds = 20, sectors = kMachineSectors, baud = 9600;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--drive" && hasValue) drivePath = argv[++i];
    else if (a == "--dir" && hasValue) dir = argv[++i];
    else if (a == "--quiet-seconds" && hasValue) quietSeconds = std::atol(argv[++i]);
    else if (a == "--sectors" && hasValue) sectors = std::atol(argv[++i]);
    else if (a == "--baud" && hasValue) baud = std::atol(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: tavrin-bench --drive PATH [--dir DIR] [--quiet-seconds N] [--sectors N] [--baud N]\n");
      return 2;
    }
  }
  if (drivePath.empty() || quietSeconds < 1 || sectors < 1 || sectors > kMachineSectors || baud < 300) {
    std::fprintf(stderr, "tavrin-bench: --drive PATH is needed; seconds, sectors (1..80) and baud must be sound\n");
    return 2;
  }
  mkdir(dir.c_str(), 0755);
  const std::string disk = dir + "/bench.bpd";
  unlink(disk.c_str());

  MachineLink link;
  link.baud = static_cast<uint32_t>(baud);
  std::string error;
  if (!MachineOpenPty(&link, &error)) return Fail(error, -1);
  pid_t drive = StartProgram({drivePath, "--port", link.slavePath, "--disk", disk, "--create"}, dir + "/drive.log",
                             dir + "/drive.err");
  if (drive < 0) return Fail("cannot start " + drivePath + ": " + std::strerror(errno), -1);
  if (!MachineWaitForDrive(&link, 10000, &error)) return Fail(error, drive);

  // The drive on a quiet line: it polls the line every 100 ms for a command.
  std::printf("tavrin-bench: tavrin-drive on a quiet pseudo-terminal for %ld s ...\n", quietSeconds);
  std::fflush(stdout);
  double cpu0 = 0, cpu1 = 0;
  unsigned long long run0 = 0, run1 = 0;
  ProcessCpuSeconds(drive, &cpu0);
  ProcessRunNanoseconds(drive, &run0);
  const auto quietStart = MachineClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(quietSeconds));
  ProcessCpuSeconds(drive, &cpu1);
  ProcessRunNanoseconds(drive, &run1);
  const double quietWall = Seconds(MachineClock::now() - quietStart);

  std::printf("tavrin-bench: full-disk session (%ld sectors) at %ld baud ...\n", sectors, baud);
  std::fflush(stdout);
  link.bytesSent = link.bytesReceived = link.blocksSent = link.transfers = 0;
  SessionPlan plan;
  plan.sectors = static_cast<uint32_t>(sectors);
  plan.seed = 7;
  double cpuSession0 = 0, cpuSession1 = 0;
  ProcessCpuSeconds(drive, &cpuSession0);
  const auto sessionStart = MachineClock::now();
  uint64_t transfers = 0;
  if (!MachineRunSession(&link, plan, &transfers, &error)) return Fail("session failed: " + error, drive);
  const double wall = Seconds(MachineClock::now() - sessionStart);
  ProcessCpuSeconds(drive, &cpuSession1);

  kill(drive, SIGINT);
  int status = 0;
  if (!WaitProgram(drive, 10000, &status)) return Fail("tavrin-drive did not stop after SIGINT", drive);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("tavrin-drive did not end with exit code 0", -1);
  MachineClose(&link);

  const double wire = static_cast<double>(link.bytesSent + link.bytesReceived) * 10.0 / static_cast<double>(baud);
  const double silences = static_cast<double>(link.blocksSent) * 0.050;
  const double pauses = static_cast<double>(transfers) * 0.010;
  const double schedule = wire + silences + pauses;
  const double quietPerMinuteTicks = (cpu1 - cpu0) / quietWall * 60.0;
  const double quietPerMinuteRun = static_cast<double>(run1 - run0) / 1e9 / quietWall * 60.0;

  std::printf("\nfull-disk session over a pseudo-terminal, machine paced at %ld baud\n", baud);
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
  std::printf("  drive CPU during the session  %.2f s (%.2f s per minute)\n", cpuSession1 - cpuSession0,
              (cpuSession1 - cpuSession0) / wall * 60.0);
  std::printf("quiet line, %.1f s\n", quietWall);
  std::printf("  drive CPU per minute          %.1f ms (utime+stime, clock ticks of %ld ms)\n",
              quietPerMinuteTicks * 1000.0, 1000 / sysconf(_SC_CLK_TCK));
  std::printf("  drive CPU per minute          %.2f ms (scheduler run time of its threads)\n",
              quietPerMinuteRun * 1000.0);
  return 0;
}
