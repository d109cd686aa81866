/*
 * Escapes a status text in one pass, byte by byte, into a new string.
 */
#include "cli/status_output.h"

#include <cstdio>

std::string PrintableStatus(const char* text) {
  std::string out;
  // Unsigned, so that 0xE9 becomes \xE9 and is not sign-extended to FFFFFFE9.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\\') {
      out += "\\\\";
    } else if (*p >= 0x20 && *p < 0x7F) {
      out += static_cast<char>(*p);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", *p);
      out += hex;
    }
  }
  return out;
}
