/*
 * Lists the serial devices that pass the knitting machine cable's test, leaving alone ports that
 * another program holds. SearchCables gives the discovery a table of modem operations whose
 * context is a Listing: opening checks for other users first, while the other operations forward
 * to the platform. Refused openings leave counts and notes in the CableSearch, from which the
 * advice is later chosen. RunCableListing prints paths to stdout and notes and advice to stderr,
 * so a script can read the paths alone.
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

struct Listing {
  const CableModemOps* platform;
  CableSearch* search;
};

// A `holder` of 0 means that the device is taken but the process is not known.
void SayInUse(Listing* listing, const char* devicePath, pid_t holder) {
  ++listing->search->inUse;
  listing->search->notes.push_back(std::string(devicePath) + ": in use by " +
                                   (holder ? DescribeProcess(holder) : std::string("another program")) +
                                   "; not tested");
}

// Returns 1 with `*port` set, or 0 with `*port` untouched and the reason noted. The lock look-up
// precedes the opening because opening a tty can itself move DTR and RTS, which would disturb a
// running transfer.
int OpenUnlessInUse(void* context, const char* devicePath, intptr_t* port) {
  Listing* listing = static_cast<Listing*>(context);
  struct stat st;
  if (stat(devicePath, &st) == 0) {
    pid_t holder = LockHolder(st.st_dev, st.st_ino, getpid());
    if (holder) {
      SayInUse(listing, devicePath, holder);
      return 0;
    }
  }
  intptr_t opened = -1;
  if (!listing->platform->open(listing->platform->context, devicePath, &opened)) {
    // Saved at once, since building the strings below may change errno.
    int error = errno;
    if (error == EBUSY) {
      // Held with the exclusive-open flag by a program that takes no lock.
      SayInUse(listing, devicePath, 0);
    } else {
      ++listing->search->unopened;
      listing->search->notes.push_back(
          std::string(devicePath) + ": cannot be opened for its test: " + std::strerror(error) +
          (error == EACCES ? " (is your user in the group that owns it, such as dialout?)" : ""));
    }
    return 0;
  }
  // LOCK_NB makes a held lock fail at once instead of waiting for its owner. The port value is
  // used as a file descriptor here.
  if (flock(static_cast<int>(opened), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // Taken by a drive between the look-up and the opening.
    listing->platform->close(listing->platform->context, opened);
    SayInUse(listing, devicePath, 0);
    return 0;
  }
  // Counts devices opened for the test, whatever its result, so a cable that is found counts here
  // too.
  ++listing->search->tested;
  *port = opened;
  return 1;
}

void Close(void* c, intptr_t port) {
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

// The context here is the CableSearch itself, not the Listing that the modem operations get.
void AddFound(const char* devicePath, void* context) {
  static_cast<CableSearch*>(context)->found.push_back(devicePath);
}

}  // namespace

CableSearch SearchCables(const char* sysRoot, const char* devRoot) {
  CableSearch search;
  Listing listing{CablePlatformModemOps(), &search};
  const CableModemOps ops = {&listing, OpenUnlessInUse, Close, Set, Clear, Status, Now, Sleep};
  // Only a negative result means that listing failed; zero cables still counts as listed.
  search.listed = ListQuorstelCables(sysRoot, devRoot, &ops, AddFound, &search) >= 0;
  return search;
}

// The first matching case wins: with none found, 1 in use and 2 tested, the text speaks only of
// the one in use. Empty when a cable was found.
std::string CableSearchAdvice(const CableSearch& search, const char* sysRoot) {
  if (!search.listed)
    return std::string("the tty devices of this system cannot be listed (") + (sysRoot ? sysRoot : "/sys") +
           "/class/tty)";
  if (!search.found.empty()) return "";
  if (search.inUse > 0) return "no free cable to a knitting machine: " + std::to_string(search.inUse) + " in use";
  if (search.tested > 0)
    return std::to_string(search.tested) + " device" + (search.tested == 1 ? "" : "s") +
           " named like the knitting machine cable failed the loopback test: check that it is the knitting "
           "machine cable, which feeds DTR back to DSR, and that nothing else is plugged into its far end";
  if (search.unopened > 0) return "no cable to a knitting machine could be tested (see above)";
  return "no cable to a knitting machine was found. Check that the cable (\"Quorstel\") is plugged in, that a "
         "/dev/ttyUSB device appeared for it (the ftdi_sio driver), and that it is the knitting machine cable, "
         "which feeds DTR back to DSR.";
}

int RunCableListing(const char* sysRoot, const char* devRoot) {
  const CableSearch search = SearchCables(sysRoot, devRoot);
  for (const std::string& path : search.found) std::printf("%s\n", path.c_str());
  // Flushed so that the paths precede the notes when both streams go to one place.
  std::fflush(stdout);
  for (const std::string& note : search.notes) std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
  const std::string advice = CableSearchAdvice(search, sysRoot);
  if (!advice.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, advice.c_str());
  return search.listed && !search.found.empty() ? 0 : 1;
}
