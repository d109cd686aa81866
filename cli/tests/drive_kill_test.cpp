// tavrin-drive killed as a power cut would end it: the program itself on the slave side of a
// pseudo-terminal pair, the simulated knitting machine writing sectors on the master side, and a
// SIGKILL at a random moment. After each kill the disk file holds every write that the machine saw
// acknowledged at least 2 s before, it is exactly one state the disk went through (no record torn,
// none from a later state mixed with an earlier one), and the next start removes what a kill
// during a write left behind. With --save-at-stop the file is untouched until the stop.
//
// The random choices (kill moments, commands, data) come from one seed, printed at the start;
// TAVRIN_KILL_SEED=N repeats them.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/disk_file.h"
#include "test_folder.h"
#include "tools/machine/child_process.h"
#include "tools/machine/machine_link.h"
#include "test_disk.h"
#include "tools/machine/machine_session.h"

#ifndef TAVRIN_DRIVE_PROGRAM
#error "TAVRIN_DRIVE_PROGRAM names the tavrin-drive under test"
#endif

extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = MachineClock;

constexpr long long kOldTime = 946684800123456789LL;  // what SetOldTimes sets
// How long before a kill an acknowledged write must be in the file.
constexpr auto kKeptAfter = std::chrono::milliseconds(2000);
// Each lane is a drive on a pseudo-terminal and a disk of its own, killed again and again; the lanes
// run side by side.
constexpr int kLanes = 4;
constexpr int kKillsPerLane = 26;
constexpr int kKillAfterMinMs = 300;
constexpr int kKillAfterMaxMs = 3000;
// Generous for sanitizer builds on a busy machine: a start is a few milliseconds natively.
constexpr int kDriveStartMs = 20000;

uint32_t TestSeed() {
  static const uint32_t seed = [] {
    const char* given = std::getenv("TAVRIN_KILL_SEED");
    uint32_t s = given && *given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                                 : static_cast<uint32_t>(std::random_device{}());
    std::printf("cli_drive_kill_test: seed %u (TAVRIN_KILL_SEED=%u repeats the random choices)\n", s, s);
    std::fflush(stdout);
    return s;
  }();
  return seed;
}

std::string Contents(const std::string& path) {
  Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Starts the drive with fork and execve (between them only async-signal-safe calls). It is killed
// when the thread that started it ends, so that a test run that was killed leaves no drive behind;
// every thread here waits for the drives it started.
// `home`, when given, is the drive's HOME (where a rescue copy goes when the disk's folder takes none).
pid_t StartDrive(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                 const std::string& home = "") {
  std::vector<std::string> argv = {TAVRIN_DRIVE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (home.empty() || std::strncmp(*e, "HOME=", 5) != 0) env.push_back(*e);
  if (!home.empty()) env.push_back("HOME=" + home);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  // Gone before the drive starts, so that nothing the last drive wrote is taken for this one's.
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (out > 2) close(out);
  if (err > 2) close(err);
  execve(pointers[0], pointers.data(), envp.data());
  _exit(127);
}

// Waits until the drive says that it serves, then until it answers. Asking before it has opened the
// line would cost a whole time-out: what is sent before is dropped when it opens the device.
bool WaitForDrive(MachineLink* link, const std::string& errPath, std::string* error) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDriveStartMs);
  while (Contents(errPath).find("serving ") == std::string::npos) {
    if (Clock::now() >= deadline) {
      *error = "the drive did not begin to serve:\n" + Contents(errPath);
      return false;
    }
    SleepMs(5);
  }
  return MachineWaitForDrive(link, kDriveStartMs, error) == 1;
}

