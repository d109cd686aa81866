// The loaded language package (Windows): the resource DLL whose string table holds every text of the
// application. Loaded by the main procedure; read by every thread (the drive's worker reads its status
// texts while the panel's thread may be switching language).
//
// Packages are loaded only from the executable's folder and only by a bare name (see package_name.h),
// as data files, so that no code of theirs runs and a name in a profile cannot reach another folder.
//
// The handle in use is guarded by a reader-writer lock: a text is read under the shared lock, and the
// package is replaced under the exclusive lock, so a package is released only after every text read
// from it has been copied out.
#pragma once
#include <windows.h>

#include <cstdint>

// Loads the package `name` (no extension) from the executable's folder as a data file. Returns its
// handle, or null when the name is not bare, its file name or full path does not fit, or it does not
// load. The caller owns the handle until it hands it to UseLanguagePackage.
HMODULE LoadLanguagePackage(const char* name);

// Makes `package` (from LoadLanguagePackage; may be null) the package in use and then releases the
// one used so far, if any. Panel's thread.
void UseLanguagePackage(HMODULE package);

// Copies the string `id` of the package in use into buffer (at most size - 1 characters and a
// terminator; buffer is made empty first when size > 0). Returns its length; 0 when the package has no
// such string; -1 when no package is loaded or the buffer is unusable. Any thread.
int LanguageText(uint32_t id, char* buffer, int size);
