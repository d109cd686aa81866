// tavrin-drive as a knitter runs it: the program itself, on the slave side of a pseudo-terminal
// pair, with the simulated knitting machine on the master side.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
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

constexpr long long kOldTime = 946684800123456789LL;  // what SetOldTimes sets

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Contents(const std::string& path) {
  std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names = FolderEntries(folder);
  std::sort(names.begin(), names.end());
  return names;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// This program only ever signals drives it started and has not yet waited for. A stop signal that
// reaches the program itself therefore comes from outside (for instance a script that kills a
// process id it remembers, after the kernel gave that id to another process), and would end the
// program with its output cut at the last flush. Before the signal ends it as it would have, the
// program says on standard error which signal came, from which process, and during which test.
char runningTest[256] = "before the first test";

void AddText(char* out, size_t* used, size_t size, const char* text) {
  while (*text && *used + 1 < size) out[(*used)++] = *text++;
  out[*used] = 0;
}

void AddNumber(char* out, size_t* used, size_t size, long value) {
  char digits[24];
  int n = 0;
  unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  if (value < 0) AddText(out, used, size, "-");
  while (n > 0) {
    const char one[2] = {digits[--n], 0};
    AddText(out, used, size, one);
  }
}

// Only async-signal-safe calls: the signal may come at any moment.
void SayWhoSentTheSignal(int signo, siginfo_t* info, void*) {
  const int savedErrno = errno;
  char text[768];
  size_t used = 0;
  text[0] = 0;
  AddText(text, &used, sizeof text, "\ncli_drive_end_to_end_test: ended by signal ");
  AddNumber(text, &used, sizeof text, signo);
  AddText(text, &used, sizeof text, " during ");
  AddText(text, &used, sizeof text, runningTest);
  if (info && info->si_code <= 0) {  // sent by a process (kill, sigqueue), not by the kernel
    AddText(text, &used, sizeof text, ", sent by process ");
    AddNumber(text, &used, sizeof text, static_cast<long>(info->si_pid));
    AddText(text, &used, sizeof text, " (user ");
    AddNumber(text, &used, sizeof text, static_cast<long>(info->si_uid));
    AddText(text, &used, sizeof text, "): ");
    char path[64] = "/proc/";
    size_t pathUsed = 6;
    AddNumber(path, &pathUsed, sizeof path, static_cast<long>(info->si_pid));
    AddText(path, &pathUsed, sizeof path, "/cmdline");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    char command[256];
    const ssize_t n = fd >= 0 ? read(fd, command, sizeof command - 1) : -1;
    if (fd >= 0) close(fd);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i)
        if (command[i] == 0) command[i] = ' ';
      command[n] = 0;
      AddText(text, &used, sizeof text, command);
    } else {
      AddText(text, &used, sizeof text, "(it has ended)");
    }
  }
  AddText(text, &used, sizeof text, "\n");
  ssize_t ignored = write(STDERR_FILENO, text, used);
  (void)ignored;
  errno = savedErrno;
  raise(signo);  // the handler was reset on entry: the default action ends the program on return
}

void WatchStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = SayWhoSentTheSignal;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) sigaction(signo, &action, nullptr);
}

// Everything a test may change about how the program starts.
struct Launch {
  std::vector<std::string> args;
  std::vector<std::string> environment;  // "NAME=value", added to the test's own
  int stdoutFd = -1;                     // -1: the file drive.out of the test's folder
  std::vector<int> closed;               // of 0, 1, 2: descriptors the program starts without
  std::vector<int> pendingSignals;       // blocked and already pending when the program starts
};

// Starts the program with fork and execve; between the two only async-signal-safe calls.
pid_t StartLaunch(const Launch& launch, const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> argv = {TAVRIN_DRIVE_PROGRAM};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& add : launch.environment) {
      size_t eq = add.find('=');
      replaced = replaced || std::strncmp(*e, add.c_str(), eq + 1) == 0;
    }
    if (!replaced) env.push_back(*e);
  }
  env.insert(env.end(), launch.environment.begin(), launch.environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  bool close0 = false, close1 = false, close2 = false;
  for (int fd : launch.closed) {
    close0 = close0 || fd == 0;
    close1 = close1 || fd == 1;
    close2 = close2 || fd == 2;
  }
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : launch.pendingSignals) sigaddset(&mask, s);

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child. It ends with this program, however this program ends, so that a test run that was
  // killed leaves no drive serving a line that nobody holds any more.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  int out = launch.stdoutFd >= 0 ? launch.stdoutFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (out > 2) close(out);
  if (err > 2) close(err);
  if (close0) close(0);
  if (close1) close(1);
  if (close2) close(2);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (int s : launch.pendingSignals) kill(getpid(), s);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

// The signals blocked in a process, from /proc/<pid>/status.
unsigned long long BlockedSignals(pid_t pid) {
  std::string status = Contents("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("SigBlk:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 7, nullptr, 16);
}

class DriveProgram : public ::testing::Test {
 protected:
  TestFolder folder;
  MachineLink link;
  pid_t pid = -1;

  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::snprintf(runningTest, sizeof runningTest, "%s.%s", test->test_suite_name(), test->name());
    WatchStopSignals();
    link.baud = 0;
    std::string error;
    ASSERT_EQ(1, MachineOpenPty(&link, &error)) << error;
  }

  void TearDown() override {
    if (pid > 0) {
      int status;
      kill(pid, SIGKILL);
      WaitProgram(pid, 5000, &status);
    }
    MachineClose(&link);
  }

  void Start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    Launch launch;
    launch.args = args;
    launch.environment = environment;
    StartWith(launch);
  }

  void StartWith(const Launch& launch) {
    pid = StartLaunch(launch, folder / "drive.out", folder / "drive.err");
    ASSERT_GT(pid, 0) << std::strerror(errno);
  }

  // Waits for the program to end by itself; -1 if it does not within the time.
  int WaitExit(int timeoutMs) {
    int status = 0;
    if (!WaitProgram(pid, timeoutMs, &status)) return -1;
    pid = -1;
    return ExitCode(status);
  }

  int Run(const std::vector<std::string>& args) {
    Start(args);
    return WaitExit(10000);
  }

  int Stop(int signo = SIGINT) {
    kill(pid, signo);
    return WaitExit(10000);
  }

  void WaitForDrive() {
    std::string error;
    ASSERT_EQ(1, MachineWaitForDrive(&link, 10000, &error)) << error << "\n" << Err();
  }

  std::string Out() { return Contents(folder / "drive.out"); }
  std::string Err() { return Contents(folder / "drive.err"); }
};

// A second program of the test: another drive on a pseudo-terminal of its own.
struct OtherDrive {
  MachineLink link;
  pid_t pid = -1;
  std::string out, err;
  ~OtherDrive() {
    if (pid > 0) {
      int status;
      kill(pid, SIGKILL);
      WaitProgram(pid, 5000, &status);
    }
    MachineClose(&link);
  }
  // Starts it serving `disk`, and waits until it answers.
  void Serve(const TestFolder& folder, const std::string& disk) {
    link.baud = 0;
    std::string error;
    ASSERT_EQ(1, MachineOpenPty(&link, &error)) << error;
    out = folder / "other.out";
    err = folder / "other.err";
    Launch launch;
    launch.args = {"--port", link.slavePath, "--disk", disk};
    pid = StartLaunch(launch, out, err);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(1, MachineWaitForDrive(&link, 10000, &error)) << error << "\n" << Contents(err);
  }
  int Stop() {
    kill(pid, SIGINT);
    int status = 0;
    if (!WaitProgram(pid, 10000, &status)) return -1;
    pid = -1;
    return ExitCode(status);
  }
};

TEST_F(DriveProgram, RefusedDiskFilesEndWithCode2AndStayAsTheyAre) {
  struct Case {
    const char* name;
    long length;  // -1: a folder, -2: no file
    bool create;
    const char* says;
  };
  const Case cases[] = {
      {"short.bpd", kMachineImageSize - 1, false, "is 84159 bytes long"},
      {"long.bpd", kMachineImageSize + 1, false, "is 84161 bytes long"},
      {"long-create.bpd", kMachineImageSize + 1, true, "is 84161 bytes long"},
      {"empty.bpd", 0, true, "is 0 bytes long"},
      {"folder.bpd", -1, false, "not a regular file"},
      {"missing.bpd", -2, false, "no such disk image file"},
      {"no-such-folder/new.bpd", -2, true, "cannot create a new disk there: its folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    std::vector<unsigned char> bytes;
    if (c.length >= 0) {
      bytes = Pattern(static_cast<size_t>(c.length), 3);
      ASSERT_TRUE(WriteBytes(path, bytes));
      SetOldTimes(path);
    } else if (c.length == -1) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    }
    std::vector<std::string> args = {"--port", link.slavePath, "--disk", path};
    if (c.create) args.push_back("--create");
    EXPECT_EQ(2, Run(args));
    const std::string err = Err();
    EXPECT_NE(std::string::npos, err.find(path)) << err;
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    EXPECT_EQ("", Out());
    if (c.length >= 0) {
      EXPECT_EQ(bytes, ReadBytes(path));
      EXPECT_EQ(kOldTime, ModifiedNs(path));
    }
    if (c.length == -2) {
      EXPECT_EQ(-1, ModifiedNs(path)) << "nothing is created without --create";
    }
  }
}

