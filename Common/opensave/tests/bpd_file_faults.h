// Test helpers around BpdSaveFile: a failure injected at one of its steps, and the files of a folder,
// to see that a failed save leaves no temporary file behind. Windows tests.
#pragma once
#include <windows.h>

#include <set>
#include <string>

#include "Common/opensave/opensave.h"

namespace bpdtest {

enum SaveStep {
  kCreateTemporary,  // GetTempFileNameA finds no name (the folder is not writable)
  kOpenTemporary,    // the temporary file cannot be opened for writing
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

// While it lives, BpdSaveFile fails at `step`; each injected failure is counted.
class InjectedFault {
 public:
  explicit InjectedFault(SaveStep step);
  ~InjectedFault();
  int Count() const;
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
