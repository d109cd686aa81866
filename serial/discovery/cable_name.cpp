// The cable's name check, shared by the D2XX and the sysfs search.
#include "serial/discovery/cable_discovery.h"

int CableNameMatches(const char* text) {
  static const char kName[] = "quorstel";
  if (!text) return 0;
  for (int i = 0;; i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return 0;
    if (c == 0) return 1;
  }
}