TEST_F(DriveProgram, RefusedDevicesSayWhatIsWrongAndCreateNoDisk) {
  ASSERT_TRUE(WriteBytes(folder / "not-a-tty", {1, 2, 3}));
  OtherDrive other;
  ASSERT_TRUE(WriteBytes(folder / "other.bpd", FormattedDisk(5)));
  ASSERT_NO_FATAL_FAILURE(other.Serve(folder, folder / "other.bpd"));
  struct Case {
    std::string device;
    std::string says;
  };
  const Case cases[] = {
      {folder / "no-such-device", folder / "no-such-device: the device could not be opened: No such file"},
      {folder / "not-a-tty", folder / "not-a-tty is not a serial device (code -102)"},
      {"/dev/null", "/dev/null is not a serial device"},
      {"/dev/ptmx", "/dev/ptmx is the master side of a pseudo-terminal; give the other side"},
      {other.link.slavePath, other.link.slavePath + " is in use by another program (tavrin-drive, process " +
                                 std::to_string(other.pid) + "); stop it first"},
      {"", "--port needs a DEVICE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string disk = folder / "new.bpd";
    EXPECT_EQ(2, Run({"--port=" + c.device, "--disk", disk, "--create"}));
    EXPECT_NE(std::string::npos, Err().find(c.says)) << Err();
    EXPECT_EQ(std::string::npos, Err().find("Inappropriate ioctl")) << Err();
    EXPECT_EQ(std::string::npos, Err().find("temporarily unavailable")) << Err();
    EXPECT_EQ(-1, ModifiedNs(disk));
  }
  // The drive that holds the device went on serving.
  std::string error;
  EXPECT_EQ(1, MachineExchange(&other.link, "D\r", "00000000", &error)) << error;
  EXPECT_EQ(0, other.Stop());
}

TEST_F(DriveProgram, ATraceThatWouldOverwriteTheDiskOrTheDeviceIsRefusedAndNothingIsTouched) {
  const std::string disk = folder / "patterns.bpd";
  std::vector<unsigned char> bytes = FormattedDisk(61);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  SetOldTimes(disk);
  ASSERT_EQ(0, ::link(disk.c_str(), (folder / "hard.bpd").c_str()));
  ASSERT_EQ(0, symlink("patterns.bpd", (folder / "soft.txt").c_str()));
  ASSERT_EQ(0, symlink(link.slavePath.c_str(), (folder / "device-link").c_str()));
  struct Case {
    std::string trace;
    std::string disk;  // "": the formatted disk
    std::string says;
  };
  const Case cases[] = {
      {disk, "", "is the disk image " + disk + " itself"},
      {folder / "hard.bpd", "", "is the disk image " + disk + " itself"},
      {folder / "soft.txt", "", "is the disk image " + disk + " itself"},
      {folder / "./patterns.bpd", folder / "soft.txt", "is the disk image"},
      {link.slavePath, "", "is the device " + link.slavePath + " itself"},
      {folder / "device-link", "", "is the device " + link.slavePath + " itself"},
      // A new disk and its trace under one name.
      {folder / "new.bpd", folder / "new.bpd", "names the same file as the disk image"},
      {folder / "sub/../new.bpd", folder / "new.bpd", "names the same file as the disk image"},
      // A trace that cannot be created is named as the trace, not as the device.
      {folder / "no-such-folder/trace.txt", "", folder / "no-such-folder/trace.txt: the trace file could not be created: No such file"},
  };
  ASSERT_EQ(0, mkdir((folder / "sub").c_str(), 0755));
  const std::vector<std::string> before = SortedEntries(folder.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const std::string served = c.disk.empty() ? disk : c.disk;
    EXPECT_EQ(2, Run({"--port", link.slavePath, "--disk", served, "--trace", c.trace, "--create"}));
    const std::string err = Err();
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    EXPECT_EQ(std::string::npos, err.find(link.slavePath + ": the trace")) << err;
    EXPECT_EQ(bytes, ReadBytes(disk));
    EXPECT_EQ(kOldTime, ModifiedNs(disk));
    std::vector<std::string> after = SortedEntries(folder.path);
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const std::string& n) { return n == "drive.out" || n == "drive.err"; }),
                after.end());
    std::vector<std::string> expected = before;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& n) { return n == "drive.out" || n == "drive.err"; }),
                   expected.end());
    EXPECT_EQ(expected, after);
  }
  // The device still works as a line.
  Start({"--port", link.slavePath, "--disk", disk});
  WaitForDrive();
  EXPECT_EQ(0, Stop());
  EXPECT_EQ(kOldTime, ModifiedNs(disk));
}

TEST_F(DriveProgram, HelpVersionAndUnknownOptions) {
  EXPECT_EQ(0, Run({"--help"}));
  EXPECT_EQ(0u, Out().find("Usage: tavrin-drive [--port DEVICE] --disk FILE")) << Out();
  EXPECT_EQ("", Err());
  EXPECT_EQ(0, Run({"--version"}));
  EXPECT_EQ(0u, Out().find("tavrin-drive ")) << Out();
  EXPECT_EQ(2, Run({"--port", link.slavePath, "--disk", folder / "d.bpd", "--colour"}));
  EXPECT_EQ("", Out());
  EXPECT_EQ(0u, Err().find("tavrin-drive: unknown option '--colour'")) << Err();
  EXPECT_NE(std::string::npos, Err().find("Usage:")) << Err();
}

TEST_F(DriveProgram, CreateWritesTheBlankDiskAtOnceAndTheSessionAtTheEnd) {
  const std::string disk = folder / "new.bpd";
  const std::string trace = folder / "trace.txt";
  Start({"--port", link.slavePath, "--disk", disk, "--create", "--trace", trace});
  WaitForDrive();
  EXPECT_EQ(std::vector<unsigned char>(kMachineImageSize, 0), ReadBytes(disk)) << "the new disk exists at once";
  struct stat st;
  ASSERT_EQ(0, stat(disk.c_str(), &st));
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);

  SessionPlan plan;
  plan.sectors = 3;
  plan.seed = 11;
  std::string error;
  ASSERT_EQ(1, MachineRunSession(&link, plan, nullptr, &error)) << error;
  EXPECT_EQ(0, Stop());

  std::vector<unsigned char> image = ReadBytes(disk);
  ASSERT_EQ(kMachineImageSize, image.size());
  EXPECT_EQ(1, VerifySessionImage(image.data(), plan, &error)) << error;
  EXPECT_NE(std::string::npos, Err().find("the changed disk was saved to " + disk)) << Err();
  EXPECT_EQ(std::vector<std::string>({"drive.err", "drive.out", "new.bpd", "trace.txt"}), SortedEntries(folder.path));

  // Each received command on its own line, in words with the command after them, after the text
  // shown when serving began; the machine's status question may have been asked more than once
  // while the drive was starting.
  std::vector<std::string> lines = Lines(Out());
  ASSERT_GE(lines.size(), 2u) << Out();
  size_t i = 1;
  while (i < lines.size() && lines[i] == "Checking for a disk (D)") ++i;
  EXPECT_GT(i, 1u) << Out();
  std::vector<std::string> commands(lines.begin() + static_cast<long>(i), lines.end());
  EXPECT_EQ(std::vector<std::string>({"Formatting the disk (F5)", "Writing the ID of sector 0 (B0)",
                                      "Writing sector 0 (W0)", "Writing the ID of sector 1 (B1)",
                                      "Writing sector 1 (W1)", "Writing the ID of sector 2 (B2)",
                                      "Writing sector 2 (W2)", "Reading the ID of sector 0 (A0)",
                                      "Reading sector 0 (R0)", "Reading the ID of sector 1 (A1)",
                                      "Reading sector 1 (R1)", "Reading the ID of sector 2 (A2)",
                                      "Reading sector 2 (R2)"}),
            commands)
      << Out();

  const std::string traced = Contents(trace);
  EXPECT_NE(std::string::npos, traced.find("port:      " + link.slavePath + "\n")) << traced;
  EXPECT_NE(std::string::npos, traced.find("port " + link.slavePath + " OK\n")) << traced;
}