// Where the lanes keep their disks: in memory, when the machine has a tmpfs at /dev/shm. A kill shows
// what reached the file, which a flush to the medium does not change; what a flush costs depends on
// the disk and on what else is written meanwhile (a build just before fills the page cache, and an
// fsync can then take seconds), so on a real disk the 2 s would measure the disk, not the drive.
// The tests of one drive further down use /tmp, a real disk, and decide on what they see.
std::string LaneBase() {
  struct statfs st;
  if (statfs("/dev/shm", &st) == 0 && st.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return "/tmp";
}

// One command of the machine: what it did to the disk, and when the machine saw it acknowledged.
struct Command {
  char kind;  // 'F' format, 'B' sector ID, 'W' sector data
  uint32_t sector;
  Bytes bytes;
  bool acknowledged = false;
  Clock::time_point ackAt;
};

// The disk after the command, as the drive makes it.
void Apply(const Command& c, Bytes* disk) {
  if (c.kind == 'F') {
    for (uint32_t s = 0; s < kMachineSectors; ++s) {
      unsigned char* record = disk->data() + s * kMachineRecordSize;
      std::memset(record, 0, kMachineRecordSize);
      std::memcpy(record, "00FF0400", 8);
      std::memcpy(record + 20, SectorResult(s).data(), 8);
    }
    return;
  }
  unsigned char* record = disk->data() + c.sector * kMachineRecordSize;
  std::memcpy(record + (c.kind == 'B' ? 8 : 28), c.bytes.data(), c.bytes.size());
}

// The machine's side of a session: an optional format, then sector IDs and data of random sectors,
// one command after the other as fast as the drive answers, until `stop` or a command fails.
void RunMachine(MachineLink* link, uint32_t seed, const std::atomic<bool>* stop, std::vector<Command>* commands) {
  std::mt19937 random(seed);
  const bool format = random() % 3 == 0;
  while (!stop->load()) {
    Command c;
    if (format && commands->empty()) {
      c.kind = 'F';
      c.sector = 0;
    } else {
      c.kind = random() % 2 ? 'W' : 'B';
      c.sector = random() % kMachineSectors;
      c.bytes = Pattern(c.kind == 'W' ? kMachineDataSize : kMachineIdSize, random());
    }
    // Listed before it is sent: once sent, the drive may have carried it out.
    commands->push_back(c);
    std::string error;
    int ok = c.kind == 'F'   ? MachineFormat(link, &error)
             : c.kind == 'B' ? MachineWriteId(link, c.sector, c.bytes.data(), &error)
                             : MachineWriteSector(link, c.sector, c.bytes.data(), &error);
    if (!ok) return;
    commands->back().acknowledged = true;
    commands->back().ackAt = Clock::now();
  }
}

// Ends a machine that waits for an answer of a drive that is gone: bytes that no answer is made of
// come in on the line, as if from the drive's side.
void WakeTheMachine(MachineLink* link) {
  const char noAnswer[] = "--gone--";
  ssize_t ignored = write(link->slaveHold, noAnswer, 8);
  (void)ignored;
}

// Names in the disk's folder that are temporaries of the disk's saves.
std::vector<std::string> Temporaries(const std::string& folder, const std::string& disk) {
  const std::string prefix = DiskTemporaryPrefix(disk);
  std::vector<std::string> found;
  for (const std::string& name : FolderEntries(folder))
    if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
  return found;
}

// What a kill found, checked against the machine's commands: the file must be the disk as it was
// after some command m, with m at least the last command acknowledged kKeptAfter before the kill.
// Returns "" when it is, else what is wrong.
std::string CheckAfterKill(const Bytes& before, const std::vector<Command>& commands, Clock::time_point killAt,
                           const Bytes& file, size_t* required, Clock::duration* oldestMissing) {
  *required = 0;
  for (size_t i = 0; i < commands.size(); ++i)
    if (commands[i].acknowledged && commands[i].ackAt + kKeptAfter <= killAt) *required = i + 1;
  if (file.size() != kMachineImageSize)
    return "the file is " + std::to_string(file.size()) + " bytes long, not " + std::to_string(kMachineImageSize);
  std::vector<Bytes> states = {before};
  for (const Command& c : commands) {
    states.push_back(states.back());
    Apply(c, &states.back());
  }
  size_t found = states.size();
  for (size_t m = states.size(); m-- > 0;) {
    if (states[m] == file) {
      found = m;
      break;
    }
  }
  if (found < states.size()) {
    // The acknowledged commands after the state found were not in the file yet.
    *oldestMissing = Clock::duration::zero();
    if (found < commands.size() && commands[found].acknowledged) *oldestMissing = killAt - commands[found].ackAt;
    if (found >= *required) return "";
    return "the file is the disk after command " + std::to_string(found) + " of " + std::to_string(commands.size()) +
           ", but command " + std::to_string(*required) + " was acknowledged " +
           std::to_string(Ms(killAt - commands[*required - 1].ackAt)) + " ms before the kill";
  }
  // No state of the disk: say which records are torn or mixed.
  std::string records;
  const Bytes& last = states.back();
  for (uint32_t s = 0; s < kMachineSectors; ++s) {
    const size_t at = s * kMachineRecordSize;
    bool known = false;
    for (const Bytes& state : states)
      known = known || std::equal(file.begin() + at, file.begin() + at + kMachineRecordSize, state.begin() + at);
    if (!known) records += " " + std::to_string(s) + "(torn)";
    else if (!std::equal(file.begin() + at, file.begin() + at + kMachineRecordSize, last.begin() + at))
      records += " " + std::to_string(s);
  }
  return "the file is no state the disk went through in " + std::to_string(commands.size()) +
         " commands; records that differ from the last:" + records;
}

struct LaneResult {
  std::vector<std::string> failures;
  int kills = 0;
  int killsWithOldAcks = 0;     // kills that had writes acknowledged kKeptAfter before them
  int killsLeavingTemporary = 0;
  uint64_t commands = 0;
  Clock::duration oldestMissing = Clock::duration::zero();  // largest age of an acknowledged write not in the file
};

// One lane: kKillsPerLane sessions on one disk, each ended by a SIGKILL, then a clean start and stop.
void RunLane(int index, uint32_t seed, LaneResult* result) {
  TestFolder folder(LaneBase());
  std::mt19937 random(seed);
  auto fail = [&](const std::string& what) {
    result->failures.push_back("lane " + std::to_string(index) + ": " + what);
  };
  const std::string disks = folder / "disks";
  const std::string disk = disks + "/patterns.bpd";
  if (folder.path.empty() || mkdir(disks.c_str(), 0755) != 0 || !WriteBytes(disk, FormattedDisk(seed))) {
    fail("cannot prepare the disk");
    return;
  }
  MachineLink link;
  link.baud = 0;
  std::string error;
  if (!MachineOpenPty(&link, &error)) {
    fail(error);
    return;
  }
  const std::string out = folder / "drive.out", err = folder / "drive.err";
  std::vector<std::string> left;  // temporaries the last kill left
  for (int kill = 0; kill <= kKillsPerLane; ++kill) {
    const std::string where = "kill " + std::to_string(kill) + ": ";
    const Bytes before = ReadBytes(disk);
    const pid_t pid = StartDrive({"--port", link.slavePath, "--disk", disk}, out, err);
    if (pid < 0) {
      fail(where + "cannot start the drive: " + std::strerror(errno));
      break;
    }
    int status = 0;
    if (!WaitForDrive(&link, err, &error)) {
      fail(where + error);
      ::kill(pid, SIGKILL);
      WaitProgram(pid, 10000, &status);
      break;
    }
    // What the last kill left is gone, and said to be gone, before the drive serves.
    if (!Temporaries(disks, disk).empty()) fail(where + "temporaries are left beside the disk at the start");
    const std::string said = Contents(err);
    for (const std::string& name : left)
      if (said.find(name) == std::string::npos)
        fail(where + "the start did not say that it removed " + name + ":\n" + said);
    if (left.empty() && said.find("removed") != std::string::npos) fail(where + "nothing was left to remove:\n" + said);

    if (kill == kKillsPerLane) {
      // The last start: stopped cleanly, with nothing changed.
      ::kill(pid, SIGINT);
      if (!WaitProgram(pid, 10000, &status) || ExitCode(status) != 0) fail("the last drive did not stop with code 0");
      if (ReadBytes(disk) != before) fail("the last drive changed the disk without a command");
      break;
    }

    std::atomic<bool> stop{false};
    std::vector<Command> commands;
    const uint32_t machineSeed = random();
    const int killAfterMs = kKillAfterMinMs + static_cast<int>(random() % (kKillAfterMaxMs - kKillAfterMinMs + 1));
    std::thread machine(RunMachine, &link, machineSeed, &stop, &commands);
    SleepMs(killAfterMs);
    const Clock::time_point killAt = Clock::now();
    ::kill(pid, SIGKILL);
    const bool ended = WaitProgram(pid, 10000, &status) == 1;
    stop = true;
    WakeTheMachine(&link);
    machine.join();
    MachineDrain(&link, 20);
    if (!ended || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      fail(where + "the drive did not end by the kill:\n" + Contents(err));
      break;
    }
    ++result->kills;
    result->commands += commands.size();
    size_t required = 0;
    Clock::duration oldestMissing{};
    const std::string wrong = CheckAfterKill(before, commands, killAt, ReadBytes(disk), &required, &oldestMissing);
    if (!wrong.empty()) {
      fail(where + "killed " + std::to_string(killAfterMs) + " ms into the session (machine seed " +
           std::to_string(machineSeed) + "): " + wrong);
      // The next session starts from what the file holds, whatever it is.
    }
    if (required > 0) ++result->killsWithOldAcks;
    result->oldestMissing = std::max(result->oldestMissing, oldestMissing);
    left = Temporaries(disks, disk);
    if (!left.empty()) ++result->killsLeavingTemporary;
    if (!wrong.empty() && !left.empty()) fail(where + "a write was under way at the kill: " + left[0]);
  }
  MachineClose(&link);
}

TEST(DriveKill, AKilledDriveLosesAtMostTheLastSecondAndNeverTearsTheFile) {
  const uint32_t seed = TestSeed();
  std::vector<LaneResult> results(kLanes);
  std::vector<std::thread> lanes;
  const auto began = Clock::now();
  for (int i = 0; i < kLanes; ++i)
    lanes.emplace_back(RunLane, i, seed * 31u + static_cast<uint32_t>(i) * 7919u, &results[i]);
  for (std::thread& t : lanes) t.join();
  int kills = 0, checked = 0, leaving = 0;
  uint64_t commands = 0;
  Clock::duration oldest{};
  for (const LaneResult& r : results) {
    for (const std::string& f : r.failures) ADD_FAILURE() << f << " (seed " << seed << ")";
    kills += r.kills;
    checked += r.killsWithOldAcks;
    leaving += r.killsLeavingTemporary;
    commands += r.commands;
    oldest = std::max(oldest, r.oldestMissing);
  }
  EXPECT_EQ(kLanes * kKillsPerLane, kills);
  std::printf("disks in %s; %d kills in %lld s, %llu commands of the machine; %d kills came at least %lld ms after an "
              "acknowledged write; %d left a temporary; the oldest acknowledged write not yet in the file at a "
              "kill was %lld ms old\n",
              LaneBase().c_str(), kills, static_cast<long long>(Ms(Clock::now() - began) / 1000),
              static_cast<unsigned long long>(commands),
              checked, static_cast<long long>(kKeptAfter.count()), leaving, static_cast<long long>(Ms(oldest)));
}

// A test of one drive on one disk, on the test's own thread.
class OneDrive : public ::testing::Test {
 protected:
  TestFolder folder;
  MachineLink link;
  pid_t pid = -1;
  std::string disks, disk;

  void SetUp() override {
    TestSeed();
    link.baud = 0;
    std::string error;
    ASSERT_EQ(1, MachineOpenPty(&link, &error)) << error;
    disks = folder / "disks";
    disk = disks + "/patterns.bpd";
    ASSERT_EQ(0, mkdir(disks.c_str(), 0755));
  }
  void TearDown() override {
    if (pid > 0) {
      int status;
      kill(pid, SIGKILL);
      WaitProgram(pid, 5000, &status);
    }
    MachineClose(&link);
  }
  void Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--port", link.slavePath, "--disk", disk};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = StartDrive(args, folder / "drive.out", folder / "drive.err");
    ASSERT_GT(pid, 0) << std::strerror(errno);
    std::string error;
    ASSERT_TRUE(WaitForDrive(&link, folder / "drive.err", &error)) << error;
  }
  // Sends the signal and waits for the end: the exit code, 128 + the signal for a kill, -1 if it
  // does not end.
  int End(int signo) {
    kill(pid, signo);
    int status = 0;
    if (!WaitProgram(pid, 10000, &status)) return -1;
    pid = -1;
    return ExitCode(status);
  }
  void Write(uint32_t sector, const Bytes& data) {
    std::string error;
    ASSERT_EQ(1, MachineWriteSector(&link, sector, data.data(), &error)) << error;
  }
  std::string Err() { return Contents(folder / "drive.err"); }
};

