// The loaded language package (Windows): the resource DLL whose string table holds every text of the
// application. Loaded by the main procedure; read by every thread (the drive's worker reads its status
// texts while the panel's thread may be switching language).
//
// Packages are loaded only from the executable's folder and only by a bare name (see package_name.h),
// as data files, so that no code of theirs runs and a name in a profile cannot reach another folder.
// The system reads a data file's resources without checking them against the file, so each file is
// checked first (framework/dialog/quen_package_check.h): a cut or foreign file does not load.
//
// The handle in use is guarded by a reader-writer lock: a text is read under the shared lock, and the
// package is replaced under the exclusive lock, so a package is released only after every text read
// from it has been copied out.
#pragma once
#include <windows.h>

#include <cstdint>

// Loads the package `name` (no extension) from the executable's folder as a data file, for its texts.
// Returns its handle, or null when the name is not bare, its file name or full path does not fit, or
// the file is not whole (headers, sections, resources or string tables outside it) or does not load.
// The caller owns the handle until it hands it to UseLanguagePackage or ExchangeLanguagePackage.
HMODULE LoadLanguagePackage(const char* name);

// The same for the package the panel is built from: null also when it lacks what the application
// needs of it (kPanelPackageNeeds: the panel's dialogs and the caption text).
HMODULE LoadPanelPackage(const char* name);

// Makes `package` (from LoadLanguagePackage or LoadPanelPackage; may be null) the package in use and
// then releases the one used so far, if any. Panel's thread.
void UseLanguagePackage(HMODULE package);

// Makes `package` (may be null) the package in use and returns the one used so far (or null), which
// the caller now owns: to put back with this function later, or to release with FreeLibrary. No text
// is being read from the returned package when this returns. Panel's thread.
HMODULE ExchangeLanguagePackage(HMODULE package);

// Copies the string `id` of the package in use into buffer (at most size - 1 characters and a
// terminator; buffer is made empty first when size > 0). Returns its length; 0 when the package has no
// such string; -1 when no package is loaded or the buffer is unusable. Any thread.
int LanguageText(uint32_t id, char* buffer, int size);
