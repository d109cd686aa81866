// tavrin-drive: serves a disk image file on a serial device with the drive code of the panel.
//
// It does what the panel's power switch and disk slot do, without a panel: the image is loaded into
// the panel's drive, the worker serves it on the line until a stop signal, and a changed image is
// written back to the file at the end. Signals are taken by one thread with sigwait, so nothing runs
// in a signal handler; every other thread has them blocked.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "cli/disk_file.h"
#include "cli/drive_options.h"
#include "cli/status_output.h"
#include "drive/disk_image.h"
#include "drive/service_loop.h"
#include "drive/texts.h"
#include "framework/store/varn.h"
#include "heap/heap.h"
#include "serial/discovery/cable_discovery.h"
#include "serial/serial_port.h"

#ifndef TAVRIN_VERSION
#define TAVRIN_VERSION "0"
#endif

namespace {

const char kProgram[] = "tavrin-drive";
const char kPanelStore[] = "appmain:Perm";
constexpr uint32_t kBaudRate = 9600;

// What the main thread waits for: new status texts from the store's watcher, and the stop request
// from the signal thread.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> statusTexts;
  int stopSignal = 0;
  bool finished = false;  // the main thread is done; the signal thread may end
};

void OnStoreChange(VarnStore store, const char* field, void* context) {
  if (!field || std::strcmp(field, "_Status") != 0) return;
  // Runs on the writing thread (the worker) after the store's lock was released; the text is
  // copied at once, so that printing never holds up the worker.
  char text[256];
  if (varnGetString(store, "_Status", text, sizeof text) < 0) return;
  Events* events = static_cast<Events*>(context);
  std::lock_guard<std::mutex> lock(events->mutex);
  events->statusTexts.push_back(text);
  events->changed.notify_one();
}

void StopSignalSet(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  // A closed terminal must not lose the disk: SIGHUP stops like SIGTERM.
  sigaddset(set, SIGHUP);
  sigaddset(set, SIGUSR1);  // sent by the main thread to end this thread
}

void SignalThread(Events* events) {
  sigset_t set;
  StopSignalSet(&set);
  bool warned = false;
  for (;;) {
    int signo = 0;
    if (sigwait(&set, &signo) != 0) continue;
    std::unique_lock<std::mutex> lock(events->mutex);
    if (signo == SIGUSR1) {
      if (events->finished) return;
      continue;
    }
    if (events->stopSignal == 0) {
      events->stopSignal = signo;
      events->changed.notify_one();
    } else if (!warned) {
      warned = true;
      lock.unlock();
      std::fprintf(stderr, "%s: still finishing the command under way; the disk is saved after it\n", kProgram);
    }
  }
}

const char* SetupFailureText(int32_t code) {
  switch (code) {
    case -101: return "the trace file could not be created";
    case -102: return "the device could not be opened";
    case -103: case -104: case -105: case -106: case -107: case -108:
      return "the device could not be set up as a serial line";
    case -109: return "the device does not report its modem lines (is it a serial device?)";
    default: return "the serial device could not be set up";
  }
}

void PrintStatus(const std::string& text) {
  std::fprintf(stdout, "%s\n", PrintableStatus(text.c_str()).c_str());
  std::fflush(stdout);
}

