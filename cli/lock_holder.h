// Who holds a lock: the process that the kernel names for a lock on a file, so that a refusal can
// say which program keeps a disk image or a device busy.
//
// Linux only: the kernel lists every file lock (flock, POSIX and open-file-description locks) in
// /proc/locks with the locking process, the file system's device number and the inode. A lock whose
// process the kernel does not show (another PID namespace) and a list that cannot be read both give
// "none known", which callers treat as "held by another program".
#pragma once
#include <sys/types.h>

#include <string>

// The process listed as holding a lock on the file with that device and inode (st_dev and st_ino
// of stat), other than `except` (pass getpid() to leave out the caller's own locks). Waiters for a
// lock are not holders. Returns 0 when no such lock is listed.
pid_t LockHolder(dev_t device, ino_t inode, pid_t except);

// "tavrin-drive, process 1234" (the program's name as the kernel keeps it) or "process 1234" when
// the name cannot be read; "" for pid 0.
std::string DescribeProcess(pid_t pid);
