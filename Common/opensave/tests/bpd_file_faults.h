// Test helpers around BpdSaveFile: a failure injected at one of its steps, a save ended as a killed
// process would end it, and the files of a folder, to see which temporary files a save leaves
// behind. Windows tests.
#pragma once
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "Common/opensave/opensave.h"

namespace bpdtest {

enum SaveStep {
  kCreateTemporary,  // the folder takes no new file (creating the temporary is denied)
  kOpenTemporary,    // the new temporary cannot be opened for writing (a sharing violation)
  kWrite,            // half of the bytes are written, then the write fails
  kShortWrite,       // the write reports success but wrote only half of the bytes
  kFlush,            // flushing to the disk fails
  kClose,            // closing the temporary file fails
  kReplace,          // moving it over the target fails
};
const SaveStep kAllSteps[] = {kCreateTemporary, kOpenTemporary, kWrite, kShortWrite, kFlush, kClose, kReplace};
const char* StepName(SaveStep step);
// Whether the step belongs to creating the file (the callers' "cannot be created" message) rather
// than to writing or replacing it.
bool IsCreateStep(SaveStep step);

// While it lives, BpdSaveFile fails at `step`; each injected failure is counted, and the names the
// save removes (really) are recorded.
class InjectedFault {
 public:
  explicit InjectedFault(SaveStep step);
  ~InjectedFault();
  int Count() const;
  const std::vector<std::string>& Deleted() const;
};

// Where a save is ended as a killed process would end it: the temporary stays as it was then.
enum KillPoint {
  kKilledAfterCreating,    // the temporary exists, empty
  kKilledWhileWriting,     // half of the bytes are in it
  kKilledBeforeReplacing,  // all bytes are in it, flushed and closed, the target not yet replaced
};
const KillPoint kAllKillPoints[] = {kKilledAfterCreating, kKilledWhileWriting, kKilledBeforeReplacing};
const char* KillPointName(KillPoint point);

// While it lives, BpdSaveFile stops at `point` (and answers BPD_NOT_WRITTEN) without removing its
// temporary, as a save whose process was killed there leaves it.
class KilledSave {
 public:
  explicit KilledSave(KillPoint point);
  ~KilledSave();
};

// While it lives, reading an image file fails: with an error from the system, or (`shortRead`) by
// the file ending early, as a file cut by another program meanwhile would.
class InjectedReadFault {
 public:
  explicit InjectedReadFault(bool shortRead);
  ~InjectedReadFault();
};

// The names of the files (and folders) in `folder`, without "." and "..".
std::set<std::string> FilesIn(const std::string& folder);
std::string ReadFileBytes(const std::string& path);  // "<missing>" when it cannot be read
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// A fresh empty folder under the test program's folder.
std::string FreshFolder(const std::string& name);
// The test program's folder, with a trailing '\'.
std::string ProgramFolder();

}  // namespace bpdtest
