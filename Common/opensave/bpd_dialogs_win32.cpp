// The open and save dialogs for disk image files (contract in opensave.h).
#include <cstring>

#include "Common/opensave/opensave.h"
#include "framework/dialog/quen_answers.h"

namespace {

const char kDefaultName[] = "Brother Pattern Disk (*.BPD)";
const char kPattern[] = "*.BPD";
enum { kNameSize = 256 };

const DWORD kOpenFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;  // 0x81804
const DWORD kSaveFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;                      // 0x80804

void CopyCut(char* to, size_t size, const char* from) {
  size_t n = std::strlen(from);
  if (n > size - 1) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

// The filter: the name and the pattern, each terminated, and the list ended by an empty text. The
// name ends at a '|' (the separator some programs write filters with), so that a package's text can
// never add a pattern of its own; an empty name is the English one.
void BuildFilter(const char* name, char filter[kNameSize + sizeof kPattern + 1]) {
  size_t n = 0;
  if (name != nullptr) {
    while (name[n] != 0 && name[n] != '|' && n < kNameSize - 1) ++n;
  }
  if (n == 0) {
    name = kDefaultName;
    n = sizeof kDefaultName - 1;
  }
  std::memcpy(filter, name, n);
  filter[n] = 0;
  std::memcpy(filter + n + 1, kPattern, sizeof kPattern);
  filter[n + 1 + sizeof kPattern] = 0;
}

// Both dialogs fill the record alike. `room` is how many bytes of the file buffer the dialog may
// fill: the save dialog keeps the last four free for the extension.
int RunDialog(const BpdDialogPlace* place, const char* title, char* path, bool save) {
  if (path == nullptr) return 0;
  const DWORD room = save ? BPD_PATH_SIZE - BPD_EXTENSION_LENGTH : BPD_PATH_SIZE;
  char file[BPD_PATH_SIZE];
  CopyCut(file, room, path[0] ? path : kPattern);
  char filter[kNameSize + sizeof kPattern + 1];
  BuildFilter(place ? place->filterName : nullptr, filter);

  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof dialog);
  // The record without the fields that later versions of the platform added (76 bytes).
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  dialog.hwndOwner = place ? place->owner : nullptr;
  dialog.hInstance = nullptr;
  dialog.lpstrFilter = filter;
  dialog.lpstrCustomFilter = nullptr;
  dialog.nMaxCustFilter = 0;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = room;
  dialog.lpstrFileTitle = nullptr;
  dialog.nMaxFileTitle = 0;
  dialog.lpstrInitialDir = place && place->folder ? place->folder : "";
  dialog.lpstrTitle = title;
  dialog.Flags = save ? kSaveFlags : kOpenFlags;
  dialog.lpstrDefExt = nullptr;
  dialog.lpfnHook = nullptr;
  dialog.lpTemplateName = nullptr;

  BOOL chosen = save ? QuenSaveFileDialog(&dialog) : QuenOpenFileDialog(&dialog);
  if (!chosen) return 0;
  file[room - 1] = 0;
  CopyCut(path, BPD_PATH_SIZE, file);
  return 1;
}

}  // namespace

int OpenBpdDialogAt(const BpdDialogPlace* place, const char* title, char* path) {
  return RunDialog(place, title, path, false);
}
int SaveBpdDialogAt(const BpdDialogPlace* place, const char* title, char* path) {
  return RunDialog(place, title, path, true);
}
int OpenBpdDialog(const char* title, char* path) { return RunDialog(nullptr, title, path, false); }
int SaveBpdDialog(const char* title, char* path) { return RunDialog(nullptr, title, path, true); }