// Waits up to timeoutMs for `done`, looking every 10 ms.
template <typename F>
bool WaitFor(F done, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    SleepMs(10);
  }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(OneDrive, WithSaveAtStopTheFileIsUntouchedUntilTheStop) {
  struct Case {
    int signo;
    int exitCode;
    bool saved;
  };
  for (const Case& c : {Case{SIGKILL, 128 + SIGKILL, false}, Case{SIGINT, 0, true}}) {
    SCOPED_TRACE(strsignal(c.signo));
    const Bytes bytes = FormattedDisk(201);
    ASSERT_TRUE(WriteBytes(disk, bytes));
    SetOldTimes(disk);
    const ino_t inode = Inode(disk);
    ASSERT_NO_FATAL_FAILURE(Start({"--save-at-stop"}));
    std::vector<Bytes> written;
    // Longer than a copy would wait, on a quiet line and on a busy one.
    for (uint32_t sector = 0; sector < 12; ++sector) {
      written.push_back(Pattern(kMachineDataSize, 210 + sector));
      ASSERT_NO_FATAL_FAILURE(Write(sector, written.back()));
      if (sector % 4 == 3) SleepMs(600);
      EXPECT_EQ(bytes, ReadBytes(disk)) << "after sector " << sector;
      EXPECT_EQ(kOldTime, ModifiedNs(disk));
      EXPECT_EQ(inode, Inode(disk));
    }
    EXPECT_TRUE(Temporaries(disks, disk).empty());
    EXPECT_EQ(c.exitCode, End(c.signo)) << Err();
    const Bytes after = ReadBytes(disk);
    ASSERT_EQ(kMachineImageSize, after.size());
    if (c.saved) {
      for (uint32_t sector = 0; sector < written.size(); ++sector)
        EXPECT_EQ(written[sector], SectorData(after, sector));
      EXPECT_NE(std::string::npos, Err().find("the changed disk was saved to " + disk)) << Err();
    } else {
      EXPECT_EQ(bytes, after);
      EXPECT_EQ(kOldTime, ModifiedNs(disk));
    }
    EXPECT_EQ(std::vector<std::string>{"patterns.bpd"}, FolderEntries(disks));
    MachineDrain(&link, 50);
  }
}

