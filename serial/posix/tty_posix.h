// Helpers of the POSIX tty backend, shared by the line operations and the port set-up.
#pragma once
#include <termios.h>

#include <cstdint>

// Standard Bxxx table; rate 0 (B0 would hang the line up) and rates outside the table are unknown.
bool TtyRateToSpeed(uint32_t rate, speed_t* speed);
bool TtySpeedToRate(speed_t speed, uint32_t* rate);

// Sets O_NONBLOCK on the descriptor when it is missing; false (errno set) when fcntl fails.
bool TtyEnsureNonBlocking(int fd);

// Applies the rate to input and output and checks that it reads back; a refused rate leaves the old
// settings in force. False with errno set when refused (EINVAL for a rate outside the table).
bool TtySetBaudRate(int fd, uint32_t baud);

enum {
  TTY_HAS_MODEM_LINES = 0,  // TIOCMGET answers: a real serial device
  TTY_NO_MODEM_LINES = 1,   // a tty without modem control, such as a pseudo-terminal
  TTY_NOT_A_TTY = 2,        // errno set
  TTY_MODEM_ERROR = 3,      // TIOCMGET failed on a tty that has modem lines; errno set
};
// Classifies the descriptor's modem lines; with TTY_HAS_MODEM_LINES the TIOCM_* bits go to *bits.
int TtyModemLines(int fd, int* bits = nullptr);