TEST_F(DriveProgram, CreateThroughALinkToNothingCreatesTheLinksTarget) {
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  ASSERT_EQ(0, symlink("disks/new.bpd", (folder / "link.bpd").c_str()));
  ASSERT_EQ(0, symlink((folder / "link.bpd").c_str(), (folder / "chain.bpd").c_str()));
  ASSERT_EQ(0, symlink("gone/new.bpd", (folder / "nowhere.bpd").c_str()));
  struct Case {
    const char* name;
    int exitCode;
  };
  for (const Case& c : {Case{"link.bpd", 0}, Case{"chain.bpd", 0}, Case{"nowhere.bpd", 2}}) {
    SCOPED_TRACE(c.name);
    unlink((folder / "disks/new.bpd").c_str());
    Start({"--port", link.slavePath, "--disk", folder / c.name, "--create"});
    if (c.exitCode == 2) {
      EXPECT_EQ(2, WaitExit(10000));
      EXPECT_NE(std::string::npos, Err().find("its folder does not exist")) << Err();
      EXPECT_EQ(-1, ModifiedNs(folder / "gone"));
    } else {
      WaitForDrive();
      EXPECT_EQ(std::vector<unsigned char>(kMachineImageSize, 0), ReadBytes(folder / "disks/new.bpd"));
      std::vector<unsigned char> data = Pattern(kMachineDataSize, 71);
      std::string error;
      ASSERT_EQ(1, MachineFormat(&link, &error)) << error;
      ASSERT_EQ(1, MachineWriteSector(&link, 9, data.data(), &error)) << error;
      EXPECT_EQ(0, Stop());
      EXPECT_EQ(data, SectorData(ReadBytes(folder / "disks/new.bpd"), 9));
      EXPECT_NE(std::string::npos, Err().find("new blank disk " + folder / "disks/new.bpd")) << Err();
      EXPECT_EQ(std::vector<std::string>{"new.bpd"}, FolderEntries(folder / "disks"));
    }
    for (const char* name : {"link.bpd", "chain.bpd", "nowhere.bpd"}) {
      struct stat st;
      ASSERT_EQ(0, lstat((folder / name).c_str(), &st));
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is still a link";
    }
  }
}

TEST_F(DriveProgram, EveryBlockIsShownOnItsOwnLineWithControlBytesAndBackslashesMadeVisible) {
  const std::string disk = folder / "patterns.bpd";
  ASSERT_TRUE(WriteBytes(disk, FormattedDisk(51)));
  Start({"--port", link.slavePath, "--disk", disk});
  WaitForDrive();
  std::string error;
  // A block of text that could move a terminal's cursor gets no answer from the drive; it must
  // still not reach the terminal as a control sequence.
  ASSERT_EQ(1, MachineSend(&link, "\x1b[2J\r", 5, &error)) << error;
  EXPECT_EQ(0u, MachineDrain(&link, 300));
  ASSERT_EQ(1, MachineExchange(&link, "r5\r", "C1000000", &error)) << error;
  ASSERT_EQ(1, MachineExchange(&link, "Dx\r", "38000000", &error)) << error;
  ASSERT_EQ(1, MachineExchange(&link, "M\rmore", "00000000", &error)) << error;
  // A backslash typed by the machine and a real control byte must look different.
  ASSERT_EQ(1, MachineExchange(&link, "N\\x1B\x1b\r", "C1000000", &error)) << error;
  EXPECT_EQ(0, Stop());
  // A command in words with the command after them (Dx also its refusal), other blocks as they came.
  std::vector<std::string> lines = Lines(Out());
  ASSERT_GE(lines.size(), 6u) << Out();
  EXPECT_EQ(std::vector<std::string>({"\\x1B[2J", "r5", "Checking for a disk (Dx)", "Command not understood (Dx)",
                                      "Checking the connection (M)", "N\\\\x1B\\x1B"}),
            std::vector<std::string>(lines.end() - 6, lines.end()))
      << Out();
}

TEST_F(DriveProgram, ClosedStandardStreamsNeverPutTextOnTheLine) {
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    std::string shown;
    for (int fd : closed) shown += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + shown);
    const std::string disk = folder / "patterns.bpd";
    ASSERT_TRUE(WriteBytes(disk, FormattedDisk(81)));
    Launch launch;
    launch.args = {"--port", link.slavePath, "--disk", disk};
    launch.closed = closed;
    StartWith(launch);
    WaitForDrive();
    std::string error;
    // Every byte on the line is an answer of the drive, and each answer is exactly what it should be.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, MachineExchange(&link, "D\r", "00000000", &error)) << error;
    std::vector<unsigned char> data = Pattern(kMachineDataSize, 82);
    ASSERT_EQ(1, MachineWriteSector(&link, 79, data.data(), &error)) << error;
    EXPECT_EQ(0u, MachineDrain(&link, 300));
    EXPECT_EQ(0, Stop());
    EXPECT_EQ(0u, MachineDrain(&link, 100));
    EXPECT_EQ(data, SectorData(ReadBytes(disk), 79));
  }
}

TEST_F(DriveProgram, AnUnchangedDiskIsNotWrittenEvenWithCreate) {
  // --create only acts when the file is missing: an existing disk is served as it is.
  for (bool create : {false, true}) {
    SCOPED_TRACE(create ? "with --create" : "without --create");
    const std::string disk = folder / "patterns.bpd";
    std::vector<unsigned char> bytes = FormattedDisk(21);
    ASSERT_TRUE(WriteBytes(disk, bytes));
    SetOldTimes(disk);
    struct stat before;
    ASSERT_EQ(0, stat(disk.c_str(), &before));
    std::vector<std::string> args = {"--port", link.slavePath, "--disk", disk};
    if (create) args.push_back("--create");
    Start(args);
    WaitForDrive();
    uint8_t data[kMachineDataSize];
    std::string error;
    for (uint32_t sector : {0u, 42u, 79u}) {
      ASSERT_EQ(1, MachineReadSector(&link, sector, data, &error)) << error;
      EXPECT_EQ(SectorData(bytes, sector), std::vector<unsigned char>(data, data + kMachineDataSize));
    }
    EXPECT_EQ(0, Stop(SIGTERM));
    struct stat after;
    ASSERT_EQ(0, stat(disk.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(kOldTime, ModifiedNs(disk));
    EXPECT_EQ(bytes, ReadBytes(disk));
    EXPECT_NE(std::string::npos, Err().find("the disk was not changed")) << Err();
    unlink(disk.c_str());
  }
}

TEST_F(DriveProgram, AStopSignalLetsTheCommandUnderWayEndAsItWouldHaveThenSaves) {
  struct Case {
    int signo;
    char command;  // 'W': write sector 5; 'S': search the ID of sector 7
  };
  const Case cases[] = {{SIGINT, 'W'}, {SIGTERM, 'W'}, {SIGHUP, 'W'}, {SIGINT, 'S'}, {SIGTERM, 'S'}};
  // The signal comes in the middle of the data phase: half of it, the signal, a moment for the drive
  // to take it, the other half. A line silent for 50 ms ends a data phase, as it should; so when the
  // test itself was held up that long between the halves (a busy machine), the drive saw two blocks
  // and the try shows nothing about the stop. Such a try is made again with a fresh drive.
  constexpr auto kHalvesWithin = std::chrono::milliseconds(40);
  constexpr int kTries = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signo)) + " during " + c.command);
    const std::string disk = folder / "patterns.bpd";
    std::vector<unsigned char> bytes = FormattedDisk(31);
    const std::vector<unsigned char> id = Pattern(kMachineIdSize, 32);
    std::memcpy(bytes.data() + 7 * kMachineRecordSize + 8, id.data(), kMachineIdSize);
    std::vector<unsigned char> data = Pattern(kMachineDataSize, 100 + c.signo);
    const uint8_t* phase = c.command == 'W' ? data.data() : id.data();
    const size_t length = c.command == 'W' ? kMachineDataSize : kMachineIdSize;
    const std::string first = c.command == 'W' ? "00050400" : "00000000";
    const std::string last = c.command == 'W' ? "00050400" : "00070400";
    std::string error;
    int tries = 0;
    MachineClock::duration halves{};
    do {
      ++tries;
      ASSERT_TRUE(WriteBytes(disk, bytes));
      Start({"--port", link.slavePath, "--disk", disk});
      WaitForDrive();
      if (c.command == 'S') {
        // Something to save, so that the save after the search can be checked too.
        std::vector<unsigned char> written = Pattern(kMachineDataSize, 33);
        ASSERT_EQ(1, MachineWriteSector(&link, 2, written.data(), &error)) << error;
      }
      uint8_t answer[8];
      ASSERT_EQ(1, MachineSend(&link, c.command == 'W' ? "W5\r" : "S\r", c.command == 'W' ? 3 : 2, &error))
          << error;
      ASSERT_EQ(1, MachineReceive(&link, answer, 8, kAnswerFirstByteMs, kAnswerGapMs, nullptr, &error)) << error;
      ASSERT_EQ(first, std::string(reinterpret_cast<char*>(answer), 8));
      const MachineClock::time_point began = MachineClock::now();
      ASSERT_EQ(1, MachineSend(&link, phase, length / 2, &error)) << error;
      kill(pid, c.signo);
      SleepMs(15);  // the drive takes the signal while it waits for the rest of the phase
      ASSERT_EQ(1, MachineSend(&link, phase + length / 2, length - length / 2, &error)) << error;
      halves = MachineClock::now() - began;
      if (halves >= kHalvesWithin) {
        // Not a try. The drive stops as it should (a cut phase gets no answer; the S case's sector 2
        // is saved); a late answer is dropped here, and the next drive empties the line it opens.
        EXPECT_EQ(0, WaitExit(10000)) << Err();
        if (pid > 0) {
          kill(pid, SIGKILL);
          WaitExit(5000);
        }
        MachineDrain(&link, 100);
        continue;
      }
      ASSERT_EQ(1, MachineReceive(&link, answer, 8, kAnswerFirstByteMs, kAnswerGapMs, nullptr, &error)) << error;
      EXPECT_EQ(last, std::string(reinterpret_cast<char*>(answer), 8));
      EXPECT_EQ(0, WaitExit(10000)) << Err();
    } while (halves >= kHalvesWithin && tries < kTries);
    ASSERT_TRUE(halves < kHalvesWithin)
        << "in " << kTries << " tries the test never sent the two halves of the data phase within "
        << kHalvesWithin.count() << " ms (the last took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(halves).count() << " ms)";

    std::vector<unsigned char> image = ReadBytes(disk);
    ASSERT_EQ(kMachineImageSize, image.size());
    if (c.command == 'W') {
      EXPECT_EQ(data, SectorData(image, 5));
    } else {
      EXPECT_EQ(Pattern(kMachineDataSize, 33), SectorData(image, 2));
    }
    EXPECT_EQ(SectorData(bytes, 6), SectorData(image, 6));
    const std::string err = Err();
    const size_t received = err.find(std::string(strsignal(c.signo)) + " received, finishing the command under way");
    const size_t saved = err.find("the changed disk was saved");
    EXPECT_NE(std::string::npos, received) << err;
    EXPECT_NE(std::string::npos, saved) << err;
    EXPECT_LT(received, saved) << err;
    MachineDrain(&link, 50);
  }
}

