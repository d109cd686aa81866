// Names of language packages, and what the application needs of one (portable). A language package
// is a resource DLL in the executable's folder, named by its base name ("TavrinEn" is TavrinEn.dll);
// the name comes from a profile or from the panel store, so it is checked before anything is loaded.
#pragma once
#include <cstddef>

#include "framework/dialog/quen_package_check.h"

// What a package the panel is built from must hold: the dialogs "Emulator" (the panel),
// "CableNotFound" (shown instead of it) and "LanguageSelect" (without which the knitter could not
// choose another language), each with its description, and text 3001, the caption of every message,
// which every package of this application has. A package without them is treated as one that does
// not load.
extern const QuenPackageNeeds kPanelPackageNeeds;

enum { PACKAGE_FILE_NAME_SIZE = 256 };  // the name, ".dll" and the terminator

// 1 when `name` is a bare package name: not empty, and without "\", "/", ":" or "..", so that it can
// only name a file in the executable's folder. Else 0.
int PackageNameIsBare(const char* name);

// The package's file name (name followed by ".dll") into out (size bytes). Returns 1, or 0 with out
// made empty (when size > 0) for a name that is not bare or whose file name does not fit.
int PackageFileName(const char* name, char* out, size_t size);

// 1 when the two names are equal without regard to ASCII letter case, else 0.
int PackageNamesEqual(const char* a, const char* b);
