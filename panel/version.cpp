// The version field: the product version from the executable's version resource.
#include "panel/version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Is [value, value + length) inside the block?
bool Inside(const void* block, DWORD size, const void* value, UINT length) {
  uintptr_t begin = reinterpret_cast<uintptr_t>(block);
  uintptr_t at = reinterpret_cast<uintptr_t>(value);
  return at >= begin && at - begin <= size && length <= size - (at - begin);
}

// Looks up the product version in a block of version information of `size` bytes.
int FieldFromBlock(void* block, DWORD size, VarnStore store, const char* field) {
  void* value = nullptr;
  UINT length = 0;
  DWORD translation = 0;
  if (VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length) && length >= sizeof translation &&
      Inside(block, size, value, sizeof translation)) {
    std::memcpy(&translation, value, sizeof translation);
    char path[64];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\ProductVersion",
                  static_cast<unsigned>(LOWORD(translation)), static_cast<unsigned>(HIWORD(translation)));
    if (VerQueryValueA(block, path, &value, &length) && length != 0) {
      // The text ends at its terminator, at the length the block claims for it, or at the block's
      // end, whichever comes first.
      if (Inside(block, size, value, 0)) {
        uintptr_t left = size - (reinterpret_cast<uintptr_t>(value) - reinterpret_cast<uintptr_t>(block));
        size_t most = length < left ? length : left;
        const char* text = static_cast<const char*>(value);
        size_t n = 0;
        while (n < most && text[n]) ++n;
        if (n > 0) {
          // A text field, terminated like every other text of the store.
          varnSetString(store, field, std::string(text, n).c_str());
          return TAVRIN_VERSION_SET;
        }
      }
    }
  }
  varnSetItem(store, field, nullptr, 0);
  return TAVRIN_VERSION_CLEARED;
}

}  // namespace

int TavrinVersionToField(const char* path, VarnStore store, const char* field) {
  if (!path) return TAVRIN_VERSION_UNREAD;
  DWORD unused = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &unused);
  if (size == 0) return TAVRIN_VERSION_UNREAD;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return TAVRIN_VERSION_UNREAD;
  int result = TAVRIN_VERSION_UNREAD;
  void* block = GlobalLock(memory);
  if (block) {
    if (GetFileVersionInfoA(path, 0, size, block)) result = FieldFromBlock(block, size, store, field);
    GlobalUnlock(memory);
  }
  GlobalFree(memory);
  return result;
}

extern "C" int32_t __stdcall CB_TavrinVersion(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_INIT) {
    char path[512];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path cut short would name another file.
    if (n > 0 && n < sizeof path) {
      TavrinVersionToField(path, quenGetInfo(control, QUEN_INFO_STORE), "TavrinVersion");
    }
  }
  return quenCtlDefProc(control, event, length, text);
}
