// tavrin-drive --list-cables: the knitting machine cables of this system, proved by their loopback
// test, without ever touching a cable that a drive is serving.
//
// A serving drive holds an exclusive flock on its device. The listing honours it: before a device
// is opened for its test, the kernel's lock list is asked whether a process holds a lock on it, and
// once opened the device must take the same lock at once, which it holds for the test. A device in
// use is reported as in use and neither tested nor (when the lock list names its holder) opened, so
// that its modem lines are never toggled under the drive that serves it; root's right to pass the
// exclusive-open flag of a tty does not change that.
#pragma once

// Lists the cables under sysRoot and devRoot (null: "/sys" and "/dev"). Standard output gets the
// device path of each cable that passed, one a line; standard error gets a line for each cable that
// is in use or cannot be opened, and, when none passed, what to check. Returns the exit code: 0 when
// at least one cable passed, 1 when none did or the tty devices cannot be listed.
int RunCableListing(const char* sysRoot, const char* devRoot);