TEST_F(OneDrive, CopiesKeepUpOnAQuietLineAndTheStopDoesNotWriteThemAgain) {
  const Bytes bytes = FormattedDisk(221);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  ASSERT_NO_FATAL_FAILURE(Start());
  Bytes expected = bytes;
  for (uint32_t sector : {3u, 40u, 79u}) {
    const Bytes data = Pattern(kMachineDataSize, 230 + sector);
    ASSERT_NO_FATAL_FAILURE(Write(sector, data));
    std::memcpy(expected.data() + sector * kMachineRecordSize + 28, data.data(), data.size());
    // On a quiet line the change is copied at once: the file holds it without a stop.
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(disk) == expected; }, 10000)) << "sector " << sector;
  }
  const ino_t copied = Inode(disk);
  EXPECT_EQ(0, End(SIGINT)) << Err();
  EXPECT_EQ(expected, ReadBytes(disk));
  EXPECT_EQ(copied, Inode(disk)) << "the stop wrote the file again although it held the disk";
  EXPECT_NE(std::string::npos, Err().find("the changed disk was saved to " + disk)) << Err();
  EXPECT_EQ(std::string::npos, Err().find("could not")) << Err();
  EXPECT_EQ(std::vector<std::string>{"patterns.bpd"}, FolderEntries(disks));
}

