// Checking a language package before it is used. A package is a resource DLL loaded as a data file:
// the system then reads its resources straight from the file's bytes, trusting every offset and size
// in it, so a cut or foreign file would make it read past the end of the file. The check reads the
// same bytes first (portable):
//   - the headers: the DOS header, the PE signature, the file header, the optional header (PE32 or
//     PE32+) with its resource directory entry, and the section table, all inside the file;
//   - every section's raw data inside the file (a cut file loses the end of its last sections);
//   - the whole resource tree, three levels as the system looks it up (type, name, language): every
//     directory, entry, name string and data entry inside the resource data, each data entry's bytes
//     inside one section's raw data, and no more entries than the resource data can hold (more would
//     mean directories that point back into the tree);
//   - every string table block (type 6): its sixteen counted strings inside the block;
//   - what the caller needs (QuenPackageNeeds): each named dialog as a template (type 5) whose header
//     and items lie inside it, and as a description (type "QUENDESC") that QuenParseDescription reads;
//     each text id present and not empty. Every language of a needed resource is checked, since the
//     system picks one by the user's language.
// On Windows, QuenLoadCheckedPackage reads the file, checks it and loads it while holding it open
// against writers, so what was checked is what is loaded.
#pragma once
#include <cstddef>
#include <cstdint>

enum QuenPackageVerdict {
  QUEN_PACKAGE_DAMAGED = 0,   // not a whole PE file: a header, a section or a resource lies outside
                              // the file, or its resource tree or a string block is malformed
  QUEN_PACKAGE_USABLE = 1,    // whole, and holds everything the caller needs
  QUEN_PACKAGE_LACKING = 2,   // whole, but a needed dialog or text is missing or malformed
};

// What a caller will read from a package. Either list may be empty (count 0, pointer may be null).
struct QuenPackageNeeds {
  const char* const* dialogs;  // dialog names, each needing its template and its description
  int dialogCount;
  const uint32_t* texts;       // string ids that must be present and not empty
  int textCount;
};

// Checks the `size` bytes of a package file as described above. Reads nothing outside
// [bytes, bytes + size); bytes may be null when size is 0. needs may be null (nothing needed).
QuenPackageVerdict QuenCheckPackage(const uint8_t* bytes, size_t size, const QuenPackageNeeds* needs);

// The largest file taken for a package; a bigger one is not read.
enum { QUEN_PACKAGE_MAX_SIZE = 8 * 1024 * 1024 };

#ifdef _WIN32
#include <windows.h>

// Opens the file at `path` (sharing it with readers only, so that nobody changes it meanwhile), reads
// it, checks it with `needs`, and when it is usable loads it as a data file before letting it go.
// Returns the module, or null when the file cannot be opened or read, is larger than
// QUEN_PACKAGE_MAX_SIZE, is not usable, or does not load. The caller owns the module (FreeLibrary).
HMODULE QuenLoadCheckedPackage(const char* path, const QuenPackageNeeds* needs);
#endif