int Serve(const DriveOptions& options) {
  // Writes to a closed standard output must fail as errors, not end the process before the disk
  // is saved.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  StopSignalSet(&stopSignals);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // inherited by every thread started below

  DiskImage* image = static_cast<DiskImage*>(poolAlloc(0, kImageSize, __FILE__, __LINE__));
  if (!image) {
    std::fprintf(stderr, "%s: no memory for the disk image\n", kProgram);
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
    std::fprintf(stderr, "%s: %s: cannot create a new disk there: its folder does not exist\n", kProgram,
                 options.disk);
    poolFree(0, image);
    return DRIVE_EXIT_USAGE;
  } else if (loaded != DISK_LOAD_OK) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    poolFree(0, image);
    return DRIVE_EXIT_USAGE;
  }

  if (options.trace) SetSerialTracePath(options.trace);
  LineId line = 0;
  errno = 0;
  int32_t code = OpenSerialDevice(options.port, kBaudRate, options.trace ? SERIAL_FLAG_TRACE : 0, &line);
  if (code != 0) {
    int error = errno;
    std::string reason = SetupFailureText(code);
    // Only the opening itself leaves the system's reason behind (e.g. "Permission denied" for a
    // user outside the group that owns the device).
    if (code == -102 && error != 0) reason += std::string(": ") + std::strerror(error);
    std::fprintf(stderr, "%s: %s: %s (code %d)\n", kProgram, options.port, reason.c_str(), code);
    poolFree(0, image);
    return DRIVE_EXIT_USAGE;
  }

  if (newDisk) {
    // The new disk is written at once: the knitter sees the file from the start, and a folder that
    // takes no files is found out now rather than after a session of saving patterns.
    std::string warning;
    if (!SaveDiskFile(file, image, &message, &warning)) {
      std::fprintf(stderr, "%s: cannot create the new disk %s: %s\n", kProgram, file.path.c_str(), message.c_str());
      CloseSerialPort(line);
      poolFree(0, image);
      return DRIVE_EXIT_USAGE;
    }
    std::fprintf(stderr, "%s: new blank disk %s\n", kProgram, file.path.c_str());
  }

  Events events;
  VarnStore store = varnOpen(kPanelStore);
  varnSetNumeric(store, "hCom1", line);
  int watchId = varnWatch(store, OnStoreChange, &events);

  panelDrive.modified = 0;
  panelDrive.image = image;
  panelDrive.diskPresent = 1;
  std::thread worker([store] { DriveWorker(store); });
  std::thread signals(SignalThread, &events);
  char text[64];
  LoadText(TEXT_SERVING, text, sizeof text);
  varnSetString(store, "_Status", text);
  powerOn = 1;
  std::fprintf(stderr, "%s: serving %s on %s; stop with Ctrl-C\n", kProgram, file.path.c_str(), options.port);

  int stopSignal = 0;
  {
    std::unique_lock<std::mutex> lock(events.mutex);
    for (;;) {
      while (!events.statusTexts.empty()) {
        std::string status = std::move(events.statusTexts.front());
        events.statusTexts.pop_front();
        lock.unlock();
        PrintStatus(status);
        lock.lock();
      }
      if (events.stopSignal) break;
      events.changed.wait(lock);
    }
    stopSignal = events.stopSignal;
  }
  std::fprintf(stderr, "%s: %s received, finishing the command under way\n", kProgram, strsignal(stopSignal));

  // As the power switch and the eject do it: no further command, wait for the one under way, and
  // let the worker drop the modem lines and end.
  powerOn = 0;
  panelDrive.diskPresent = 0;
  DriveWaitUnused(&panelDrive);
  worker.join();
  varnUnwatch(store, watchId);
  {
    std::lock_guard<std::mutex> lock(events.mutex);
    for (const std::string& status : events.statusTexts) PrintStatus(status);
    events.statusTexts.clear();
    events.finished = true;
  }
  pthread_kill(signals.native_handle(), SIGUSR1);
  signals.join();
  CloseSerialPort(line);

  int exitCode = DRIVE_EXIT_OK;
  if (panelDrive.modified) {
    std::string warning;
    if (SaveDiskFile(file, image, &message, &warning)) {
      std::fprintf(stderr, "%s: the changed disk was saved to %s\n", kProgram, file.path.c_str());
      if (!warning.empty()) std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
    } else {
      exitCode = DRIVE_EXIT_NOT_SAVED;
      std::fprintf(stderr, "%s: could not save the changed disk to %s: %s\n", kProgram, file.path.c_str(),
                   message.c_str());
      std::fprintf(stderr, "%s: the changes were NOT saved; %s was left as it was\n", kProgram, file.path.c_str());
      std::string rescue;
      if (SaveRescueCopy(file, image, &rescue, &message)) {
        std::fprintf(stderr, "%s: the changed disk was written to %s instead\n", kProgram, rescue.c_str());
      } else {
        std::fprintf(stderr, "%s: no copy could be written anywhere either (%s); the changes are lost\n",
                     kProgram, message.c_str());
      }
    }
  } else {
    std::fprintf(stderr, "%s: the disk was not changed; %s was left as it is\n", kProgram, file.path.c_str());
  }

  panelDrive.image = nullptr;
  panelDrive.modified = 0;
  poolFree(0, image);
  varnClose(store);
  return exitCode;
}

// Prints the device path of every knitting machine cable that passes its loopback test.
void PrintCable(const char* devicePath, void*) {
  std::printf("%s\n", devicePath);
  std::fflush(stdout);
}

int ListCables() {
  const int passed = ListQuorstelCables(nullptr, nullptr, nullptr, PrintCable, nullptr);
  if (passed < 0) std::fprintf(stderr, "%s: the tty devices of this system cannot be listed\n", kProgram);
  return passed > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ProcessUmask();  // read before any thread exists
  DriveOptions options;
  char message[256];
  if (!ParseDriveOptions(argc, argv, &options, message, sizeof message)) {
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, message, DriveUsageText());
    return DRIVE_EXIT_USAGE;
  }
  switch (options.mode) {
    case DRIVE_MODE_HELP:
      std::fputs(DriveUsageText(), stdout);
      return DRIVE_EXIT_OK;
    case DRIVE_MODE_VERSION:
      std::printf("%s %s\n", kProgram, TAVRIN_VERSION);
      return DRIVE_EXIT_OK;
    case DRIVE_MODE_LIST_CABLES:
      return ListCables();
    case DRIVE_MODE_SERVE:
      break;
  }
  return Serve(options);
}