TEST_F(DriveProgram, ABurstLongerThanTheBufferIsNotServedAsCommands) {
  const std::string disk = folder / "patterns.bpd";
  std::vector<unsigned char> bytes = FormattedDisk(91);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  SetOldTimes(disk);
  Start({"--port", link.slavePath, "--disk", disk});
  WaitForDrive();
  std::string error;
  uint8_t answer[8];
  // A write whose data phase is 2048 bytes of noise with a format command behind them, in one burst.
  ASSERT_EQ(1, MachineSend(&link, "W5\r", 3, &error)) << error;
  ASSERT_EQ(1, MachineReceive(&link, answer, 8, kAnswerFirstByteMs, kAnswerGapMs, nullptr, &error)) << error;
  ASSERT_EQ("00050400", std::string(reinterpret_cast<char*>(answer), 8));
  std::vector<unsigned char> burst = Pattern(2048, 92);
  burst.push_back('F');
  burst.push_back('5');
  burst.push_back('\r');
  ASSERT_EQ(1, MachineSend(&link, burst.data(), burst.size(), &error)) << error;
  EXPECT_EQ(0u, MachineDrain(&link, 500)) << "the bytes behind the full buffer were answered as a command";
  // The disk is as it was.
  uint8_t data[kMachineDataSize];
  for (uint32_t sector : {5u, 6u, 79u}) {
    ASSERT_EQ(1, MachineReadSector(&link, sector, data, &error)) << error;
    EXPECT_EQ(SectorData(bytes, sector), std::vector<unsigned char>(data, data + kMachineDataSize)) << sector;
  }
  EXPECT_EQ(0, Stop());
  EXPECT_EQ(bytes, ReadBytes(disk));
  EXPECT_EQ(kOldTime, ModifiedNs(disk));
  EXPECT_NE(std::string::npos, Err().find("3 bytes that came behind a full block of 2048 were dropped")) << Err();
}

TEST_F(DriveProgram, AFailedSaveEndsWithCode1LeavesTheFileAndWritesARescueCopy) {
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  const std::string disk = folder / "disks/patterns.bpd";
  std::vector<unsigned char> bytes = FormattedDisk(41);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  SetOldTimes(disk);
  // The stop's own save is what fails here: with copies, one could reach the file before its folder goes.
  Start({"--port", link.slavePath, "--disk", disk, "--save-at-stop"}, {"HOME=" + folder / "home"});
  WaitForDrive();
  std::vector<unsigned char> data = Pattern(kMachineDataSize, 42);
  std::string error;
  ASSERT_EQ(1, MachineWriteSector(&link, 3, data.data(), &error)) << error;
  // The disk's folder goes away under the drive (moved, or its stick pulled).
  ASSERT_EQ(0, rename((folder / "disks").c_str(), (folder / "moved").c_str()));
  EXPECT_EQ(1, Stop());

  EXPECT_EQ(bytes, ReadBytes(folder / "moved/patterns.bpd"));
  EXPECT_EQ(kOldTime, ModifiedNs(folder / "moved/patterns.bpd"));
  EXPECT_EQ(std::vector<std::string>{"patterns.bpd"}, FolderEntries(folder / "moved"));
  const std::string err = Err();
  EXPECT_NE(std::string::npos, err.find("could not save the changed disk to " + disk)) << err;
  EXPECT_NE(std::string::npos, err.find("NOT saved")) << err;
  std::vector<std::string> home = FolderEntries(folder / "home");
  ASSERT_EQ(1u, home.size());
  const std::string rescue = folder / ("home/" + home[0]);
  EXPECT_EQ(0u, home[0].find("patterns-rescue-")) << home[0];
  EXPECT_NE(std::string::npos, err.find("written to " + rescue + " instead")) << err;
  std::vector<unsigned char> rescued = ReadBytes(rescue);
  ASSERT_EQ(kMachineImageSize, rescued.size());
  EXPECT_EQ(data, SectorData(rescued, 3));
  EXPECT_EQ(SectorData(bytes, 4), SectorData(rescued, 4));
}

TEST_F(DriveProgram, DiskNamesUpToTheNameLimitAreSavedOrRescued) {
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  struct Case {
    size_t length;  // of the name, ".bpd" included
    bool folderGoes;  // the save fails and a rescue copy is written instead
  };
  for (const Case& c : {Case{245, false}, Case{255, false}, Case{255, true}}) {
    SCOPED_TRACE(std::to_string(c.length) + (c.folderGoes ? ", rescued" : ""));
    ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
    const std::string name = std::string(c.length - 4, 'k') + ".bpd";
    const std::string disk = folder / ("disks/" + name);
    ASSERT_TRUE(WriteBytes(disk, FormattedDisk(101)));
    std::vector<std::string> args = {"--port", link.slavePath, "--disk", disk};
    if (c.folderGoes) args.push_back("--save-at-stop");  // the stop's save fails, not a copy before it
    Start(args, {"HOME=" + folder / "home"});
    WaitForDrive();
    std::vector<unsigned char> data = Pattern(kMachineDataSize, 102);
    std::string error;
    ASSERT_EQ(1, MachineWriteSector(&link, 8, data.data(), &error)) << error;
    if (c.folderGoes) {
      ASSERT_EQ(0, rename((folder / "disks").c_str(), (folder / "moved").c_str()));
    }
    EXPECT_EQ(c.folderGoes ? 1 : 0, Stop()) << Err();
    if (!c.folderGoes) {
      EXPECT_EQ(data, SectorData(ReadBytes(disk), 8));
      EXPECT_EQ(std::vector<std::string>{name}, FolderEntries(folder / "disks")) << "no temporary is left";
      EXPECT_EQ(0, system(("rm -rf '" + folder / "disks" + "'").c_str()));
    } else {
      std::vector<std::string> home = FolderEntries(folder / "home");
      ASSERT_EQ(1u, home.size()) << Err();
      EXPECT_LE(home[0].size(), 255u);
      EXPECT_NE(std::string::npos, home[0].find("-rescue-")) << home[0];
      EXPECT_EQ(data, SectorData(ReadBytes(folder / ("home/" + home[0])), 8));
      EXPECT_NE(std::string::npos, Err().find("written to " + folder / ("home/" + home[0]) + " instead")) << Err();
    }
  }
}

