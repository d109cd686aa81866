// Reader of the dialog descriptions kept in the language packages (format in quen_description.h).
#include "framework/dialog/quen_description.h"

#include <cstring>

namespace {

// One line of the text without its line end, as a bounded view.
struct Span {
  const char* p;
  size_t n;
};

// Moves cursor past the line it returns, so the caller just repeats until false. A last line
// without a newline is still delivered, and one carriage return before the newline is dropped:
// "ab\r\n" gives n = 2.
bool NextLine(const char*& cursor, const char* end, Span* line) {
  if (cursor >= end) return false;
  const char* start = cursor;
  const char* nl = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
  const char* stop = nl ? nl : end;
  cursor = nl ? nl + 1 : end;
  size_t n = static_cast<size_t>(stop - start);
  if (n > 0 && start[n - 1] == '\r') --n;
  *line = Span{start, n};
  return true;
}

// Splits off the text up to the next '|' (or all that is left when `last`).
bool Field(Span* rest, bool last, Span* out) {
  if (last) {
    *out = *rest;
    rest->p += rest->n;
    rest->n = 0;
    return true;
  }
  const char* bar = static_cast<const char*>(std::memchr(rest->p, '|', rest->n));
  // rest is left as it was when no separator remains; the caller then rejects the line.
  if (!bar) return false;
  out->p = rest->p;
  out->n = static_cast<size_t>(bar - rest->p);
  rest->n -= out->n + 1;
  rest->p = bar + 1;
  return true;
}

// Refuses text that does not fit with its terminator, rather than cutting it. An embedded zero
// byte is refused too, since it would silently shorten the copied string.
bool CopyText(Span s, char* dst, size_t size) {
  if (s.n >= size || std::memchr(s.p, 0, s.n)) return false;
  std::memcpy(dst, s.p, s.n);
  dst[s.n] = 0;
  return true;
}

// A decimal number, optionally signed, of at most 9 digits; empty gives `empty`.
bool Number(Span s, int32_t empty, int32_t* out) {
  if (s.n == 0) {
    *out = empty;
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (s.p[0] == '-') {
    negative = true;
    i = 1;
  }
  // A lone "-" is refused. Nine digits reach at most 999999999, so v cannot overflow int32_t.
  if (i == s.n || s.n - i > 9) return false;
  int32_t v = 0;
  for (; i < s.n; ++i) {
    if (s.p[i] < '0' || s.p[i] > '9') return false;
    v = v * 10 + (s.p[i] - '0');
  }
  *out = negative ? -v : v;
  return true;
}

// "=Name" or empty.
bool ProcName(Span s, char* dst) {
  if (s.n == 0) {
    dst[0] = 0;
    return true;
  }
  if (s.p[0] != '=' || s.n < 2) return false;
  return CopyText(Span{s.p + 1, s.n - 1}, dst, QUEN_NAME_SIZE);
}

bool Equals(Span s, const char* text) {
  size_t n = std::strlen(text);
  return s.n == n && std::memcmp(s.p, text, n) == 0;
}

// Needs six separators. The seventh field takes whatever is left, so the parameter text may itself
// contain '|'.
bool ParseItem(Span line, QuenItemDescription* item) {
  Span f[7];
  for (int i = 0; i < 7; ++i) {
    if (!Field(&line, i == 6, &f[i])) return false;
  }
  std::memset(item, 0, sizeof *item);
  // An empty id becomes -1 and fails the range check, which makes the field mandatory; the kind
  // below works the same way.
  if (!Number(f[0], -1, &item->id) || item->id < 0 || item->id > 0xFFFF) return false;
  if (!Number(f[1], -1, &item->kind) || item->kind < 1 || item->kind > 5) return false;
  if (!CopyText(f[2], item->tag, sizeof item->tag)) return false;
  if (!ProcName(f[3], item->callback) || !ProcName(f[4], item->parent)) return false;
  if (!Number(f[5], 0, &item->endCode)) return false;
  return CopyText(f[6], item->parameter, sizeof item->parameter);
}

}  // namespace

// Returns 1 on success. On failure line holds the 1-based number of the rejected line, counting
// blank and comment lines, or 0 when no header was found; out may then be partly filled.
int QuenParseDescription(const char* text, size_t size, QuenDescription* out, int* line) {
  int dummy;
  if (!line) line = &dummy;
  *line = 0;
  if (!text || !out) return 0;
  std::memset(out, 0, sizeof *out);
  // Zero is a valid colour, so -1 stands for no background line.
  out->background = -1;
  const char* cursor = text;
  const char* end = text + size;
  Span s;
  int number = 0;
  bool headerSeen = false;
  while (NextLine(cursor, end, &s)) {
    ++number;
    // A resource may carry a terminator (and padding) after the text.
    if (s.n > 0 && s.p[0] == 0) break;
    if (s.n == 0 || s.p[0] == '#') continue;
    *line = number;
    if (!headerSeen) {
      if (!Equals(s, "quendesc 1")) return 0;
      headerSeen = true;
      continue;
    }
    if (s.n > 13 && std::memcmp(s.p, "accelerators|", 13) == 0) {
      if (!CopyText(Span{s.p + 13, s.n - 13}, out->accelerators, sizeof out->accelerators)) return 0;
      continue;
    }
    if (s.n > 11 && std::memcmp(s.p, "background|", 11) == 0) {
      int32_t colour;
      if (!Number(Span{s.p + 11, s.n - 11}, -1, &colour) || colour < 0 || colour > 0xFFFFFF) return 0;
      out->background = colour;
      continue;
    }
    if (out->count == QUEN_MAX_ITEMS) return 0;
    QuenItemDescription* item = &out->items[out->count];
    if (!ParseItem(s, item)) return 0;
    // count is raised only after this check, so the new item is not compared with itself.
    for (int i = 0; i < out->count; ++i) {
      if (out->items[i].id == item->id) return 0;
    }
    ++out->count;
  }
  if (!headerSeen) {
    *line = 0;
    return 0;
  }
  *line = 0;
  return 1;
}

// Calls assign for each pair in text order and returns the number of pairs; "set A=1;B=2" gives 2.
// A null assign only counts them.
int QuenParseSetAction(const char* parameter, QuenAssignFn assign, void* context) {
  if (!parameter || std::strncmp(parameter, "set ", 4) != 0) return 0;
  const char* p = parameter + 4;
  int pairs = 0;
  while (*p) {
    const char* stop = std::strchr(p, ';');
    size_t n = stop ? static_cast<size_t>(stop - p) : std::strlen(p);
    const char* eq = static_cast<const char*>(std::memchr(p, '=', n));
    // A piece without '=' or with an empty name is skipped and not counted.
    if (eq && eq > p) {
      char field[QUEN_TAG_SIZE];
      char value[QUEN_PARAMETER_SIZE];
      size_t fn = static_cast<size_t>(eq - p);
      if (fn >= sizeof field) fn = sizeof field - 1;
      std::memcpy(field, p, fn);
      field[fn] = 0;
      // The first '=' splits the pair, so a value may contain more of them: "A=1=2" has n = 5 and
      // vn = 3. Overlong names and values are cut, not refused.
      size_t vn = n - static_cast<size_t>(eq - p) - 1;
      if (vn >= sizeof value) vn = sizeof value - 1;
      std::memcpy(value, eq + 1, vn);
      value[vn] = 0;
      if (assign) assign(field, value, context);
      ++pairs;
    }
    p += n;
    // Steps over a separator only, so p never passes the terminator.
    if (*p == ';') ++p;
  }
  return pairs;
}
