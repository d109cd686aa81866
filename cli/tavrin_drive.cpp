// tavrin-drive: serves a disk image file on a serial device with the drive code of the panel.
//
// It does what the panel's power switch and disk slot do, without a panel: the image is loaded into
// the panel's drive, the worker serves it on the line until a stop signal, and a changed image is
// written back to the file at the end.
//
// Copies while serving. Unless --save-at-stop is given, the changed disk is also written back to
// the file while it is served, at most about a second after each change (the recovery copier,
// drive/recovery/recovery_copy.h, with the file as its target): a killed drive or a power cut then
// loses at most that last second. Each copy is the same atomic replace as the save at the stop
// (SaveDiskFile), made on the copier's thread; the main thread saves only after the copier has
// stopped, so the two never replace the file, and hand its lock on, at the same time.
//
// Signals. The stop signals are blocked before anything else happens and stay blocked in every
// thread, so nothing runs in a signal handler and no stop signal can end the process on its way.
// While it starts, the main thread looks for a pending stop signal before each step that would
// touch a file or the device, and a stop ends it there with nothing touched; from the start of
// serving one thread takes them with sigwait, and a stop lets the command under way finish, then
// saves.
//
// A pulled cable. When the worker ends on its own because the line failed (the device hung up or
// went away: EIO, ENODEV), the drive says so once, saves the changed disk as the stop does (the
// recovery copier's flush, or the same SaveDiskFile), closes the line and waits for the device to
// come back: every quarter of a second it looks whether the path exists and opens, with the same
// set-up, and then serves on with a new worker. A stop signal during the wait ends the drive as a
// stop does.
//
// Output. Status lines and messages go through the console writers (console_output.h): a terminal
// or pipe that does not take them never holds up the worker, the stop or the save. With --quiet
// only warnings (and the messages that end them) and the session's summary line are printed.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/cable_listing.h"
#include "cli/console_output.h"
#include "cli/disk_file.h"
#include "cli/drive_options.h"
#include "cli/lock_holder.h"
#include "cli/status_output.h"
#include "drive/disk_image.h"
#include "drive/recovery/recovery_copy.h"
#include "drive/service_loop.h"
#include "drive/texts.h"
#include "framework/store/varn.h"
#include "heap/heap.h"
#include "serial/serial_port.h"

#ifndef TAVRIN_VERSION
#define TAVRIN_VERSION "0"
#endif

namespace {

const char kProgram[] = "tavrin-drive";
const char kPanelStore[] = "appmain:Perm";
constexpr uint32_t kBaudRate = 9600;
// Status lines that may wait for a slow output; about a minute and a half of a busy session.
constexpr size_t kStatusQueueLines = 200;
// At the end, how long output that has stopped moving is waited for before the process ends.
constexpr int kOutputStallMs = 2000;

// How often a drive whose device went away looks whether it is back.
constexpr int kDeviceLookMs = 250;
// A device that is there again but does not open for this many looks in a row is said once (a
// device node may appear a moment before it may be opened).
constexpr int kDeviceRefusalsBeforeSaying = 12;

ConsoleOutput* console = nullptr;  // while Serve runs
bool quiet = false;                // --quiet: Say prints nothing, Warn still does

// What the drive does, for a knitter who watches it; left out with --quiet.
void Say(const std::string& text) {
  if (!quiet) ConsoleMessage(console, std::string(kProgram) + ": " + text);
}
// What went wrong, what cannot be done, and the summary: always printed.
void Warn(const std::string& text) { ConsoleMessage(console, std::string(kProgram) + ": " + text); }

void StopSignalSet(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  // A closed terminal must not lose the disk: SIGHUP stops like SIGTERM.
  sigaddset(set, SIGHUP);
  sigaddset(set, SIGUSR1);  // sent by the main thread to end the signal thread
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file or device opened
// later lands on one of them: a device on descriptor 1 would get every status line.
bool EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      // Only when a lower one was taken meanwhile, which cannot happen in this order; kept exact.
      if (dup2(opened, fd) < 0) return false;
      close(opened);
    }
  }
  return true;
}

enum Phase { PHASE_SERVING, PHASE_WAITING_FOR_DEVICE, PHASE_STOPPING, PHASE_DONE };

// What the signal thread, the worker's thread and the main thread share while the disk is served.
struct StopState {
  std::mutex mutex;
  std::condition_variable changed;
  Phase phase = PHASE_SERVING;
  int signal = 0;            // the first stop signal, 0 until one came
  bool workerEnded = false;  // the worker returned (with workerResult) on its own
  uint32_t workerResult = 0;
};

