// tavrin-drive as a knitter runs it: the program itself, on the slave side of a pseudo-terminal
// pair, with the simulated knitting machine on the master side.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "test_folder.h"
#include "tools/machine/child_process.h"
#include "tools/machine/machine_link.h"
#include "tools/machine/machine_session.h"

#ifndef TAVRIN_DRIVE_PROGRAM
#error "TAVRIN_DRIVE_PROGRAM names the tavrin-drive under test"
#endif

namespace {

constexpr long long kOldTime = 946684800123456789LL;  // what SetOldTimes sets

// A disk formatted by the drive, with some data in it, as bytes of a .bpd file.
std::vector<unsigned char> FormattedDisk(unsigned seed) {
  std::vector<unsigned char> disk(kMachineImageSize, 0);
  std::vector<unsigned char> data = Pattern(kMachineDataSize * kMachineSectors, seed);
  for (uint32_t s = 0; s < kMachineSectors; ++s) {
    unsigned char* record = disk.data() + s * kMachineRecordSize;
    std::memcpy(record, "00FF0400", 8);
    std::memcpy(record + 20, SectorResult(s).data(), 8);
    std::memcpy(record + 28, data.data() + s * kMachineDataSize, kMachineDataSize);
  }
  return disk;
}

std::vector<unsigned char> SectorData(const std::vector<unsigned char>& disk, uint32_t sector) {
  const unsigned char* p = disk.data() + sector * kMachineRecordSize + 28;
  return std::vector<unsigned char>(p, p + kMachineDataSize);
}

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

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

class DriveProgram : public ::testing::Test {
 protected:
  TestFolder folder;
  MachineLink link;
  pid_t pid = -1;

  void SetUp() override {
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
    std::vector<std::string> argv = {TAVRIN_DRIVE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    pid = StartProgram(argv, folder / "drive.out", folder / "drive.err", environment);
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

TEST_F(DriveProgram, ADeviceThatCannotBeOpenedEndsWithCode2AndCreatesNoDisk) {
  ASSERT_TRUE(WriteBytes(folder / "not-a-tty", {1, 2, 3}));
  for (const std::string& device : {folder / "no-such-device", folder / "not-a-tty", std::string("")}) {
    SCOPED_TRACE(device);
    const std::string disk = folder / "new.bpd";
    EXPECT_EQ(2, Run({"--port=" + device, "--disk", disk, "--create"}));
    const std::string err = Err();
    if (!device.empty()) {
      EXPECT_NE(std::string::npos, err.find(device + ": the device could not be opened")) << err;
      EXPECT_NE(std::string::npos, err.find("(code -102)")) << err;
    } else {
      EXPECT_NE(std::string::npos, err.find("--port needs a DEVICE")) << err;
    }
    EXPECT_EQ(-1, ModifiedNs(disk));
  }
}

TEST_F(DriveProgram, HelpVersionAndUnknownOptions) {
  EXPECT_EQ(0, Run({"--help"}));
  EXPECT_EQ(0u, Out().find("Usage: tavrin-drive --port DEVICE --disk FILE")) << Out();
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
  EXPECT_EQ(std::vector<std::string>({"drive.err", "drive.out", "new.bpd", "trace.txt"}),
            [&] {
              auto names = FolderEntries(folder.path);
              std::sort(names.begin(), names.end());
              return names;
            }());

  // Each received command on its own line, after the text shown when serving began; the machine's
  // status question may have been asked more than once while the drive was starting.
  std::vector<std::string> lines = Lines(Out());
  ASSERT_GE(lines.size(), 2u) << Out();
  size_t i = 1;
  while (i < lines.size() && lines[i] == "D") ++i;
  EXPECT_GT(i, 1u) << Out();
  std::vector<std::string> commands(lines.begin() + static_cast<long>(i), lines.end());
  EXPECT_EQ(std::vector<std::string>({"F5", "B0", "W0", "B1", "W1", "B2", "W2", "A0", "R0", "A1", "R1", "A2", "R2"}),
            commands)
      << Out();

  const std::string traced = Contents(trace);
  EXPECT_NE(std::string::npos, traced.find("port:      " + link.slavePath + "\n")) << traced;
  EXPECT_NE(std::string::npos, traced.find("port " + link.slavePath + " OK\n")) << traced;
}

TEST_F(DriveProgram, EveryBlockIsShownOnItsOwnLineWithControlBytesMadeVisible) {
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
  EXPECT_EQ(0, Stop());
  std::vector<std::string> lines = Lines(Out());
  ASSERT_GE(lines.size(), 4u) << Out();
  EXPECT_EQ(std::vector<std::string>({"\\x1B[2J", "r5", "Dx", "M"}),
            std::vector<std::string>(lines.end() - 4, lines.end()))
      << Out();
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

TEST_F(DriveProgram, AStopSignalDuringAWriteFinishesTheCommandAndSavesIt) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    const std::string disk = folder / "patterns.bpd";
    ASSERT_TRUE(WriteBytes(disk, FormattedDisk(31)));
    link.baud = 0;
    Start({"--port", link.slavePath, "--disk", disk});
    WaitForDrive();

    // The data phase at the pace of the line, with the signal in its middle.
    link.baud = 9600;
    std::vector<unsigned char> data = Pattern(kMachineDataSize, 100 + signo);
    std::string error;
    uint8_t answer[8];
    ASSERT_EQ(1, MachineSend(&link, "W5\r", 3, &error)) << error;
    ASSERT_EQ(1, MachineReceive(&link, answer, 8, kAnswerFirstByteMs, kAnswerGapMs, nullptr, &error)) << error;
    ASSERT_EQ("00050400", std::string(reinterpret_cast<char*>(answer), 8));
    ASSERT_EQ(1, MachineSend(&link, data.data(), 512, &error)) << error;
    kill(pid, signo);
    ASSERT_EQ(1, MachineSend(&link, data.data() + 512, 512, &error)) << error;
    ASSERT_EQ(1, MachineReceive(&link, answer, 8, kAnswerFirstByteMs, kAnswerGapMs, nullptr, &error)) << error;
    EXPECT_EQ("00050400", std::string(reinterpret_cast<char*>(answer), 8));

    EXPECT_EQ(0, WaitExit(5000)) << Err();
    std::vector<unsigned char> image = ReadBytes(disk);
    ASSERT_EQ(kMachineImageSize, image.size());
    EXPECT_EQ(data, SectorData(image, 5));
    EXPECT_EQ(SectorData(FormattedDisk(31), 6), SectorData(image, 6));
    EXPECT_NE(std::string::npos, Err().find("the changed disk was saved")) << Err();
    MachineDrain(&link, 50);
  }
}

TEST_F(DriveProgram, AFailedSaveEndsWithCode1LeavesTheFileAndWritesARescueCopy) {
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  const std::string disk = folder / "disks/patterns.bpd";
  std::vector<unsigned char> bytes = FormattedDisk(41);
  ASSERT_TRUE(WriteBytes(disk, bytes));
  SetOldTimes(disk);
  Start({"--port", link.slavePath, "--disk", disk}, {"HOME=" + folder / "home"});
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

}  // namespace
