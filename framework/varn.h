// The panel store: named property stores whose fields hold numbers, strings or tables.
//
// Every operation takes the store's own lock for its whole duration, so each call is complete and
// consistent by itself when the panel's thread and the drive's worker call it at the same time.
// Bad calls (an unknown or closed handle, a null name, a null buffer or a buffer of size 0) are
// refused with the documented failure value and change nothing; they never crash.
//
// Stores are process-wide and found by name. varnOpen creates the store on first use and counts
// openings; varnClose drops one opening and the store goes away with its last one.
// Nothing persists beyond the process.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uintptr_t VarnStore;  // 0 means failure / no store
typedef uintptr_t VarnTable;  // 0 means failure / no table

// Row codes of varnTableSetRow.
enum { VARN_ROW_APPEND = -4, VARN_ROW_COLUMN_NAME = -5 };

// ---- Store lifetime ----
// Opens (creating if needed) the store of that name. Returns a handle, or 0 for a null/empty name.
VarnStore varnOpen(const char* name);
// Opens a store of that name only if it already exists (opened by someone else). 0 otherwise.
VarnStore varnOpenShared(const char* name);
// Drops one opening. Returns 1, or 0 for an unknown handle.
int varnClose(VarnStore store);

// ---- Fields ----
// A field never set, or cleared, reads as 0 / "". A number reads through varnGetString as its
// decimal text. A string reads through varnGetNumeric as the decimal number it begins with (0 if none).
int32_t varnGetNumeric(VarnStore store, const char* field);
int varnSetNumeric(VarnStore store, const char* field, int32_t value);  // 1 done, 0 refused
// Copies at most size bytes, terminator included (a longer value is cut). Returns the number of
// characters copied (without terminator), or -1 when refused (then buffer is untouched).
int varnGetString(VarnStore store, const char* field, char* buffer, int size);
int varnSetString(VarnStore store, const char* field, const char* text);  // 1 done, 0 refused
// With data 0 and length 0 clears the field. Other data is stored as a string of that length.
int varnSetItem(VarnStore store, const char* field, const void* data, int length);
// Attaches a copy of the table to the field; the caller still owns (and destroys) its table.
int varnSetTable(VarnStore store, const char* field, VarnTable table);
// Index of the first row of the field's table whose first column equals the text of that length
// (compared exactly; the text need not be terminated), or -1 when none does or there is no table.
int varnTableFindField(VarnStore store, const char* field, const char* text, int length, int reserved1,
                       int reserved2);
// Copies the cell (row, column) of the field's table into buffer like varnGetString; -1 if none.
int varnTableGetCell(VarnStore store, const char* field, int row, int column, char* buffer, int size);
// Number of data rows of the field's table; 0 when it holds none.
int varnFieldRowCount(VarnStore store, const char* field);

// ---- Tables ----
VarnTable varnTableCreate(int columns, int flags);  // columns >= 1; 0 on failure
// row VARN_ROW_COLUMN_NAME (-5): sets the name of the first column; VARN_ROW_APPEND (-4): appends a
// row whose first cell is the data; row >= 0: replaces that row's first cell. length counts the
// bytes of data, a terminator included if present (the cell ends at the first zero byte).
// Returns the row index (or 0 for a column name), -1 when refused.
int varnTableSetRow(VarnTable table, int row, const void* data, int length);
int varnTableRowCount(VarnTable table);  // -1 for an unknown table
int varnTableDestroy(VarnTable table);   // 1 done, 0 unknown

// ---- Change notification ----
// Every change of a field of a store (set, clear, attach) bumps the store's change sequence and
// calls each watcher, on the writing thread, after the store's lock was released.
typedef void (*VarnWatcher)(VarnStore store, const char* field, void* context);
int varnWatch(VarnStore store, VarnWatcher watcher, void* context);    // returns an id > 0, 0 refused
int varnUnwatch(VarnStore store, int id);                              // 1 done, 0 unknown
// The store's change sequence now (0 for an unknown store).
uint32_t varnChangeSequence(VarnStore store);
// Waits until the change sequence differs from `seen` or timeoutMs passed. Returns the sequence then.
uint32_t varnWaitChange(VarnStore store, uint32_t seen, uint32_t timeoutMs);
