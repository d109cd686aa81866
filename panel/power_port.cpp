// The port selector's check and the port number of a port name (contract in power_switch.h).
#include <cstdint>
#include <cstring>

#include "panel/power_switch.h"

namespace {

constexpr int kTypedSize = 8;     // a typed port name is looked up with at most 7 characters
constexpr int kPrefixLength = 3;  // "Com"

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int32_t PortNumberOf(const char* portName) {
  if (!portName || std::strlen(portName) <= static_cast<size_t>(kPrefixLength)) return 0;
  const char* p = portName + kPrefixLength;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Saturated at the 32-bit range, as atol saturates at the range of long.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > limit) value = limit;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

extern "C" int32_t __stdcall CB_Port(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_VALIDATE) return quenCtlDefProc(control, event, length, text);
  int32_t result = quenCtlDefProc(control, event, length, text);
  if ((result & 0xFF) == QE_INVALID) return result;
  char typed[kTypedSize];
  int typedLength = quenCtlGetText(control, typed, sizeof typed);
  int row = quenTableFindField(control, quenGetIndexFromTag(control, "Ports"), typed, typedLength, 0, 0);
  if (row < 0) return (result & ~0xFF) | QE_INVALID;
  return result;
}