TEST_F(OneDrive, WhileCopiesReplaceTheFileASecondDriveIsStillRefusedByEveryName) {
  ASSERT_TRUE(WriteBytes(disk, FormattedDisk(241)));
  ASSERT_EQ(0, ::link(disk.c_str(), (folder / "hard.bpd").c_str()));
  ASSERT_EQ(0, symlink("disks/patterns.bpd", (folder / "soft.bpd").c_str()));
  const ino_t first = Inode(disk);
  ASSERT_NO_FATAL_FAILURE(Start());
  const Bytes data = Pattern(kMachineDataSize, 242);
  ASSERT_NO_FATAL_FAILURE(Write(6, data));
  // The copy replaced the file: the hard link now names the file as it was at the start.
  ASSERT_TRUE(WaitFor([&] { return Inode(disk) != first; }, 10000));
  ASSERT_TRUE(WaitFor([&] { return SectorData(ReadBytes(disk), 6) == data; }, 10000));
  for (const std::string& name : {disk, folder / "hard.bpd", folder / "soft.bpd"}) {
    SCOPED_TRACE(name);
    MachineLink second;
    second.baud = 0;
    std::string error;
    ASSERT_EQ(1, MachineOpenPty(&second, &error)) << error;
    const pid_t other = StartDrive({"--port", second.slavePath, "--disk", name}, folder / "second.out",
                                   folder / "second.err");
    int status = 0;
    ASSERT_EQ(1, WaitProgram(other, 10000, &status));
    EXPECT_EQ(2, ExitCode(status));
    const std::string said = Contents(folder / "second.err");
    EXPECT_NE(std::string::npos,
              said.find(name + ": is in use: it is being served by tavrin-drive, process " + std::to_string(pid)))
        << said;
    MachineClose(&second);
  }
  EXPECT_EQ(0, End(SIGINT)) << Err();
  EXPECT_EQ(data, SectorData(ReadBytes(disk), 6));
}

