// How tavrin-drive prints the drive's status line on standard output: one line per new value of
// the store field _Status.
//
// The status text is whatever the machine sent up to its first CR, so it may hold control bytes.
// They are printed as \xHH, so that bytes from the line can never act as terminal control
// sequences, and a backslash from the line is printed as \\, so that it cannot be taken for the
// start of such an escape; other printable text appears exactly as the panel's status line shows it.
#pragma once
#include <string>

std::string PrintableStatus(const char* text);
