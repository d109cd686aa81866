// Lists of dialog names as the dialog framework keeps them in the presentation store's field
// "quen.dialogs": names separated by ";". Portable; used by the host library to read, check and merge
// the lists it keeps in the registry.
#pragma once
#include <cstddef>

enum { DIALOG_NAME_SIZE = 64, DIALOG_LIST_SIZE = 4096 };

// 1 when `name` (terminated) is a dialog name the host library keeps: 1 to 63 characters, none of
// them a control character (below 32, or 127) or ";". Else 0.
int DialogNameIsValid(const char* name);

// Takes the next entry of a list, starting at *cursor, and moves *cursor past it and its ";".
// The entry is copied into name (DIALOG_NAME_SIZE bytes) and checked: returns 1 for a valid name,
// 0 for an entry to skip (empty, too long, or with a bad character; name is then empty), and -1 at
// the end of the list (nothing taken).
int DialogListNext(const char** cursor, char name[DIALOG_NAME_SIZE]);

// 1 when the list (terminated) holds `name` as one of its entries, compared exactly.
int DialogListHas(const char* list, const char* name);

// Appends `name` to the list in buffer (size bytes, terminated), with a ";" before it unless the
// list is empty. Returns 1, or 0 (buffer unchanged) when the result would not fit.
int DialogListAppend(char* buffer, size_t size, const char* name);
