// The list of recent disks (contract in recent_disks.h); portable.
#include "panel/recent_disks.h"

#include <cstring>
#include <string>

namespace {

// Only ASCII letters are folded, whatever the locale; other bytes, accented letters among them,
// must match exactly.
char Folded(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c == '/') return '\\';
  return c;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the text after the drive or share begins: "C:\" 3, "\\server\share\" behind its fourth
// separator, otherwise 0.
size_t RootLength(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    int seen = 2;
    for (size_t i = 2; i < path.size(); ++i) {
      // The two leading separators already count, so the third ends the server and the fourth the
      // share: "\\nas\wool\c.bpd" gives 11, the index of "c".
      if (IsSeparator(path[i]) && ++seen == 4) return i + 1;
    }
  }
  return 0;
}

// The path in at most `width` characters.
std::string Shortened(const std::string& path, size_t width) {
  if (path.size() <= width) return path;
  const size_t root = RootLength(path);
  size_t tail = path.size();
  while (tail > root && !IsSeparator(path[tail - 1])) --tail;
  // tail: where the file name begins; take whole folders from the end while they fit.
  if (tail > root) {
    size_t from = tail - 1;  // the separator before the name
    for (;;) {
      size_t previous = from;
      while (previous > root && !IsSeparator(path[previous - 1])) --previous;
      // This folder starts right at the root, so taking it would leave nothing for "..." to stand
      // for.
      if (previous <= root || previous == 0) break;
      // Root, "..." and the rest from the separator before this folder: "C:\one\two\disk.bpd" at
      // width 18 needs 3 + 3 + 13 = 19, so "two" goes too and "C:\...\disk.bpd" is shown.
      if (root + 3 + (path.size() - (previous - 1)) > width) break;
      from = previous - 1;
    }
    std::string shown = path.substr(0, root) + "..." + path.substr(from);
    if (shown.size() <= width) return shown;
  }
  // Reached when the name alone is too long or no folder precedes it. Callers pass a width of at
  // least 8, so width - 3 cannot wrap.
  return "..." + path.substr(path.size() - (width - 3));
}

}  // namespace

void RecentDisksShortPath(const char* path, size_t width, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  std::string shown = path == nullptr ? std::string() : Shortened(path, width < 8 ? 8 : width);
  size_t n = shown.size() < size ? shown.size() : size - 1;
  std::memcpy(out, shown.data(), n);
  out[n] = 0;
}

void RecentDisksClear(RecentDisks* list) {
  if (list) list->count = 0;
}

int RecentDisksSamePath(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (; *a && *b; ++a, ++b) {
    if (Folded(*a) != Folded(*b)) return 0;
  }
  return *a == 0 && *b == 0;
}

int RecentDisksRemove(RecentDisks* list, const char* path) {
  if (list == nullptr || path == nullptr) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (!RecentDisksSamePath(list->paths[i], path)) continue;
    for (int k = i; k + 1 < list->count; ++k) std::memcpy(list->paths[k], list->paths[k + 1], RECENT_DISKS_PATH_SIZE);
    --list->count;
    return 1;
  }
  return 0;
}

int RecentDisksAdd(RecentDisks* list, const char* path) {
  if (list == nullptr || path == nullptr || path[0] == 0) return 0;
  const size_t n = std::strlen(path);
  if (n >= RECENT_DISKS_PATH_SIZE) return 0;
  // An exact comparison, unlike RecentDisksSamePath: the newest path in another spelling goes on
  // and takes the new one.
  if (list->count > 0 && std::strcmp(list->paths[0], path) == 0) return 0;
  // Removing a duplicate already frees a row; otherwise a full list drops its oldest, or the shift
  // below would write past the last row.
  if (!RecentDisksRemove(list, path) && list->count == RECENT_DISKS_MAX) --list->count;
  // From the end down, so that each row is copied before it is overwritten.
  for (int k = list->count; k > 0; --k) std::memcpy(list->paths[k], list->paths[k - 1], RECENT_DISKS_PATH_SIZE);
  std::memcpy(list->paths[0], path, n + 1);
  ++list->count;
  return 1;
}

void RecentDisksMenuText(const RecentDisks* list, int index, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  text[0] = 0;
  if (list == nullptr || index < 0 || index >= list->count) return;
  std::string shown = "&" + std::to_string(index + 1) + " ";
  // Doubling comes after shortening, so the width limits the path's characters, not the length of
  // the text.
  for (char c : Shortened(list->paths[index], RECENT_DISKS_MENU_WIDTH)) {
    shown += c;
    if (c == '&') shown += '&';
  }
  size_t n = shown.size() < size ? shown.size() : size - 1;
  std::memcpy(text, shown.data(), n);
  text[n] = 0;
}