// During start-up no other thread takes signals: a stop signal that came is still pending, and is
// taken here. Returns true when one came.
bool StopCameWhileStarting() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  const struct timespec now = {0, 0};
  const int signo = sigtimedwait(&set, nullptr, &now);
  if (signo <= 0) return false;
  Say(std::string(strsignal(signo)) + " received while starting; the disk will not be served");
  return true;
}

// From the start of serving: takes the stop signals as they come.
void SignalThread(StopState* stop) {
  sigset_t set;
  StopSignalSet(&set);
  bool warned = false;
  for (;;) {
    int signo = 0;
    if (sigwait(&set, &signo) != 0) continue;
    std::lock_guard<std::mutex> lock(stop->mutex);
    if (signo == SIGUSR1) {
      if (stop->phase == PHASE_DONE) return;
      continue;
    }
    // The messages are queued under the lock, so they stand in the order in which things happened.
    if (stop->signal == 0) {
      stop->signal = signo;
      if (stop->phase == PHASE_WAITING_FOR_DEVICE) {
        Say(std::string(strsignal(signo)) + " received while waiting for the device; stopping");
      } else {
        Say(std::string(strsignal(signo)) + " received, finishing the command under way");
      }
      stop->changed.notify_all();
    } else if (!warned && stop->phase != PHASE_DONE && stop->phase != PHASE_WAITING_FOR_DEVICE) {
      warned = true;
      Say("still finishing the command under way; the disk is saved after it");
    }
  }
}