TEST_F(DriveProgram, ASecondDriveOnTheSameDiskIsRefusedAndNamesTheFirst) {
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  const std::string disk = folder / "disks/patterns.bpd";
  std::vector<unsigned char> bytes = FormattedDisk(111);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  ASSERT_EQ(0, ::link(disk.c_str(), (folder / "hard.bpd").c_str()));
  ASSERT_EQ(0, symlink("disks/patterns.bpd", (folder / "soft.bpd").c_str()));
  Start({"--port", link.slavePath, "--disk", disk});
  WaitForDrive();
  std::vector<unsigned char> data = Pattern(kMachineDataSize, 112);
  std::string error;
  ASSERT_EQ(1, MachineWriteSector(&link, 4, data.data(), &error)) << error;

  const std::string first = "tavrin-drive, process " + std::to_string(pid);
  for (const std::string& name : {disk, folder / "hard.bpd", folder / "soft.bpd", folder / "disks/../soft.bpd"}) {
    SCOPED_TRACE(name);
    MachineLink second;
    second.baud = 0;
    ASSERT_EQ(1, MachineOpenPty(&second, &error)) << error;
    Launch launch;
    launch.args = {"--port", second.slavePath, "--disk", name, "--create"};
    pid_t other = StartLaunch(launch, folder / "second.out", folder / "second.err");
    int status = 0;
    ASSERT_EQ(1, WaitProgram(other, 10000, &status));
    EXPECT_EQ(2, ExitCode(status));
    const std::string err = Contents(folder / "second.err");
    EXPECT_NE(std::string::npos, err.find(name + ": is in use: it is being served by " + first)) << err;
    EXPECT_EQ(0u, MachineDrain(&second, 100)) << "the second drive served nothing";
    MachineClose(&second);
  }
  // The first drive goes on, and its save is the only one.
  ASSERT_EQ(1, MachineExchange(&link, "D\r", "00000000", &error)) << error;
  EXPECT_EQ(0, Stop());
  std::vector<unsigned char> saved = ReadBytes(disk);
  EXPECT_EQ(data, SectorData(saved, 4));
  EXPECT_EQ(SectorData(bytes, 5), SectorData(saved, 5));
  EXPECT_EQ(std::vector<std::string>{"patterns.bpd"}, FolderEntries(folder / "disks"));

  // Once it has ended, the disk is free again.
  Start({"--port", link.slavePath, "--disk", folder / "soft.bpd"});
  WaitForDrive();
  EXPECT_EQ(0, Stop());
}

TEST_F(DriveProgram, TemporariesLeftByAKilledDriveAreRemovedAtTheNextStart) {
  const std::string disk = folder / "patterns.bpd";
  ASSERT_TRUE(WriteBytes(disk, FormattedDisk(121)));
  const std::string prefix = DiskTemporaryPrefix(disk);
  const std::string otherPrefix = DiskTemporaryPrefix(folder / "other.bpd");
  struct Entry {
    std::string name;
    bool removed;
  };
  const Entry entries[] = {
      {prefix + "Ab12Cd", true},
      {prefix + "zz99ZZ", true},
      {"patterns.bpd.tmp.Xy3Qw1", true},  // left by drives of before
      {prefix + "held01", false},         // being written by a running drive
      {otherPrefix + "Ab12Cd", false},    // another disk's
      {"patterns.bpd.tmp.notes", false},
      {"patterns-notes.txt", false},
  };
  for (const Entry& e : entries) ASSERT_TRUE(WriteBytes(folder / e.name, Pattern(4000, 122)));
  int held = open((folder / (prefix + "held01")).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));

  Start({"--port", link.slavePath, "--disk", disk});
  WaitForDrive();
  std::vector<unsigned char> data = Pattern(kMachineDataSize, 123);
  std::string error;
  ASSERT_EQ(1, MachineWriteSector(&link, 1, data.data(), &error)) << error;
  ASSERT_EQ(0, Stop());
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.removed, ModifiedNs(folder / e.name) == -1);
    if (e.removed) {
      EXPECT_NE(std::string::npos, Err().find(e.name)) << Err();
    }
  }
  EXPECT_NE(std::string::npos, Err().find("removed 3 temporary files")) << Err();
  EXPECT_EQ(data, SectorData(ReadBytes(disk), 1));
  close(held);
}

// A small sysfs and /dev of the test's own: two ttys of the knitting machine's cable, whose device
// nodes are links to pseudo-terminals.
struct FakeCables {
  std::string root;
  explicit FakeCables(const std::string& at) : root(at) {
    EXPECT_EQ(0, mkdir(root.c_str(), 0755));
    EXPECT_EQ(0, system(("mkdir -p '" + root + "/sys/class/tty' '" + root + "/dev'").c_str()));
  }
  void Add(const std::string& name, int usbPort, const std::string& target) {
    const std::string usb = "devices/pci0000:00/usb1/1-" + std::to_string(usbPort);
    const std::string tty = usb + "/1-" + std::to_string(usbPort) + ":1.0/" + name + "/tty/" + name;
    EXPECT_EQ(0, system(("mkdir -p '" + root + "/sys/" + tty + "'").c_str()));
    EXPECT_TRUE(WriteBytes(root + "/sys/" + usb + "/product", {'Q', 'u', 'o', 'r', 's', 't', 'e', 'l', '\n'}));
    EXPECT_TRUE(WriteBytes(root + "/sys/" + usb + "/idVendor", {'0', '4', '0', '3', '\n'}));
    EXPECT_EQ(0, symlink(("../../../" + name).c_str(), (root + "/sys/" + tty + "/device").c_str()));
    EXPECT_EQ(0, symlink(("../../" + tty).c_str(), (root + "/sys/class/tty/" + name).c_str()));
    EXPECT_EQ(0, symlink(target.c_str(), (root + "/dev/" + name).c_str()));
  }
  std::vector<std::string> Environment() const {
    return {"TAVRIN_SYS_ROOT=" + root + "/sys", "TAVRIN_DEV_ROOT=" + root + "/dev"};
  }
};

// Counts the openings of a file while it is watched.
struct OpenWatch {
  int fd = -1;
  explicit OpenWatch(const std::string& path) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
      close(fd);
      fd = -1;
    }
  }
  ~OpenWatch() {
    if (fd >= 0) close(fd);
  }
  int Openings() {
    int count = 0;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return count;
      for (char* p = buffer; p < buffer + n;) {
        struct inotify_event* e = reinterpret_cast<struct inotify_event*>(p);
        if (e->mask & IN_OPEN) ++count;
        p += sizeof(struct inotify_event) + e->len;
      }
    }
  }
};

TEST_F(DriveProgram, ListCablesNeverTouchesACableThatADriveServes) {
  const std::string disk = folder / "patterns.bpd";
  ASSERT_TRUE(WriteBytes(disk, FormattedDisk(131)));
  Start({"--port", link.slavePath, "--disk", disk});
  WaitForDrive();
  const pid_t serving = pid;

  MachineLink spare;
  spare.baud = 0;
  std::string error;
  ASSERT_EQ(1, MachineOpenPty(&spare, &error)) << error;
  FakeCables cables(folder / "fake");
  cables.Add("ttyUSB0", 1, link.slavePath);
  cables.Add("ttyUSB1", 2, spare.slavePath);
  OpenWatch servedOpenings(link.slavePath), spareOpenings(spare.slavePath);
  ASSERT_GE(servedOpenings.fd, 0);

  Launch launch;
  launch.args = {"--list-cables"};
  launch.environment = cables.Environment();
  const std::string out = folder / "list.out", err = folder / "list.err";
  pid_t lister = StartLaunch(launch, out, err);
  int status = 0;
  ASSERT_EQ(1, WaitProgram(lister, 10000, &status));
  // A pseudo-terminal has no modem lines, so the free one fails its loopback test: no cable passed.
  EXPECT_EQ(1, ExitCode(status));
  EXPECT_EQ("", Contents(out));
  const std::string said = Contents(err);
  EXPECT_NE(std::string::npos,
            said.find(cables.root + "/dev/ttyUSB0: in use by tavrin-drive, process " + std::to_string(serving) +
                      "; not tested"))
      << said;
  EXPECT_EQ(std::string::npos, said.find("ttyUSB1: in use")) << said;
  EXPECT_NE(std::string::npos, said.find("no free cable to a knitting machine: 1 in use")) << said;
  EXPECT_EQ(0, servedOpenings.Openings()) << "the served device was opened";
  EXPECT_GE(spareOpenings.Openings(), 1) << "the free device was tested";

  // The drive went on serving.
  ASSERT_EQ(1, MachineExchange(&link, "D\r", "00000000", &error)) << error;
  EXPECT_EQ(0, Stop());
  MachineClose(&spare);
}

