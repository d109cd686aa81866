// Tables built by the caller before they are attached to a field.
#include "framework/store/varn_internal.h"

#include <climits>
#include <cstring>

using namespace varn_internal;

VarnTable varnTableCreate(int columns, int /*flags*/) {
  if (columns < 1) return 0;
  try {
    auto table = std::make_shared<Table>();
    // The count allocates nothing; it only limits which columns varnTableGetCell accepts once the
    // table is attached.
    table->data.columns = columns;
    return RegisterTable(std::move(table));
  } catch (...) {
    return 0;
  }
}

int varnTableSetRow(VarnTable handle, int row, const void* data, int length) {
  if (data == nullptr || length < 0) return -1;
  // Both row codes are negative, so they must be let through before other negative rows are
  // refused.
  if (row != VARN_ROW_COLUMN_NAME && row != VARN_ROW_APPEND && row < 0) return -1;
  try {
    std::shared_ptr<Table> table = FindTable(handle);
    if (!table) return -1;
    const char* bytes = static_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
    // Built before the lock is taken, so a failed allocation leaves the table as it was.
    std::string cell(bytes, zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes)
                                 : static_cast<size_t>(length));
    std::lock_guard<std::mutex> guard(table->lock);
    TableData& t = table->data;
    if (row == VARN_ROW_COLUMN_NAME) {
      // The swap needs no allocation, and the old name is freed with cell, after the guard has
      // released the lock.
      t.columnName.swap(cell);
      return 0;
    }
    if (row == VARN_ROW_APPEND) {
      if (t.rows.size() >= static_cast<size_t>(INT_MAX)) return -1;  // its index would not fit the result
      t.rows.push_back(std::move(cell));
      // The first append returns 0, the second 1.
      return static_cast<int>(t.rows.size() - 1);
    }
    // Only existing rows can be replaced: with 3 rows, row 2 is accepted and row 3 is refused
    // rather than appended.
    if (static_cast<size_t>(row) >= t.rows.size()) return -1;
    t.rows[static_cast<size_t>(row)].swap(cell);
    return row;
  } catch (...) {
    return -1;
  }
}

int varnTableRowCount(VarnTable handle) {
  try {
    std::shared_ptr<Table> table = FindTable(handle);
    if (!table) return -1;
    std::lock_guard<std::mutex> guard(table->lock);
    return static_cast<int>(table->data.rows.size());
  } catch (...) {
    return -1;
  }
}

int varnTableDestroy(VarnTable handle) {
  // Fields hold their own copies, so destroying a table leaves attached data readable.
  try {
    // A call that found the table just before keeps its record alive until it returns.
    return UnregisterTable(handle) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
