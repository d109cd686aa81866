// The port selector's check, the port list's availability and the port number of a port name
// (contract in power_switch.h).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "panel/power_switch.h"

namespace {

constexpr int kPrefixLength = 3;     // "Com"
constexpr int kTypedSize = 64;       // what the check reads of a typed text
constexpr int kShownTypedLength = 40;  // what a message repeats of it
constexpr int64_t kHighestPort = 999999999;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool DriveIsOn(QuenCtl control) {
  return varnGetNumeric(quenGetInfo(control, QUEN_INFO_STORE), "ZI100Power") != 0;
}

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

int PortNameIsBlank(const char* name) {
  if (!name) return 1;
  for (; *name; ++name)
    if (!IsBlank(*name)) return 0;
  return 1;
}

int ReadPortName(const char* typed, char* out, int size) {
  if (!typed || !out || size < 1) return 0;
  out[0] = 0;
  // The text without its blanks, in lower case.
  char packed[kTypedSize];
  int n = 0;
  for (const char* p = typed; *p; ++p) {
    if (IsBlank(*p)) continue;
    if (n == static_cast<int>(sizeof packed) - 1) return 0;
    packed[n++] = Lower(*p);
  }
  packed[n] = 0;
  if (n <= kPrefixLength || std::strncmp(packed, "com", kPrefixLength) != 0) return 0;
  int64_t number = 0;
  for (const char* p = packed + kPrefixLength; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    number = number * 10 + (*p - '0');
    if (number > kHighestPort) return 0;
  }
  if (number < 1) return 0;
  int written = std::snprintf(out, static_cast<size_t>(size), "Com%d", static_cast<int>(number));
  if (written < 0 || written >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

extern "C" int32_t __stdcall CB_Port(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_QUERYSTATE) {
    // The port cannot change under a drive that is on.
    if (DriveIsOn(control)) return QE_UNAVAILABLE;
    return quenCtlDefProc(control, event, length, text);
  }
  if (event != QE_VALIDATE) return quenCtlDefProc(control, event, length, text);
  int32_t result = quenCtlDefProc(control, event, length, text);
  if ((result & 0xFF) == QE_INVALID) return result;
  const int32_t rejected = (result & ~0xFF) | QE_INVALID;

  char typed[kTypedSize];
  quenCtlGetText(control, typed, sizeof typed);
  // A field emptied by the knitter keeps the port it had.
  if (PortNameIsBlank(typed)) return rejected;

  HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
  char port[kTypedSize];
  if (!ReadPortName(typed, port, sizeof port)) {
    char shown[kShownTypedLength + 4];
    std::snprintf(shown, sizeof shown, std::strlen(typed) > kShownTypedLength ? "%.*s..." : "%.*s",
                  kShownTypedLength, typed);
    quenDoMessageFmtEx(dialog, MSG_STYLE_WARNING, MSG_CAPTION, MSG_NOT_A_PORT, shown);
    return rejected;
  }
  int row = quenTableFindField(control, quenGetIndexFromTag(control, "Ports"), port,
                               static_cast<int>(std::strlen(port)), 0, 0);
  if (row < 0) {
    quenDoMessageFmtEx(dialog, MSG_STYLE_WARNING, MSG_CAPTION, MSG_PORT_NO_CABLE, port);
    return rejected;
  }
  // The field takes the port as the list writes it ("COM3 " becomes "Com3").
  if (std::strcmp(port, typed) != 0) {
    HWND field = GetDlgItem(dialog, quenGetItemInfo(control, QE_SELF, QUEN_ITEM_ID));
    if (field) SetWindowTextA(field, port);
  }
  return result;
}

extern "C" int32_t __stdcall CB_Ports(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_QUERYSTATE && DriveIsOn(control)) return QE_UNAVAILABLE;
  return quenCtlDefProc(control, event, length, text);
}