TEST_F(DriveProgram, ListCablesSaysWhatToCheckAndTakesNoDiskOrDevice) {
  FakeCables none(folder / "none");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {{"--list-cables"}, 1, "no cable to a knitting machine was found. Check that the cable (\"Quorstel\") is plugged in"},
      {{"--list-cables", "--port", link.slavePath}, 2, "--list-cables and --port cannot be combined"},
      {{"--disk", "x.bpd", "--list-cables"}, 2, "--list-cables and --disk cannot be combined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Launch launch;
    launch.args = c.args;
    launch.environment = none.Environment();
    StartWith(launch);
    EXPECT_EQ(c.exitCode, WaitExit(10000));
    EXPECT_EQ("", Out());
    EXPECT_NE(std::string::npos, Err().find(c.says)) << Err();
  }
}

// Output that nobody takes: a pipe nobody reads, or a terminal stopped with Ctrl-S.
struct BlockedOutput {
  bool terminal;
  int readFd = -1;   // the pipe's reading end, or the terminal's master side
  int writeFd = -1;  // what the drive gets as standard output
  MachineLink pty;
  explicit BlockedOutput(bool isTerminal) : terminal(isTerminal) {
    if (!terminal) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) return;
      readFd = fds[0];
      writeFd = fds[1];
      fcntl(writeFd, F_SETPIPE_SZ, 4096);
      fcntl(readFd, F_SETFL, O_NONBLOCK);
    } else {
      std::string error;
      pty.baud = 0;
      if (!MachineOpenPty(&pty, &error)) return;
      struct termios t;
      tcgetattr(pty.slaveHold, &t);
      t.c_iflag |= IXON;  // Ctrl-S and Ctrl-Q work as on a real terminal
      tcsetattr(pty.slaveHold, TCSANOW, &t);
      readFd = pty.fd;
      writeFd = pty.slaveHold;
    }
  }
  ~BlockedOutput() {
    if (!terminal) {
      if (readFd >= 0) close(readFd);
      if (writeFd >= 0) close(writeFd);
    } else {
      MachineClose(&pty);
    }
  }
  void Block() {
    if (terminal) {
      const char stop = 0x13;
      EXPECT_EQ(1, write(pty.fd, &stop, 1));
    }
  }
  // Takes what has come so far, and lets the output go on.
  std::string Release(int quietMs) {
    if (terminal) {
      const char go = 0x11;
      EXPECT_EQ(1, write(pty.fd, &go, 1));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
      struct pollfd p = {readFd, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return text;
      ssize_t n = read(readFd, buffer, sizeof buffer);
      if (n <= 0) return text;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
};

// One burst of command Z lines: each is shown as a status line of its own; only the last gets an
// answer.
std::vector<unsigned char> ZLines(size_t count, size_t controlBytes) {
  std::vector<unsigned char> burst;
  for (size_t i = 0; i < count; ++i) {
    burst.push_back('Z');
    burst.insert(burst.end(), controlBytes, 0x01);
    burst.push_back('\r');
  }
  return burst;
}

TEST_F(DriveProgram, OutputThatNobodyTakesHoldsUpNeitherTheDriveNorTheStopNorTheSave) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal stopped with Ctrl-S" : "pipe nobody reads");
    BlockedOutput output(terminal);
    ASSERT_GE(output.writeFd, 0);
    const std::string disk = folder / "patterns.bpd";
    ASSERT_TRUE(WriteBytes(disk, FormattedDisk(141)));
    Launch launch;
    launch.args = {"--port", link.slavePath, "--disk", disk};
    launch.stdoutFd = output.writeFd;
    StartWith(launch);
    WaitForDrive();
    output.Block();
    std::string error;
    // Long lines until the output is full, then far more lines than may wait.
    std::vector<unsigned char> longLines = ZLines(8, 250);
    ASSERT_EQ(1, MachineExchange(&link, std::string(longLines.begin(), longLines.end()), "C1000000", &error))
        << error;
    std::vector<unsigned char> many = ZLines(1000, 0);
    ASSERT_EQ(1, MachineExchange(&link, std::string(many.begin(), many.end()), "C1000000", &error)) << error;
    if (!terminal) {
      // Full: the next line (about 1000 bytes) does not fit, and a pipe takes such a write whole.
      // The drive's writer fills it in its own time, which a busy machine makes longer.
      int queued = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      do {
        ASSERT_EQ(0, ioctl(output.readFd, FIONREAD, &queued));
        if (queued > 4096 - 1100) break;
        SleepMs(10);
      } while (std::chrono::steady_clock::now() < deadline);
      EXPECT_GT(queued, 4096 - 1100) << "the pipe is full";
    }
    // The drive serves on.
    std::vector<unsigned char> data = Pattern(kMachineDataSize, 142);
    ASSERT_EQ(1, MachineWriteSector(&link, 5, data.data(), &error)) << error;
    kill(pid, SIGINT);
    // A second stop signal once the drive has taken the first (its message is in the log file, which
    // nothing holds up), while it may still be finishing.
    const auto taken = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Err().find("Interrupt received") == std::string::npos && std::chrono::steady_clock::now() < taken)
      SleepMs(5);
    kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitExit(10000)) << Err();
    EXPECT_EQ(data, SectorData(ReadBytes(disk), 5));
    // The messages about the stop, in the order things happened.
    const std::string err = Err();
    const size_t received = err.find("Interrupt received, finishing the command under way");
    const size_t still = err.find("still finishing the command under way");
    const size_t saved = err.find("the changed disk was saved to " + disk);
    ASSERT_NE(std::string::npos, received) << err;
    ASSERT_NE(std::string::npos, saved) << err;
    if (still != std::string::npos) {
      EXPECT_LT(received, still) << err;
      EXPECT_LT(still, saved) << err;
    }
    EXPECT_LT(received, saved) << err;
    output.Release(100);
  }
}

TEST_F(DriveProgram, StatusLinesThatCouldNotBeShownAreCountedInTheirPlace) {
  BlockedOutput output(false);
  ASSERT_GE(output.writeFd, 0);
  const std::string disk = folder / "patterns.bpd";
  ASSERT_TRUE(WriteBytes(disk, FormattedDisk(151)));
  Launch launch;
  launch.args = {"--port", link.slavePath, "--disk", disk};
  launch.stdoutFd = output.writeFd;
  StartWith(launch);
  WaitForDrive();
  std::string shown = output.Release(200);  // what came before the output was blocked
  std::string error;
  std::vector<unsigned char> longLines = ZLines(8, 250);
  ASSERT_EQ(1, MachineExchange(&link, std::string(longLines.begin(), longLines.end()), "C1000000", &error)) << error;
  std::vector<unsigned char> many = ZLines(1000, 0);
  ASSERT_EQ(1, MachineExchange(&link, std::string(many.begin(), many.end()), "C1000000", &error)) << error;
  ASSERT_EQ(1, MachineExchange(&link, "W6\r", "00060400", &error)) << error;
  MachineDrain(&link, 1200);  // the write's data phase runs out
  shown += output.Release(500);
  EXPECT_EQ(0, Stop());
  shown += output.Release(100);

  // Every line is either shown or counted, and the newest ones are shown.
  size_t zLines = 0, counted = 0;
  for (const std::string& line : Lines(shown)) {
    unsigned long long n = 0;
    char tail[32] = {};
    if (line == "Skipping a line (Z)" || line.rfind("Skipping a line (Z\\x01", 0) == 0) {
      ++zLines;
    } else if (std::sscanf(line.c_str(), "... %llu status lines not show%31s", &n, tail) == 2 &&
               std::string(tail) == "n") {
      counted += n;
    }
  }
  EXPECT_GT(counted, 0u) << shown;
  EXPECT_EQ(1008u, zLines + counted) << shown;
  std::vector<std::string> lines = Lines(shown);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.end(), std::find_if(lines.end() - std::min<long>(3, static_cast<long>(lines.size())), lines.end(),
                                      [](const std::string& l) { return l.find("(W6)") != std::string::npos; }))
      << shown;
}

