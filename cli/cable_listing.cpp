/*
 * Runs the discovery's loopback test through a wrapped table of modem operations. RunCableListing
 * gives ListQuorstelCables a table whose context is a Listing: opening adds the check for a lock
 * holder and an flock, while the other operations go straight to the platform. The counts that
 * opening leaves in the Listing then choose the message for a run in which nothing passed.
 */
#include "cli/cable_listing.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/lock_holder.h"
#include "serial/discovery/cable_discovery.h"

namespace {

const char kProgram[] = "tavrin-drive";

// Each call of OpenUnlessInUse raises exactly one of the three counts. A device counts as tested
// once it is handed over for the test, whether or not it then passes.
struct Listing {
  const CableModemOps* platform;
  int inUse = 0;
  int unopened = 0;
  int tested = 0;
};

// A holder of 0 means the process is not known, and the line then says "another program".
void SayInUse(const char* devicePath, pid_t holder) {
  std::fprintf(stderr, "%s: %s: in use by %s; not tested\n", kProgram, devicePath,
               holder ? DescribeProcess(holder).c_str() : "another program");
}

// Returns 1 with *port set to the opened device, or 0 with *port untouched after a line on
// standard error has said why.
int OpenUnlessInUse(void* context, const char* devicePath, intptr_t* port) {
  Listing* listing = static_cast<Listing*>(context);
  struct stat st;
  // A failed stat is not reported here: the open below is still tried and gives the reason.
  if (stat(devicePath, &st) == 0) {
    pid_t holder = LockHolder(st.st_dev, st.st_ino, getpid());
    if (holder) {
      ++listing->inUse;
      SayInUse(devicePath, holder);
      return 0;
    }
  }
  intptr_t opened = -1;
  if (!listing->platform->open(listing->platform->context, devicePath, &opened)) {
    // Saved at once, because the printing below may change errno.
    int error = errno;
    if (error == EBUSY) {
      // Held with the exclusive-open flag by a program that takes no lock.
      ++listing->inUse;
      SayInUse(devicePath, 0);
    } else {
      ++listing->unopened;
      std::fprintf(stderr, "%s: %s: cannot be opened for its test: %s%s\n", kProgram, devicePath,
                   std::strerror(error),
                   error == EACCES ? " (is your user in the group that owns it, such as dialout?)" : "");
    }
    return 0;
  }
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for its holder to finish.
  if (flock(static_cast<int>(opened), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // Taken by a drive between the look-up and the opening.
    listing->platform->close(listing->platform->context, opened);
    ++listing->inUse;
    SayInUse(devicePath, 0);
    return 0;
  }
  ++listing->tested;
  *port = opened;
  return 1;
}

void Close(void* c, intptr_t port) {
  // The context passed in is the Listing; the platform's functions need their own context, so each
  // wrapper swaps it.
  const CableModemOps* p = static_cast<Listing*>(c)->platform;
  p->close(p->context, port);  // ends the lock as well
}
int Set(void* c, intptr_t port, uint32_t outputs) {
  const CableModemOps* p = static_cast<Listing*>(c)->platform;
  return p->setLines(p->context, port, outputs);
}
int Clear(void* c, intptr_t port, uint32_t outputs) {
  const CableModemOps* p = static_cast<Listing*>(c)->platform;
  return p->clearLines(p->context, port, outputs);
}
int Status(void* c, intptr_t port, uint32_t* inputs) {
  const CableModemOps* p = static_cast<Listing*>(c)->platform;
  return p->getStatus(p->context, port, inputs);
}
uint64_t Now(void* c) {
  const CableModemOps* p = static_cast<Listing*>(c)->platform;
  return p->nowMs(p->context);
}
void Sleep(void* c, uint32_t ms) {
  const CableModemOps* p = static_cast<Listing*>(c)->platform;
  p->sleepMs(p->context, ms);
}

void PrintCable(const char* devicePath, void*) {
  std::printf("%s\n", devicePath);
  // Output to a pipe is held back in blocks; flushing hands over each path as soon as it is
  // printed.
  std::fflush(stdout);
}

}  // namespace

int RunCableListing(const char* sysRoot, const char* devRoot) {
  Listing listing;
  listing.platform = CablePlatformModemOps();
  const CableModemOps ops = {&listing, OpenUnlessInUse, Close, Set, Clear, Status, Now, Sleep};
  const int passed = ListQuorstelCables(sysRoot, devRoot, &ops, PrintCable, nullptr);
  if (passed < 0) {
    std::fprintf(stderr, "%s: the tty devices of this system cannot be listed (%s/class/tty)\n", kProgram,
                 sysRoot ? sysRoot : "/sys");
    return 1;
  }
  if (passed > 0) return 0;
  // The first reason that applies wins: with inUse 1 and tested 2, the closing line speaks only of
  // the 1 in use.
  if (listing.inUse > 0) {
    std::fprintf(stderr, "%s: no free cable to a knitting machine: %d in use\n", kProgram, listing.inUse);
  } else if (listing.tested > 0) {
    // Nothing passed on this path, so the tested count is also the number that failed.
    std::fprintf(stderr,
                 "%s: %d device%s named like the knitting machine cable failed the loopback test: check "
                 "that it is the knitting machine cable, which feeds DTR back to DSR, and that nothing "
                 "else is plugged into its far end\n",
                 kProgram, listing.tested, listing.tested == 1 ? "" : "s");
  } else if (listing.unopened > 0) {
    std::fprintf(stderr, "%s: no cable to a knitting machine could be tested (see above)\n", kProgram);
  } else {
    std::fprintf(stderr,
                 "%s: no cable to a knitting machine was found. Check that the cable (\"Quorstel\") is "
                 "plugged in, that a /dev/ttyUSB device appeared for it (the ftdi_sio driver), and that "
                 "it is the knitting machine cable, which feeds DTR back to DSR.\n",
                 kProgram);
  }
  return 1;
}