void OnStoreChange(VarnStore store, const char* field, void* context) {
  if (!field || std::strcmp(field, "_Status") != 0) return;
  // Runs on the writing thread (the worker) after the store's lock was released; the line is only
  // queued, so that printing never holds up the worker.
  char text[256];
  if (varnGetString(store, "_Status", text, sizeof text) < 0) return;
  ConsoleStatus(static_cast<ConsoleOutput*>(context), PrintableStatus(text));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The master side of a pseudo-terminal (the multiplexer /dev/ptmx, or devpts' own ptmx node): opening
// it makes a new pseudo-terminal that nothing is connected to.
bool IsPtyMultiplexer(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
}

// A --trace that names the disk image or the device itself would be emptied by the trace.
bool TraceNamesAServedFile(const DriveOptions& options, std::string* why) {
  if (!options.trace) return false;
  struct stat trace, other;
  if (stat(options.trace, &trace) == 0) {
    if (stat(options.disk, &other) == 0 && SameFile(trace, other)) {
      *why = std::string("--trace ") + options.trace + " is the disk image " + options.disk +
             " itself; give the trace a file of its own";
      return true;
    }
    if (stat(options.port, &other) == 0 && SameFile(trace, other)) {
      *why = std::string("--trace ") + options.trace + " is the device " + options.port +
             " itself; give the trace a file of its own";
      return true;
    }
    return false;
  }
  // Neither exists yet (a new disk): the two names must not lead to the same place.
  std::string tracePath, diskPath;
  if (ResolveDiskPath(options.trace, &tracePath) && ResolveDiskPath(options.disk, &diskPath) &&
      tracePath == diskPath) {
    *why = std::string("--trace ") + options.trace + " names the same file as the disk image " + options.disk +
           "; give the trace a file of its own";
    return true;
  }
  return false;
}

std::string DeviceFailure(const char* port, int32_t code, int error) {
  const std::string device = port;
  const std::string tail = " (code " + std::to_string(code) + ")";
  switch (code) {
    case -102:
      if (error == EWOULDBLOCK || error == EBUSY) {
        struct stat st;
        pid_t holder = stat(port, &st) == 0 ? LockHolder(st.st_dev, st.st_ino, getpid()) : 0;
        return device + " is in use by another program" + (holder ? " (" + DescribeProcess(holder) + ")" : "") +
               "; stop it first" + tail;
      }
      if (error == ENOTTY) return device + " is not a serial device" + tail;
      if (error == EACCES)
        return device + ": the device could not be opened: " + std::strerror(error) +
               " (is your user in the group that owns it, such as dialout?)" + tail;
      return device + ": the device could not be opened" + (error ? std::string(": ") + std::strerror(error) : "") +
             tail;
    case -103: case -104: case -105: case -106: case -107: case -108:
      return device + ": the device could not be set up as a serial line" + tail;
    case -109:
      return device + ": the device does not report its modem lines (is it a serial device?)" + tail;
    default:
      return device + ": the serial device could not be set up" + tail;
  }
}

// The recovery copier's target: the disk's own file. Its calls run on the copier's thread, one at a
// time; the main thread reads the results only after RecoveryCopierStop, which ends that thread.
struct FileCopies {
  DiskFile* file = nullptr;
  bool lastOk = false;       // the last write succeeded (after the stop: the file holds the disk)
  uint64_t written = 0;      // writes that succeeded
  time_t lastWrittenAt = 0;  // when the last of them was made
  std::string warned;        // the last warning said, so that a repeated one is said once

  static int Write(void* context, const DiskImage* image, std::string* why) {
    FileCopies* copies = static_cast<FileCopies*>(context);
    std::string warning;
    copies->lastOk = SaveDiskFile(copies->file, image, why, &warning) == 1;
    if (!copies->lastOk) return 0;
    ++copies->written;
    copies->lastWrittenAt = time(nullptr);
    if (!warning.empty() && warning != copies->warned) Warn("warning: " + warning);
    copies->warned = warning;
    return 1;
  }

  // Once when writing starts to fail, once when it works again; the copier tries again every
  // RECOVERY_RETRY_MS meanwhile.
  static void Report(void* context, int ok, const std::string& why) {
    FileCopies* copies = static_cast<FileCopies*>(context);
    if (ok) {
      Warn("writing the changed disk to " + copies->file->path + " works again");
    } else {
      Warn("could not write the changed disk to " + copies->file->path + ": " + why + "; trying again every second");
    }
  }
};

std::string ClockTime(time_t when) {
  struct tm local;
  localtime_r(&when, &local);
  char text[16];
  strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// A root for sysfs or the device nodes from the environment (systems that mount them elsewhere, and
// tests, which build a small tree of their own), or null for the usual one.
const char* EnvironmentRoot(const char* name) {
  const char* root = std::getenv(name);
  return root && *root ? root : nullptr;
}

// Without --port: the one cable to a knitting machine that --list-cables would list. False when
// there is none or more than one; that has been said then, with the cables found.
bool ChooseTheOneCable(std::string* device) {
  const char* sysRoot = EnvironmentRoot("TAVRIN_SYS_ROOT");
  const CableSearch search = SearchCables(sysRoot, EnvironmentRoot("TAVRIN_DEV_ROOT"));
  for (const std::string& note : search.notes) Warn(note);
  if (search.found.size() == 1) {
    *device = search.found[0];
    Say("no --port given; the one cable to a knitting machine found is " + *device);
    return true;
  }
  if (search.found.empty()) {
    Warn(CableSearchAdvice(search, sysRoot));
    Warn("no --port given, and no cable to serve was found; give the device of the cable with --port DEVICE");
    return false;
  }
  Warn("no --port given, and " + std::to_string(search.found.size()) +
       " cables to a knitting machine were found; give the one to serve with --port DEVICE:");
  for (const std::string& path : search.found) Warn("  " + path);
  return false;
}

// After a pulled cable: looks every kDeviceLookMs whether the device is there again and opens it with
// the set-up of the start. True with the new line in *line; false when a stop signal came first.
bool WaitForTheDevice(StopState* stop, const std::string& device, uint32_t openFlags, LineId* line) {
  int refusals = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(stop->mutex);
      if (stop->changed.wait_for(lock, std::chrono::milliseconds(kDeviceLookMs),
                                 [stop] { return stop->signal != 0; })) {
        stop->phase = PHASE_STOPPING;
        return false;
      }
    }
    struct stat st;
    if (stat(device.c_str(), &st) != 0) {
      refusals = 0;
      continue;
    }
    errno = 0;
    const int32_t code = OpenSerialDevice(device.c_str(), kBaudRate, openFlags, line);
    if (code == 0) return true;
    const int error = errno;
    if (++refusals == kDeviceRefusalsBeforeSaying) Warn(DeviceFailure(device.c_str(), code, error) + "; trying again");
  }
}

std::string Sectors(uint64_t n) { return std::to_string(n) + (n == 1 ? " sector" : " sectors"); }

// The session's one summary line: what the machine read and wrote, and where the disk is now.
std::string SummaryLine(uint64_t read, uint64_t written, const std::string& outcome) {
  return "session ended: " + Sectors(read) + " read, " + Sectors(written) + " written; " + outcome;
}

// Everything between the command line and the end of the session. Messages go to the console.
int ServeSession(const DriveOptions& given) {
  DriveOptions options = given;
  std::string chosenCable;
  if (!options.port) {
    if (StopCameWhileStarting()) {
      Warn("stopped before serving; nothing was touched");
      return DRIVE_EXIT_OK;
    }
    if (!ChooseTheOneCable(&chosenCable)) return DRIVE_EXIT_USAGE;
    options.port = chosenCable.c_str();
  }
  struct stat deviceStat;
  if (stat(options.port, &deviceStat) == 0 && IsPtyMultiplexer(deviceStat)) {
    Warn(std::string(options.port) +
         " is the master side of a pseudo-terminal; give the other side, the /dev/pts device that the "
         "program on the master side names");
    return DRIVE_EXIT_USAGE;
  }
  std::string why;
  if (TraceNamesAServedFile(options, &why)) {
    Warn(why + "; nothing was touched");
    return DRIVE_EXIT_USAGE;
  }

  DiskImage* image = static_cast<DiskImage*>(poolAlloc(0, kImageSize, __FILE__, __LINE__));
  if (!image) {
    Warn("no memory for the disk image");
    return DRIVE_EXIT_USAGE;
  }
  DiskFile file;
  std::string message;
  int loaded = LoadDiskFile(options.disk, image, &file, &message);
  bool newDisk = false;
  if (loaded == DISK_LOAD_MISSING && options.create && !file.path.empty()) {
    std::memset(image, 0, kImageSize);
    newDisk = true;
  } else if (loaded == DISK_LOAD_MISSING && options.create) {
    Warn(std::string(options.disk) + ": cannot create a new disk there: its folder does not exist");
    poolFree(0, image);
    return DRIVE_EXIT_USAGE;
  } else if (loaded != DISK_LOAD_OK) {
    Warn(message);
    poolFree(0, image);
    return DRIVE_EXIT_USAGE;
  }
  if (file.unlockable)
    Warn("warning: the file system of " + file.path +
         " takes no locks; make sure that no other drive serves the same disk");

  auto endStartup = [&](int exitCode) {
    ReleaseDiskFile(&file);
    poolFree(0, image);
    return exitCode;
  };
  const std::string untouched = newDisk ? "no disk was created" : file.path + " was left as it is";
  if (StopCameWhileStarting()) {
    Warn("stopped before serving; " + untouched);
    return endStartup(DRIVE_EXIT_OK);
  }

  if (options.trace) SetSerialTracePath(options.trace);
  const uint32_t openFlags = options.trace ? SERIAL_FLAG_TRACE : 0;
  LineId line = 0;
  errno = 0;
  int32_t code = OpenSerialDevice(options.port, kBaudRate, openFlags, &line);
  if (code != 0) {
    const int error = errno;
    if (code == -101) {
      Warn(std::string(options.trace) + ": the trace file could not be created" +
           (error ? std::string(": ") + std::strerror(error) : "") + " (code -101)");
    } else {
      Warn(DeviceFailure(options.port, code, error));
    }
    return endStartup(DRIVE_EXIT_USAGE);
  }
  if (StopCameWhileStarting()) {
    CloseSerialPort(line);
    Warn("stopped before serving; " + untouched);
    return endStartup(DRIVE_EXIT_OK);
  }

  if (newDisk) {
    // The new disk is written at once: the knitter sees the file from the start, and a folder that
    // takes no files is found out now rather than after a session of saving patterns.
    std::string warning;
    int created = CreateDiskFile(&file, image, &message, &warning);
    if (created != DISK_CREATE_DONE) {
      Warn(created == DISK_CREATE_EXISTS ? message
                                         : "cannot create the new disk " + file.path + ": " + message);
      CloseSerialPort(line);
      return endStartup(DRIVE_EXIT_USAGE);
    }
    Say("new blank disk " + file.path);
    if (!warning.empty()) Warn("warning: " + warning);
  }

  std::vector<std::string> removed;
  if (RemoveStaleTemporaries(file, &removed) > 0) {
    std::string names;
    for (const std::string& name : removed) names += (names.empty() ? "" : ", ") + name;
    Say("removed " + std::to_string(removed.size()) + " temporary file" + (removed.size() == 1 ? "" : "s") +
        " that a drive stopped during a save had left beside " + file.path + ": " + names);
  }

  if (StopCameWhileStarting()) {
    CloseSerialPort(line);
    Warn(newDisk ? "stopped before serving; the new blank disk " + file.path + " was kept"
                 : "stopped before serving; " + untouched);
    return endStartup(DRIVE_EXIT_OK);
  }

  // From here a stop signal stops the serving: the signal thread takes it.
  StopState stop;
  std::thread signals(SignalThread, &stop);
  VarnStore store = varnOpen(kPanelStore);
  varnSetNumeric(store, "hCom1", line);
  const int watchId = quiet ? 0 : varnWatch(store, OnStoreChange, console);

  panelDrive.modified = 0;
  panelDrive.sectorsRead = 0;
  panelDrive.sectorsWritten = 0;
  panelDrive.image = image;
  panelDrive.diskPresent = 1;

  FileCopies copies;
  copies.file = &file;
  RecoveryCopier* copier = nullptr;
  // Each copy replaces the file and hands the session's lock on to the new one. The file that FILE
  // was at the start keeps a lock of its own until the end, so that a second drive given another
  // hard link to it is refused for the whole session, as when only the stop replaced FILE.
  int firstLock = -1;
  if (!options.saveAtStop) {
    if (file.lockFd >= 0) firstLock = fcntl(file.lockFd, F_DUPFD_CLOEXEC, 3);
    copier = RecoveryCopierStart(&panelDrive, RecoveryTarget{&copies, FileCopies::Write, nullptr, FileCopies::Report},
                                 RECOVERY_THREADED);
    if (!copier)
      Warn("warning: no memory or thread to write the changed disk to " + file.path +
           " while it is served; it is written at the stop only");
  }

  // The worker tells the main thread when it ends on its own (its line lost).
  std::thread worker;
  auto startWorker = [&]() {
    {
      std::lock_guard<std::mutex> lock(stop.mutex);
      stop.workerEnded = false;
      stop.phase = PHASE_SERVING;
    }
    worker = std::thread([store, &stop] {
      const uint32_t result = DriveWorker(store);
      std::lock_guard<std::mutex> lock(stop.mutex);
      stop.workerEnded = true;
      stop.workerResult = result;
      stop.changed.notify_all();
    });
    char text[64];
    LoadText(TEXT_SERVING, text, sizeof text);
    varnSetString(store, "_Status", text);
    powerOn = 1;
  };
  bool lineOpen = true;
  startWorker();
  Say("serving " + file.path + " on " + options.port + "; stop with Ctrl-C");

  for (;;) {
    {
      std::unique_lock<std::mutex> lock(stop.mutex);
      stop.changed.wait(lock, [&stop] { return stop.signal != 0 || stop.workerEnded; });
      if (stop.signal != 0) {
        stop.phase = PHASE_STOPPING;
        break;
      }
    }
    // The line is lost: the worker has ended, no command uses the image, and the disk stays in.
    worker.join();
    CloseSerialPort(line);
    lineOpen = false;
    {
      std::lock_guard<std::mutex> lock(stop.mutex);
      stop.phase = PHASE_WAITING_FOR_DEVICE;
    }
    const std::string device = options.port;
    if (!panelDrive.modified) {
      Warn("the cable was unplugged; the disk is saved; waiting for " + device + " to come back");
    } else {
      std::string warning;
      const bool saved = copier ? RecoveryCopierFlush(copier) == 1 : SaveDiskFile(&file, image, &message, &warning) == 1;
      if (!warning.empty()) Warn("warning: " + warning);
      if (saved) {
        Warn("the cable was unplugged; the disk is saved; waiting for " + device + " to come back");
      } else {
        Warn("the cable was unplugged; the changed disk could NOT be saved to " + file.path +
             (copier ? "; it is tried again every second" : ": " + message + "; it is tried again at the stop") +
             "; waiting for " + device + " to come back");
      }
    }
    if (!WaitForTheDevice(&stop, device, openFlags, &line)) break;
    lineOpen = true;
    varnSetNumeric(store, "hCom1", line);
    Warn(device + " is back; serving " + file.path + " again");
    startWorker();
  }

  // A shutdown, not an eject: the worker is stopped first and notices after the command under way,
  // which ends as it would have; only then is the disk taken out and saved. (The panel's eject
  // takes the disk out first, while the drive stays on.)
  powerOn = 0;
  if (worker.joinable()) worker.join();
  panelDrive.diskPresent = 0;
  DriveWaitUnused(&panelDrive);
  // Every command has told its change to the copier by now; what still waits is written (one try),
  // then the copier's thread ends, and the file is the main thread's alone.
  RecoveryCopierStop(copier);
  if (watchId > 0) varnUnwatch(store, watchId);
  if (lineOpen) CloseSerialPort(line);
  const uint64_t dropped = panelDrive.droppedBytes.load();
  if (dropped > 0)
    Warn(std::to_string(dropped) + " byte" + (dropped == 1 ? "" : "s") +
         " that came behind a full block of 2048 were dropped unserved (noise on the line?)");

  int exitCode = DRIVE_EXIT_OK;
  std::string outcome;
  if (panelDrive.modified && copies.lastOk) {
    // The copier's last write, made after the last change, holds the disk as it stands.
    outcome = "the changed disk was saved to " + file.path;
  } else if (panelDrive.modified) {
    std::string warning;
    if (SaveDiskFile(&file, image, &message, &warning)) {
      outcome = "the changed disk was saved to " + file.path;
      if (!warning.empty()) Warn("warning: " + warning);
    } else {
      exitCode = DRIVE_EXIT_NOT_SAVED;
      Warn("could not save the changed disk to " + file.path + ": " + message);
      if (copies.written > 0) {
        Warn("the changes since " + ClockTime(copies.lastWrittenAt) + " were NOT saved; " + file.path +
             " holds the disk as it was then");
      } else {
        Warn("the changes were NOT saved; " + file.path + " was left as it was");
      }
      std::string rescue;
      if (SaveRescueCopy(file, image, &rescue, &message)) {
        Warn("the changed disk was written to " + rescue + " instead");
        outcome = "the changed disk was NOT saved to " + file.path + "; it was written to " + rescue + " instead";
      } else {
        Warn("no copy could be written anywhere either (" + message + "); the changes are lost");
        outcome = "the changed disk was NOT saved to " + file.path + " nor anywhere else; the changes are lost";
      }
    }
  } else {
    outcome = "the disk was not changed; " + file.path + " was left as it is";
  }
  Warn(SummaryLine(panelDrive.sectorsRead.load(), panelDrive.sectorsWritten.load(), outcome));

  panelDrive.image = nullptr;
  panelDrive.modified = 0;
  ReleaseDiskFile(&file);
  if (firstLock >= 0) close(firstLock);
  poolFree(0, image);
  varnClose(store);
  {
    std::lock_guard<std::mutex> lock(stop.mutex);
    stop.phase = PHASE_DONE;
  }
  pthread_kill(signals.native_handle(), SIGUSR1);
  signals.join();
  return exitCode;
}

int Serve(const DriveOptions& options) {
  quiet = options.quiet;
  console = ConsoleStart(STDOUT_FILENO, STDERR_FILENO, kStatusQueueLines);
  const int exitCode = ServeSession(options);
  ConsoleFinish(console, kOutputStallMs);
  console = nullptr;
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: from here on no stop signal can end the process unseen.
  sigset_t stopSignals, previous;
  StopSignalSet(&stopSignals);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  if (!EnsureStandardDescriptors()) return DRIVE_EXIT_USAGE;
  // Writes to a closed pipe must fail as errors, not end the process before the disk is saved.
  signal(SIGPIPE, SIG_IGN);
  ProcessUmask();  // read before any thread exists

  DriveOptions options;
  char message[256];
  if (!ParseDriveOptions(argc, argv, &options, message, sizeof message)) {
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, message, DriveUsageText());
    return DRIVE_EXIT_USAGE;
  }
  if (options.mode != DRIVE_MODE_SERVE) {
    // Nothing to save: the stop signals act as they usually do.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  switch (options.mode) {
    case DRIVE_MODE_HELP:
      std::fputs(DriveUsageText(), stdout);
      return DRIVE_EXIT_OK;
    case DRIVE_MODE_VERSION:
      std::printf("%s %s\n", kProgram, TAVRIN_VERSION);
      return DRIVE_EXIT_OK;
    case DRIVE_MODE_LIST_CABLES: {
      return RunCableListing(EnvironmentRoot("TAVRIN_SYS_ROOT"), EnvironmentRoot("TAVRIN_DEV_ROOT"));
    }
    case DRIVE_MODE_SERVE:
      break;
  }
  return Serve(options);
}