TEST_F(DriveProgram, AStopSignalDuringStartUpEndsWithCode0AndTouchesNothing) {
  // The signal is already there when the program starts: the earliest moment it can come.
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    const std::string disk = folder / "new.bpd";
    Launch launch;
    launch.args = {"--port", link.slavePath, "--disk", disk, "--create", "--trace", folder / "trace.txt"};
    launch.pendingSignals = {signo};
    StartWith(launch);
    EXPECT_EQ(0, WaitExit(10000)) << Err();
    EXPECT_EQ(std::vector<std::string>({"drive.err", "drive.out"}), SortedEntries(folder.path));
    EXPECT_NE(std::string::npos, Err().find("stopped before serving; no disk was created")) << Err();
    EXPECT_EQ("", Out());
  }
  // Then at moments after the program blocked its stop signals, along its start-up.
  const std::string disk = folder / "patterns.bpd";
  std::vector<unsigned char> bytes = FormattedDisk(161);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  SetOldTimes(disk);
  for (int delayUs : {0, 200, 500, 1000, 2000, 5000, 20000}) {
    SCOPED_TRACE(delayUs);
    Start({"--port", link.slavePath, "--disk", disk});
    // The program's own mask: exactly its stop signals. (A sanitizer's start-up may block every
    // signal for a moment before the program runs; that is not the program's doing.)
    auto bit = [](int s) { return 1ull << (s - 1); };
    const unsigned long long own = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP) | bit(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (BlockedSignals(pid) != own && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    ASSERT_NE(0ull, BlockedSignals(pid) & bit(SIGTERM));
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    EXPECT_EQ(0, Stop(SIGTERM)) << Err();
    EXPECT_EQ(bytes, ReadBytes(disk));
    EXPECT_EQ(kOldTime, ModifiedNs(disk));
    MachineDrain(&link, 50);
  }
}

}  // namespace

namespace {

// The drive finding its cable, a pulled cable, and the summary at the end: a test group of its own,
// which ctest runs beside the others (see CMakeLists.txt).
class CableProgram : public DriveProgram {};

// Waits until the file holds the text; false when it does not within the time.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Contents(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    SleepMs(20);
  }
  return true;
}

