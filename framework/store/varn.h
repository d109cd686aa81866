// The panel store: named property stores whose fields hold numbers, strings or tables.
//
// Every operation reads or changes a store under that store's own lock, so each call is complete and
// consistent by itself when the panel's thread and the drive's worker call it at the same time: a read
// gives a whole value as some write left it, never part of two.
// Bad calls (an unknown or closed handle, a null name, a null buffer or a buffer of size 0, a negative
// length, an unknown table) are refused with the documented failure value and change nothing; they
// never crash. Handles are looked up in a process-wide register of live handles and never dereferenced,
// and a handle value is never given out twice, so a stale handle is refused rather than reaching
// another store.
//
// Stores are process-wide and found by name (store names and field names are case-sensitive).
// varnOpen creates the store on first use; each successful open gives its own handle. varnClose ends
// that handle, and the store with its fields goes away with its last open handle. Nothing persists
// beyond the process.
//
// The store copies everything it is given; no pointer passed in is kept beyond the call.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uintptr_t VarnStore;  // 0 means failure / no store
typedef uintptr_t VarnTable;  // 0 means failure / no table

// Row codes of varnTableSetRow (and varnTableGetCell, for the column name).
enum { VARN_ROW_APPEND = -4, VARN_ROW_COLUMN_NAME = -5 };

// What a field holds now (varnFieldKind).
enum VarnKind { VARN_KIND_NONE = 0, VARN_KIND_NUMBER = 1, VARN_KIND_STRING = 2, VARN_KIND_TABLE = 3 };

// ---- Store lifetime ----
// Opens (creating if needed) the store of that name. Returns a new handle, or 0 for a null/empty name.
VarnStore varnOpen(const char* name);
// Opens a store of that name only if it already exists (is open through another handle). 0 otherwise.
VarnStore varnOpenShared(const char* name);
// Ends this handle; watchers registered through it are removed first (as by varnUnwatch), and a
// varnWaitChange waiting on it returns 0. Returns 1, or 0 for an unknown or already closed handle.
int varnClose(VarnStore store);

// ---- Fields ----
// A field never set, or cleared, reads as 0 / "". A number reads through varnGetString as its
// decimal text ("-5"). A string reads through varnGetNumeric as the decimal number it begins with,
// after any spaces or tabs (0 if none; text of a 32-bit unsigned value reads as those 32 bits, longer
// numbers saturate). A field holding a table reads as 0 / "".
int32_t varnGetNumeric(VarnStore store, const char* field);  // 0 also when refused
int varnSetNumeric(VarnStore store, const char* field, int32_t value);  // 1 done, 0 refused
// Copies at most size bytes, terminator included (a longer value is cut; the copy is always
// terminated). Returns the number of characters copied (without terminator), or -1 when refused
// (then buffer is untouched).
int varnGetString(VarnStore store, const char* field, char* buffer, int size);
int varnSetString(VarnStore store, const char* field, const char* text);  // 1 done, 0 refused (null text too)
// With data 0 and length 0 clears the field. Other data is stored as a string of the bytes up to the
// first zero byte within length, or of all length bytes when there is none. 1 done, 0 refused
// (negative length, or data 0 with a length).
int varnSetItem(VarnStore store, const char* field, const void* data, int length);
// Attaches a copy of the table to the field; the caller still owns (and destroys) its table.
// Later changes to the caller's table do not reach the field. 1 done, 0 refused.
int varnSetTable(VarnStore store, const char* field, VarnTable table);
// Index of the first row of the field's table whose first column equals the text of that length
// (compared exactly, case included; the text need not be terminated, and ends early at a zero byte
// within length), or -1 when none does, there is no table, or the call is refused. The reserved
// arguments are ignored (pass 0).
int varnTableFindField(VarnStore store, const char* field, const char* text, int length, int reserved1,
                       int reserved2);
// Copies the cell (row, column) of the field's table into buffer like varnGetString; row
// VARN_ROW_COLUMN_NAME gives the column's name. Columns after the first exist but read as "".
// -1 when refused, when the field holds no table, or when the row or column is outside it.
int varnTableGetCell(VarnStore store, const char* field, int row, int column, char* buffer, int size);
// Number of data rows of the field's table; 0 when it holds none; -1 when refused.
int varnFieldRowCount(VarnStore store, const char* field);
// What the field holds now (VarnKind); VARN_KIND_NONE also when refused.
int varnFieldKind(VarnStore store, const char* field);

// ---- Tables ----
// A table built by the caller, to be attached with varnSetTable. Tables are independent of stores.
VarnTable varnTableCreate(int columns, int flags);  // columns >= 1, flags reserved (pass 0); 0 on failure
// row VARN_ROW_COLUMN_NAME (-5): sets the name of the first column; VARN_ROW_APPEND (-4): appends a
// row whose first cell is the data; row >= 0 (an existing row): replaces that row's first cell.
// length counts the bytes of data, a terminator included if present (the cell ends at the first zero
// byte; data without one within length is taken as all length bytes).
// Returns the row index (or 0 for a column name), -1 when refused (null data, negative length,
// unknown table, a row that does not exist, any other code).
int varnTableSetRow(VarnTable table, int row, const void* data, int length);
int varnTableRowCount(VarnTable table);  // -1 for an unknown table
int varnTableDestroy(VarnTable table);   // 1 done, 0 unknown

// ---- Change notification ----
// Every change of a field of a store (each successful set, clear or attach, even of an equal value)
// bumps the store's change sequence and calls each watcher, on the writing thread, after the store's
// lock was released and before the writing call returns. A watcher may call any store operation
// (including varnUnwatch of itself); a write it makes is told at once, nested in the current call.
// So a watcher that reads the field sees the value of the write that called it, unless another
// thread wrote that field in between; when two threads write at once their deliveries may
// interleave, and a watcher should read the field rather than rely on the order of calls.
// The field text passed is valid during the call only.
// A watcher runs on the writer's thread (often the drive's worker), so it should return quickly, and
// it must not wait for a thread that may be removing it (closing its handle): a window should be told
// with a posted message, not a sent one.
typedef void (*VarnWatcher)(VarnStore store, const char* field, void* context);
// Registers a watcher of every field of the store; it receives the handle given here.
int varnWatch(VarnStore store, VarnWatcher watcher, void* context);    // returns an id > 0, 0 refused
// Removes a watcher of the store (through any open handle of it). Once it returns no new delivery
// starts; called outside any watcher, it also waits until deliveries already running have returned,
// so the watcher's context may be freed afterwards. Called from inside a watcher (of any store) it
// does not wait: two watchers removing each other on two threads would otherwise wait for each other.
// varnClose removes the watchers of its handle the same way.
int varnUnwatch(VarnStore store, int id);                              // 1 done, 0 unknown
// The store's change sequence now (0 for an unknown store; a live store's is never 0).
uint32_t varnChangeSequence(VarnStore store);
// Waits until the change sequence differs from `seen` or timeoutMs passed (VARN_WAIT_FOREVER: no
// limit). Returns the sequence then (equal to seen on timeout), or 0 for an unknown store or when
// the handle is closed while waiting.
enum : uint32_t { VARN_WAIT_FOREVER = 0xFFFFFFFFu };
uint32_t varnWaitChange(VarnStore store, uint32_t seen, uint32_t timeoutMs);
