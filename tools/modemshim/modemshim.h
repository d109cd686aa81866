// Modem lines for pseudo-terminals: a library preloaded into a process (LD_PRELOAD), built for the
// test machines' Wine, so that a COM port mapped to a pseudo-terminal behaves like a serial port
// whose cable loops DTR back to DSR. Wine's serial code then opens, configures and powers such a
// port unchanged; the product is not touched.
//
// What it answers. A pseudo-terminal has no modem lines: the kernel refuses TIOCMGET, TIOCMSET,
// TIOCMBIS and TIOCMBIC on it (ENOTTY). This library takes those four requests when the descriptor
// is the slave side of a pseudo-terminal (a character device of the Unix98 slave majors 136 to 143)
// and answers them itself:
//   - DTR and RTS are remembered per pseudo-terminal (by its device number), so every descriptor of
//     the same pseudo-terminal, in any thread of the process, sees the same lines; both start low;
//   - TIOCMGET reports DTR and RTS as set, DSR exactly while DTR is set, and CTS, DCD and RI low;
//   - TIOCMSET sets DTR and RTS from the given bits, TIOCMBIS raises and TIOCMBIC lowers the given
//     ones (other bits are ignored, as a UART ignores inputs it cannot drive);
//   - the answer is 0; a null argument gives -1 with errno EFAULT, as the kernel would.
// Every other request, and every request on any other descriptor (the master side included), goes
// to the C library unchanged. The lines live in this process only: another process that opens the
// same pseudo-terminal starts with its own.
//
// Entry points. Both of the C library's ioctl entries are replaced: `ioctl`, and `__ioctl_time64`,
// which a 32-bit program built with 64-bit time (Debian's 32-bit Wine) calls instead. Where the C
// library has no `__ioctl_time64` (64-bit), that entry forwards to `ioctl`.
//
// Log. When the environment variable TAVRIN_MODEMSHIM_LOG names a file, every answered request
// appends one line to it:
//   modemshim <pid> <entry> <request> <pty path> dtr=<0|1> rts=<0|1>
// with the entry that was called (ioctl or __ioctl_time64), the request's name (TIOCMGET, TIOCMSET,
// TIOCMBIS, TIOCMBIC) and the lines after it.
//
// Built as libtavrin_modemshim.so for each architecture of a tree's processes, in the folders that
// the dynamic loader's $LIB names (lib/i386-linux-gnu, lib/x86_64-linux-gnu), so that one
// LD_PRELOAD="DIR/$LIB/libtavrin_modemshim.so" reaches 32-bit Wine and the 64-bit shells around it
// alike.
#pragma once

extern "C" {
int ioctl(int fd, unsigned long request, ...);
int __ioctl_time64(int fd, unsigned long request, ...);
}
