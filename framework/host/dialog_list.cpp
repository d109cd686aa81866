/*
 * Walks, checks and extends ";"-separated name lists in arrays the caller owns, with no allocation
 * and no shared state. The lookup is built on the walking step, which applies the name check, so a
 * malformed entry can't match.
 */
#include "framework/host/dialog_list.h"

#include <cstring>

int DialogNameIsValid(const char* name) {
  if (name == nullptr) return 0;
  size_t n = 0;
  for (; name[n] != 0; ++n) {
    // Where plain char is signed, a byte such as 0xE9 would be negative and fail the test below
    // 32.
    unsigned char c = static_cast<unsigned char>(name[n]);
    if (c < 32 || c == 127 || c == ';') return 0;
    if (n + 1 >= DIALOG_NAME_SIZE) return 0;
  }
  return n > 0 ? 1 : 0;
}

int DialogListNext(const char** cursor, char name[DIALOG_NAME_SIZE]) {
  name[0] = 0;
  const char* p = *cursor;
  if (p == nullptr || *p == 0) return -1;
  const char* end = std::strchr(p, ';');
  size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
  *cursor = end ? end + 1 : p + length;
  if (length == 0 || length >= DIALOG_NAME_SIZE) return 0;
  std::memcpy(name, p, length);
  name[length] = 0;
  if (!DialogNameIsValid(name)) {
    name[0] = 0;
    return 0;
  }
  return 1;
}

int DialogListHas(const char* list, const char* name) {
  const char* cursor = list;
  char entry[DIALOG_NAME_SIZE];
  int r;
  while ((r = DialogListNext(&cursor, entry)) != -1) {
    if (r == 1 && std::strcmp(entry, name) == 0) return 1;
  }
  return 0;
}

int DialogListAppend(char* buffer, size_t size, const char* name) {
  size_t used = std::strlen(buffer);
  size_t add = std::strlen(name) + (used > 0 ? 1 : 0);
  // The final 1 is the terminator: used 5, add 6 needs 12 bytes.
  if (used + add + 1 > size) return 0;
  if (used > 0) buffer[used++] = ';';
  std::memcpy(buffer + used, name, std::strlen(name) + 1);
  return 1;
}
