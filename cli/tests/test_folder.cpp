/*
 * Lists a folder's entries and sets a file's times back, so that tests can tell which files exist
 * and whether one was rewritten.
 */
#include "test_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  // An unreadable folder gives the same empty list as an empty one.
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

void SetOldTimes(const std::string& path) {
  struct timespec times[2] = {{946684800, 123456789}, {946684800, 123456789}};  // 2000-01-01
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}