// The environment that gives the drive modem lines on pseudo-terminals (DSR follows DTR, as on the
// knitting machine's cable), so that a pseudo-terminal passes the cable's loopback test.
std::vector<std::string> CableLoopbackEnvironment() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The library is loaded before a sanitizer's runtime; the runtime must not refuse that.
  return {std::string("LD_PRELOAD=") + TAVRIN_MODEMSHIM_LIBRARY,
          std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

TEST_F(CableProgram, WithoutPortTheOneCableFoundIsServedAndNoneOrSeveralEndWithCode2) {
  struct Case {
    const char* name;
    int cables;     // ttyUSB0 is the test's link, ttyUSB1 a spare pseudo-terminal
    bool loopback;  // the cables pass their loopback test
    int exitCode;
    std::vector<std::string> says;  // with ROOT for the fake tree's root
  };
  const Case cases[] = {
      {"one cable", 1, true, 0,
       {"no --port given; the one cable to a knitting machine found is ROOT/dev/ttyUSB0",
        "serving DISK on ROOT/dev/ttyUSB0; stop with Ctrl-C"}},
      {"no cable", 0, true, 2,
       {"no cable to a knitting machine was found. Check that the cable",
        "no --port given, and no cable to serve was found; give the device of the cable with --port DEVICE"}},
      {"one device that fails its loopback test", 1, false, 2,
       {"1 device named like the knitting machine cable failed the loopback test",
        "no --port given, and no cable to serve was found"}},
      {"two cables", 2, true, 2,
       {"no --port given, and 2 cables to a knitting machine were found; give the one to serve with --port "
        "DEVICE:\ntavrin-drive:   ROOT/dev/ttyUSB0\ntavrin-drive:   ROOT/dev/ttyUSB1\n"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineLink spare;
    spare.baud = 0;
    std::string error;
    ASSERT_EQ(1, MachineOpenPty(&spare, &error)) << error;
    FakeCables cables(folder / ("fake" + std::to_string(round++)));
    if (c.cables >= 1) cables.Add("ttyUSB0", 1, link.slavePath);
    if (c.cables >= 2) cables.Add("ttyUSB1", 2, spare.slavePath);
    const std::string disk = folder / "new.bpd";
    Launch launch;
    launch.args = {"--disk", disk, "--create"};
    launch.environment = cables.Environment();
    if (c.loopback)
      for (const std::string& e : CableLoopbackEnvironment()) launch.environment.push_back(e);
    StartWith(launch);
    if (c.exitCode == 0) {
      WaitForDrive();
      std::vector<unsigned char> data = Pattern(kMachineDataSize, 171);
      ASSERT_EQ(1, MachineFormat(&link, &error)) << error;
      ASSERT_EQ(1, MachineWriteSector(&link, 7, data.data(), &error)) << error;
      EXPECT_EQ(0, Stop());
      EXPECT_EQ(data, SectorData(ReadBytes(disk), 7));
    } else {
      EXPECT_EQ(c.exitCode, WaitExit(10000));
      EXPECT_EQ(-1, ModifiedNs(disk)) << "no disk was created";
      EXPECT_EQ("", Out());
    }
    const std::string err = Err();
    for (std::string says : c.says) {
      for (size_t at; (at = says.find("ROOT")) != std::string::npos;) says.replace(at, 4, cables.root);
      for (size_t at; (at = says.find("DISK")) != std::string::npos;) says.replace(at, 4, disk);
      EXPECT_NE(std::string::npos, err.find(says)) << says << "\n" << err;
    }
    unlink(disk.c_str());
    MachineClose(&spare);
    MachineDrain(&link, 50);
  }
}

// What the machine's side does when the session has had the ID and data of a sector acknowledged:
// at the chosen sector the cable is pulled (the pseudo-terminal closed, so that the drive's side
// hangs up and its node goes), and, unless the drive is to be stopped then, plugged in again: a new
// pseudo-terminal behind the same device name.
struct CablePull {
  MachineLink* link = nullptr;
  std::string device;  // the name the drive serves: a symbolic link to the pseudo-terminal
  std::string disk;
  std::string errPath;
  SessionPlan plan;
  uint32_t pullAfterSector = 0;
  bool plugBackIn = true;
  bool pulled = false;
  double noticedAfterS = 0;  // from the pull to the drive's message

  static void Acknowledged(void* context, char command, uint32_t sector) {
    CablePull* p = static_cast<CablePull*>(context);
    if (command != 'W' || sector != p->pullAfterSector || p->pulled) return;
    p->pulled = true;
    // The name goes with the device, as a USB adapter's node goes: the number of the closed
    // pseudo-terminal is free for any other program's to take meanwhile.
    unlink(p->device.c_str());
    MachineClose(p->link);
    const auto pulledAt = std::chrono::steady_clock::now();
    const std::string said = "the cable was unplugged; the disk is saved; waiting for " + p->device + " to come back";
    EXPECT_TRUE(WaitForText(p->errPath, said, 20000)) << Contents(p->errPath);
    p->noticedAfterS = std::chrono::duration<double>(std::chrono::steady_clock::now() - pulledAt).count();
    std::printf("the drive said the cable was unplugged %.2f s after it was pulled\n", p->noticedAfterS);
    // Every command acknowledged so far is in the file: the format, and the IDs and data of the
    // sectors up to this one.
    SessionPlan sofar = p->plan;
    sofar.sectors = sector + 1;
    std::vector<unsigned char> image = ReadBytes(p->disk);
    EXPECT_EQ(kMachineImageSize, image.size());
    std::string error;
    if (image.size() == kMachineImageSize) {
      EXPECT_EQ(1, VerifySessionImage(image.data(), sofar, &error)) << error;
    }
    if (!p->plugBackIn) return;
    SleepMs(300);  // the drive looks for the device that is not there
    p->link->baud = 0;
    ASSERT_EQ(1, MachineOpenPty(p->link, &error)) << error;
    ASSERT_EQ(0, symlink(p->link->slavePath.c_str(), p->device.c_str()));
    ASSERT_EQ(1, MachineWaitForDrive(p->link, 20000, &error)) << error << "\n" << Contents(p->errPath);
  }
};

TEST_F(CableProgram, APulledCableIsSaidTheDiskIsSavedAndTheDriveServesOnWhenItIsBack) {
  struct Case {
    const char* name;
    bool saveAtStop;
    bool plugBackIn;  // false: a stop signal while the drive waits for the device
  };
  const Case cases[] = {
      {"copies while serving, plugged back in", false, true},
      {"--save-at-stop, plugged back in", true, true},
      {"stopped while it waits for the device", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string disk = folder / "new.bpd";
    const std::string device = folder / "cable";
    unlink(disk.c_str());
    unlink(device.c_str());
    if (link.fd < 0) {
      std::string error;
      ASSERT_EQ(1, MachineOpenPty(&link, &error)) << error;
    }
    ASSERT_EQ(0, symlink(link.slavePath.c_str(), device.c_str()));
    std::vector<std::string> args = {"--port", device, "--disk", disk, "--create"};
    if (c.saveAtStop) args.push_back("--save-at-stop");
    Start(args);
    WaitForDrive();

    CablePull pull;
    pull.link = &link;
    pull.device = device;
    pull.disk = disk;
    pull.errPath = folder / "drive.err";
    pull.plan.sectors = 6;
    pull.plan.seed = 181;
    pull.pullAfterSector = 2;
    pull.plugBackIn = c.plugBackIn;
    pull.plan.acknowledged = CablePull::Acknowledged;
    pull.plan.acknowledgedContext = &pull;
    std::string error;
    const int session = MachineRunSession(&link, pull.plan, nullptr, &error);
    EXPECT_TRUE(pull.pulled);
    if (c.plugBackIn) {
      ASSERT_EQ(1, session) << error << "\n" << Err();
      EXPECT_EQ(0, Stop());
      std::vector<unsigned char> image = ReadBytes(disk);
      ASSERT_EQ(kMachineImageSize, image.size());
      EXPECT_EQ(1, VerifySessionImage(image.data(), pull.plan, &error)) << error;
      EXPECT_NE(std::string::npos, Err().find(device + " is back; serving " + disk + " again")) << Err();
      EXPECT_NE(std::string::npos,
                Err().find("session ended: 6 sectors read, 6 sectors written; the changed disk was saved to " + disk))
          << Err();
    } else {
      EXPECT_EQ(0, session) << "the session cannot go on without the cable";
      EXPECT_EQ(0, Stop());
      std::vector<unsigned char> image = ReadBytes(disk);
      ASSERT_EQ(kMachineImageSize, image.size());
      SessionPlan sofar = pull.plan;
      sofar.sectors = 3;
      EXPECT_EQ(1, VerifySessionImage(image.data(), sofar, &error)) << error;
      EXPECT_NE(std::string::npos, Err().find("Interrupt received while waiting for the device; stopping")) << Err();
      EXPECT_NE(std::string::npos,
                Err().find("session ended: 0 sectors read, 3 sectors written; the changed disk was saved to " + disk))
          << Err();
    }
    // Said once, however long the wait.
    const std::string err = Err();
    const size_t said = err.find("the cable was unplugged");
    ASSERT_NE(std::string::npos, said) << err;
    EXPECT_EQ(std::string::npos, err.find("the cable was unplugged", said + 1)) << err;
    MachineDrain(&link, 50);
  }
}

// The disk's folder went away before the cable was pulled: the save then fails, which is said
// instead of "the disk is saved"; the stop writes the rescue copy as always.
TEST_F(CableProgram, APulledCableWhoseDiskCannotBeSavedSaysSoAndTheStopRescuesIt) {
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  const std::string disk = folder / "disks/patterns.bpd";
  const std::string device = folder / "cable";
  ASSERT_TRUE(WriteBytes(disk, FormattedDisk(201)));
  ASSERT_EQ(0, symlink(link.slavePath.c_str(), device.c_str()));
  Start({"--port", device, "--disk", disk, "--save-at-stop"}, {"HOME=" + folder / "home"});
  WaitForDrive();
  std::vector<unsigned char> data = Pattern(kMachineDataSize, 202);
  std::string error;
  ASSERT_EQ(1, MachineWriteSector(&link, 3, data.data(), &error)) << error;
  ASSERT_EQ(0, rename((folder / "disks").c_str(), (folder / "moved").c_str()));
  unlink(device.c_str());
  MachineClose(&link);
  EXPECT_TRUE(WaitForText(folder / "drive.err", "waiting for " + device + " to come back", 20000)) << Err();
  EXPECT_NE(std::string::npos, Err().find("the cable was unplugged; the changed disk could NOT be saved to " + disk +
                                          ": "))
      << Err();
  EXPECT_NE(std::string::npos, Err().find("; it is tried again at the stop; waiting for " + device + " to come back"))
      << Err();
  EXPECT_EQ(std::string::npos, Err().find("the disk is saved")) << Err();
  EXPECT_EQ(1, Stop());
  std::vector<std::string> home = FolderEntries(folder / "home");
  ASSERT_EQ(1u, home.size());
  const std::string rescue = folder / ("home/" + home[0]);
  EXPECT_EQ(data, SectorData(ReadBytes(rescue), 3));
  const std::vector<std::string> lines = Lines(Err());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("tavrin-drive: session ended: 0 sectors read, 1 sector written; the changed disk was NOT saved to " + disk +
                "; it was written to " + rescue + " instead",
            lines.back());
}

TEST_F(CableProgram, TheSessionEndsWithOneSummaryLineAndQuietPrintsOnlyWarningsAndIt) {
  struct Case {
    const char* name;
    bool quiet;
    int writes;       // sectors written by the machine
    int reads;        // sectors read
    bool failedSave;  // the disk's folder goes away before the stop (with --save-at-stop)
    int exitCode;
    std::string summary;  // the last line of standard error, DISK for the disk's name
  };
  const Case cases[] = {
      {"one written, two read", false, 1, 2, false, 0,
       "session ended: 2 sectors read, 1 sector written; the changed disk was saved to DISK"},
      {"quiet: one written, two read", true, 1, 2, false, 0,
       "session ended: 2 sectors read, 1 sector written; the changed disk was saved to DISK"},
      {"quiet: one read", true, 0, 1, false, 0,
       "session ended: 1 sector read, 0 sectors written; the disk was not changed; DISK was left as it is"},
      {"quiet: the save fails", true, 2, 0, true, 1,
       "session ended: 0 sectors read, 2 sectors written; the changed disk was NOT saved to DISK; it was written "
       "to RESCUE instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder here(folder.path);
    ASSERT_EQ(0, mkdir((here / "disks").c_str(), 0755));
    ASSERT_EQ(0, mkdir((here / "home").c_str(), 0755));
    const std::string disk = here / "disks/patterns.bpd";
    ASSERT_TRUE(WriteBytes(disk, FormattedDisk(191)));
    std::vector<std::string> args = {"--port", link.slavePath, "--disk", disk};
    if (c.quiet) args.push_back("--quiet");
    if (c.failedSave) args.push_back("--save-at-stop");
    Start(args, {"HOME=" + here / "home"});
    WaitForDrive();
    std::string error;
    for (int i = 0; i < c.writes; ++i) {
      std::vector<unsigned char> data = Pattern(kMachineDataSize, 192 + i);
      ASSERT_EQ(1, MachineWriteSector(&link, 10 + i, data.data(), &error)) << error;
    }
    uint8_t data[kMachineDataSize];
    for (int i = 0; i < c.reads; ++i) ASSERT_EQ(1, MachineReadSector(&link, 20 + i, data, &error)) << error;
    if (c.failedSave) {
      ASSERT_EQ(0, rename((here / "disks").c_str(), (here / "moved").c_str()));
    }
    EXPECT_EQ(c.exitCode, Stop());

    std::string summary = "tavrin-drive: " + c.summary;
    for (size_t at; (at = summary.find("DISK")) != std::string::npos;) summary.replace(at, 4, disk);
    std::vector<std::string> home = FolderEntries(here / "home");
    if (c.failedSave) {
      ASSERT_EQ(1u, home.size());
      summary.replace(summary.find("RESCUE"), 6, here / ("home/" + home[0]));
    }
    const std::vector<std::string> lines = Lines(Err());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(summary, lines.back());
    if (!c.quiet) {
      EXPECT_NE(std::string::npos, Err().find("serving " + disk)) << Err();
      EXPECT_NE("", Out());
    } else if (!c.failedSave) {
      EXPECT_EQ(std::vector<std::string>{summary}, lines) << "nothing but the summary";
      EXPECT_EQ("", Out());
    } else {
      // The warnings of the failed save, then the summary; nothing else.
      EXPECT_EQ("", Out());
      EXPECT_EQ(std::string::npos, Err().find("serving ")) << Err();
      EXPECT_EQ(std::string::npos, Err().find("Interrupt received")) << Err();
      EXPECT_NE(std::string::npos, Err().find("could not save the changed disk to " + disk)) << Err();
      EXPECT_NE(std::string::npos, Err().find("the changes were NOT saved")) << Err();
    }
    MachineDrain(&link, 50);
  }
}

}  // namespace
