// The panel's version field: the product version of the running executable, read from its version
// resource (first translation, normally language 0x0409 with code page 0x04E4, string
// "ProductVersion"). Panel's thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/dialog/quen.h"
#include "framework/store/varn.h"

// What TavrinVersionToField did.
enum {
  TAVRIN_VERSION_UNREAD = 0,   // no readable version information: the field was not touched
  TAVRIN_VERSION_CLEARED = 1,  // no translation, or no product version or an empty one: field cleared
  TAVRIN_VERSION_SET = 2,      // the field holds the product version text
};

// Reads the version information of the file at `path` and sets (or clears) the store field `field`.
// Nothing outside the version information block is read, whatever lengths its values claim, and the
// block is freed on every path.
int TavrinVersionToField(const char* path, VarnStore store, const char* field);

extern "C" {
// QE_INIT: the executable's product version goes into `TavrinVersion` (TavrinVersionToField on the
// executable's path); then the default processing, whose result is returned. Every other event is
// passed on unchanged.
int32_t __stdcall CB_TavrinVersion(QuenCtl control, int32_t event, int32_t length, char* text);
}
