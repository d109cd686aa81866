/*
 * Starts another program with posix_spawn and then follows it by process id, through waitpid and
 * the kernel's text files under /proc. The id may come from StartProgram or, for a process started
 * elsewhere, from FindProcess; the CPU time readers take either, while WaitProgram needs a child
 * of the caller. Nothing is kept between calls. Once WaitProgram has returned 1 the child is
 * reaped and its id must not be used again.
 */
#include "tools/machine/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& stdoutPath,
                   const std::string& stderrPath, const std::vector<std::string>& environment) {
  // The arrays handed to posix_spawn hold pointers into the strings of argv, which therefore have
  // to stay unchanged until the call is made.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    size_t nameLength = eq ? static_cast<size_t>(eq - *e) : std::strlen(*e);
    bool replaced = false;
    // An added entry replaces an inherited one when the names match up to the '='. For the
    // inherited "PATH=/bin" nameLength is 4, so "PATH=/x" replaces it, but "PATHS=1" has an 'S' at
    // index 4 and does not.
    for (const std::string& add : environment)
      replaced = replaced || (add.size() > nameLength && add.compare(0, nameLength, *e, nameLength) == 0 &&
                              add[nameLength] == '=');
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& add : environment) env.push_back(add);
  // The pointers are taken after env has its final size, because growing the vector moves its
  // strings and would leave earlier pointers dangling.
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens take place in the new process, so the caller's own descriptors 1 and 2 are not
  // touched.
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The program starts with no signal blocked and the default actions, whatever its starter has.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags posix_spawn ignores the two signal sets above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int r = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (r != 0) {
    // posix_spawn returns its error number. It goes into errno after the destroy calls, so that
    // they cannot overwrite it.
    errno = r;
    return -1;
  }
  return pid;
}

// Polls every 5 ms without blocking. With timeoutMs 12 it looks at 0, 5, 10 and 15 ms and then
// gives up; with 0 it looks once and does not sleep. A waitpid error, such as an id that is not a
// child, also gives 0.
int WaitProgram(pid_t pid, int timeoutMs, int* status) {
  for (int waited = 0;; waited += 5) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return 1;
    if (r < 0 && errno != EINTR) return 0;
    if (waited >= timeoutMs) return 0;
    struct timespec ts = {0, 5000000};
    nanosleep(&ts, nullptr);
  }
}

// Adds the two tick counts and divides by the ticks per second: 250 + 50 ticks at 100 per second
// are 3.0 seconds. On failure *seconds is left as it was.
int ProcessCpuSeconds(pid_t pid, double* seconds) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[2048];
  size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = 0;
  // The program's name (field 2) is in parentheses and may hold spaces; count fields after it.
  const char* p = std::strrchr(line, ')');
  // The search was for the last ')', since the name may contain that character too.
  if (!p) return 0;
  unsigned long utime = 0, stime = 0;
  // Fields 3.. : state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
  if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
  *seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return 1;
}

int ProcessRunNanoseconds(pid_t pid, unsigned long long* nanoseconds) {
  unsigned long long timesRun = 0;
  return ProcessSchedCounts(pid, nanoseconds, &timesRun);
}

// Threads that have ended are no longer listed, so the sums can fall between two readings of the
// same process.
int ProcessSchedCounts(pid_t pid, unsigned long long* nanoseconds, unsigned long long* timesRun) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
  DIR* d = opendir(path);
  if (!d) return 0;
  unsigned long long total = 0, runs = 0;
  int found = 0;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char stat[400];
    std::snprintf(stat, sizeof stat, "%s/%s/schedstat", path, e->d_name);
    FILE* f = std::fopen(stat, "r");
    // A thread can end between the listing and this open; it is then left out.
    if (!f) continue;
    // run time on a CPU (ns), time waiting to run (ns), number of times run
    unsigned long long run = 0, waited = 0, slices = 0;
    if (std::fscanf(f, "%llu %llu %llu", &run, &waited, &slices) == 3) {
      total += run;
      runs += slices;
      ++found;
    }
    std::fclose(f);
  }
  closedir(d);
  *nanoseconds = total;
  *timesRun = runs;
  // When no thread could be read, both results have been set to 0; when the directory cannot be
  // opened, they are untouched.
  return found > 0;
}

namespace {
// Compares whole entries, so "A=1" does not match "A=10". The file is read completely first,
// because an entry may cross the border between two buffers.
bool HasEnvironmentEntry(pid_t pid, const std::string& entry) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/environ", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  std::string all;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
  std::fclose(f);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (all.compare(start, end - start, entry) == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

pid_t FindProcess(const std::string& text, const std::string& environment) {
  DIR* d = opendir("/proc");
  if (!d) return -1;
  pid_t found = -1;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    // This process may have the text among its own arguments.
    if (pid == getpid()) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    char line[4096];
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // Arguments are separated by zero bytes. As spaces they form one string, so the text may span
    // several arguments; the first 4095 bytes are searched.
    for (size_t i = 0; i < n; ++i)
      if (line[i] == 0) line[i] = ' ';
    line[n] = 0;
    if (std::strstr(line, text.c_str()) != nullptr && (environment.empty() || HasEnvironmentEntry(pid, environment))) {
      found = pid;
      break;
    }
  }
  closedir(d);
  return found;
}
