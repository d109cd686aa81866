// Starting and watching another program (tavrin-drive) from the benchmark and the tests.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (a path) with argv. Standard output and standard error go to the named files
// (created or emptied), or stay the caller's when the name is empty. `environment` entries
// ("NAME=value") are added to the caller's environment, replacing one of the same name.
// Returns the process id, or -1 with errno set.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& stdoutPath,
                   const std::string& stderrPath, const std::vector<std::string>& environment = {});

// Waits up to timeoutMs for the program to end. Returns 1 with its waitpid status in *status, or 0
// when it is still running.
int WaitProgram(pid_t pid, int timeoutMs, int* status);

// User plus system CPU time of a running process, in seconds, from /proc/<pid>/stat. 0 on failure.
int ProcessCpuSeconds(pid_t pid, double* seconds);
// Time the process's live threads have spent on a CPU, in nanoseconds, from the scheduler's own
// accounting (/proc/<pid>/task/*/schedstat): finer than the clock ticks of utime and stime.
int ProcessRunNanoseconds(pid_t pid, unsigned long long* nanoseconds);
// The same, and how many times its threads were put on a CPU (each wake-up is one), summed over the
// live threads.
int ProcessSchedCounts(pid_t pid, unsigned long long* nanoseconds, unsigned long long* timesRun);
// The first process whose command line contains `text` and, unless it is empty, whose environment
// holds the entry `environment` ("NAME=value"); never this process. -1 when there is none.
pid_t FindProcess(const std::string& text, const std::string& environment = "");