TEST_F(OneDrive, FailedCopiesAreToldOnceTriedAgainAndTheStopSaysWhatTheFileHolds) {
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  struct Case {
    const char* name;
    bool firstReachesTheFile;  // a first write is copied before the folder goes
    bool folderComesBack;      // before the stop
    int exitCode;
    const char* says;  // at the stop, after the file's name
  };
  const Case cases[] = {
      {"gone before any copy", false, false, 1, " was left as it was"},
      {"gone after a copy", true, false, 1, " holds the disk as it was then"},
      {"back before the stop", true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = FormattedDisk(251);
    ASSERT_TRUE(WriteBytes(disk, bytes));
    pid = StartDrive({"--port", link.slavePath, "--disk", disk}, folder / "drive.out", folder / "drive.err",
                     folder / "home");
    ASSERT_GT(pid, 0);
    std::string error;
    ASSERT_TRUE(WaitForDrive(&link, folder / "drive.err", &error)) << error;
    const Bytes first = Pattern(kMachineDataSize, 252), second = Pattern(kMachineDataSize, 253);
    if (c.firstReachesTheFile) {
      ASSERT_NO_FATAL_FAILURE(Write(1, first));
      ASSERT_TRUE(WaitFor([&] { return SectorData(ReadBytes(disk), 1) == first; }, 10000));
    }
    // The disk's folder goes away under the drive (moved, or its stick pulled).
    const std::string moved = folder / "moved";
    ASSERT_EQ(0, rename(disks.c_str(), moved.c_str()));
    ASSERT_NO_FATAL_FAILURE(Write(2, second));
    const std::string failing = "could not write the changed disk to " + disk +
                                ": cannot create a new file in the folder " + disks +
                                ": No such file or directory; trying again every second";
    ASSERT_TRUE(WaitFor([&] { return Err().find(failing) != std::string::npos; }, 10000)) << Err();
    SleepMs(2500);  // more tries, which are not told again
    EXPECT_EQ(1u, Count(Err(), "could not write the changed disk")) << Err();
    if (c.folderComesBack) {
      ASSERT_EQ(0, rename(moved.c_str(), disks.c_str()));
      const std::string works = "writing the changed disk to " + disk + " works again";
      EXPECT_TRUE(WaitFor([&] { return Err().find(works) != std::string::npos; }, 10000)) << Err();
      const Bytes now = ReadBytes(disk);
      EXPECT_EQ(first, SectorData(now, 1));
      EXPECT_EQ(second, SectorData(now, 2));
    }
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(1, WaitProgram(pid, 10000, &status));
    pid = -1;
    EXPECT_EQ(c.exitCode, ExitCode(status)) << Err();
    const std::string said = Err();
    if (c.exitCode == 0) {
      EXPECT_NE(std::string::npos, said.find("the changed disk was saved to " + disk)) << said;
      const Bytes saved = ReadBytes(disk);
      EXPECT_EQ(first, SectorData(saved, 1));
      EXPECT_EQ(second, SectorData(saved, 2));
    } else {
      // The rescue copy, written where the drive could, holds every change; the moved file what
      // the copies made of it.
      EXPECT_NE(std::string::npos, said.find("could not save the changed disk to " + disk)) << said;
      EXPECT_NE(std::string::npos, said.find("NOT saved; " + disk + c.says)) << said;
      const Bytes left = ReadBytes(moved + "/patterns.bpd");
      EXPECT_EQ(c.firstReachesTheFile ? first : SectorData(bytes, 1), SectorData(left, 1));
      EXPECT_EQ(SectorData(bytes, 2), SectorData(left, 2));
      // The disk's folder is gone, so the rescue copy is in the drive's HOME.
      const std::vector<std::string> home = FolderEntries(folder / "home");
      ASSERT_EQ(1u, home.size());
      const std::string rescue = folder / ("home/" + home[0]);
      EXPECT_NE(std::string::npos, said.find("the changed disk was written to " + rescue + " instead")) << said;
      const Bytes rescued = ReadBytes(rescue);
      ASSERT_EQ(kMachineImageSize, rescued.size()) << rescue;
      EXPECT_EQ(c.firstReachesTheFile ? first : SectorData(bytes, 1), SectorData(rescued, 1));
      EXPECT_EQ(second, SectorData(rescued, 2));
      unlink(rescue.c_str());
      ASSERT_EQ(0, system(("rm -rf '" + disks + "' && mv '" + moved + "' '" + disks + "'").c_str()));
    }
    EXPECT_EQ(std::vector<std::string>{"patterns.bpd"}, FolderEntries(disks));
    MachineDrain(&link, 50);
  }
}

TEST_F(OneDrive, AKillDuringACopyLeavesATemporaryThatTheNextStartRemoves) {
  const Bytes bytes = FormattedDisk(261);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, disks.c_str(), IN_CREATE), 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  std::atomic<bool> stop{false};
  std::vector<Command> commands;
  std::thread machine(RunMachine, &link, TestSeed(), &stop, &commands);
  // At the creation of a temporary the drive is stopped where it is; when the temporary is still
  // there, the copy is under way and the kill comes in the middle of it. Otherwise the drive goes on
  // and the next copy is tried.
  const std::string prefix = DiskTemporaryPrefix(disk);
  std::string caught;
  for (int tries = 0; tries < 40 && caught.empty();) {
    struct pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (char* at = buffer; n > 0 && at < buffer + n;) {
      const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(at);
      at += sizeof(struct inotify_event) + e->len;
      if (e->len == 0 || std::strncmp(e->name, prefix.c_str(), prefix.size()) != 0 || !caught.empty()) continue;
      ++tries;
      // Looked at only once every thread of the drive has stopped.
      kill(pid, SIGSTOP);
      int stopped = 0;
      if (waitpid(pid, &stopped, WUNTRACED) != pid || !WIFSTOPPED(stopped)) break;
      struct stat st;
      if (stat((disks + "/" + e->name).c_str(), &st) == 0) {
        caught = e->name;
        kill(pid, SIGKILL);
      } else {
        kill(pid, SIGCONT);
      }
    }
  }
  close(watch);
  if (caught.empty()) kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(1, WaitProgram(pid, 10000, &status));
  pid = -1;
  stop = true;
  WakeTheMachine(&link);
  machine.join();
  MachineDrain(&link, 50);
  if (caught.empty()) GTEST_SKIP() << "no copy was caught while its temporary existed; nothing was shown";

  // The file is a whole state of the disk, and the temporary is there beside it.
  size_t required = 0;
  Clock::duration oldest{};
  EXPECT_EQ("", CheckAfterKill(bytes, commands, Clock::now(), ReadBytes(disk), &required, &oldest));
  EXPECT_EQ((std::vector<std::string>{caught}), Temporaries(disks, disk));
  const Bytes killed = ReadBytes(disk);
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(Temporaries(disks, disk).empty());
  const std::string removed = "removed 1 temporary file that a drive stopped during a save had left beside " + disk;
  EXPECT_NE(std::string::npos, Err().find(removed + ": " + caught)) << Err();
  EXPECT_EQ(0, End(SIGINT)) << Err();
  EXPECT_EQ(killed, ReadBytes(disk)) << "the disk was served as the kill left it";
  EXPECT_EQ(std::vector<std::string>{"patterns.bpd"}, FolderEntries(disks));
}

}  // namespace
