// The knitting machine cables of this system, proved by their loopback test, without ever touching
// a cable that a drive is serving: for tavrin-drive --list-cables, and for a drive started without
// --port, which serves the one cable there is.
//
// A serving drive holds an exclusive flock on its device. The search honours it: before a device
// is opened for its test, the kernel's lock list is asked whether a process holds a lock on it, and
// once opened the device must take the same lock at once, which it holds for the test. A device in
// use is reported as in use and neither tested nor (when the lock list names its holder) opened, so
// that its modem lines are never toggled under the drive that serves it; root's right to pass the
// exclusive-open flag of a tty does not change that.
#pragma once
#include <string>
#include <vector>

struct CableSearch {
  bool listed = false;             // the tty devices could be listed at all
  std::vector<std::string> found;  // device paths of the cables that passed, in order
  std::vector<std::string> notes;  // a sentence for each cable in use or that could not be opened
  int inUse = 0;
  int unopened = 0;
  int tested = 0;
};

// Searches the cables under sysRoot and devRoot (null: "/sys" and "/dev").
CableSearch SearchCables(const char* sysRoot, const char* devRoot);

// When no cable passed: what the search found instead and what to check, one sentence without the
// program's name. Empty when a cable passed.
std::string CableSearchAdvice(const CableSearch& search, const char* sysRoot);

// --list-cables: standard output gets the device path of each cable that passed, one a line;
// standard error gets the notes and, when none passed, the advice. Returns the exit code: 0 when at
// least one cable passed, 1 when none did or the tty devices cannot be listed.
int RunCableListing(const char* sysRoot, const char* devRoot);
