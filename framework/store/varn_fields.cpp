// Field reads and writes of a store.
#include "framework/store/varn_internal.h"

#include <cstdio>
#include <cstring>

using namespace varn_internal;

namespace {

// The bytes of data up to its first zero byte within length, or all length bytes.
std::string TextOf(const void* data, int length) {
  // Callers make sure data is not null and length is not negative. The bytes 'A','B',0,'C' with
  // length 4 give "AB"; length 0 finds no zero byte and gives an empty string.
  const char* bytes = static_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
  size_t size = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : static_cast<size_t>(length);
  return std::string(bytes, size);
}

// Copies text into a caller's buffer of size bytes (size >= 1), cut and always terminated.
int CopyOut(const std::string& text, char* buffer, int size) {
  size_t n = text.size();
  // Size must be at least 1: with 0 the subtraction would wrap to the largest size_t and nothing
  // would be cut. "hello" into a buffer of 4 leaves n at 3, stores "hel" plus the terminator and
  // returns 3.
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::string DecimalText(int32_t value) {
  // The longest value, -2147483648, needs 11 characters and a terminator, so it fits.
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return text;
}

// The decimal number a text begins with, after spaces and tabs.
int32_t NumberOf(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // A single sign is consumed here, so "+-5" stops at the second sign and yields 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  const uint64_t cap = uint64_t{1} << 33;  // past every 32-bit value, signed or unsigned
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once magnitude reaches the cap, further digits are passed over without being added. The last
    // step starts below 2^33, so the 64-bit product cannot overflow however long the digit run is.
    if (magnitude < cap) magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  // Negative values clamp: "-2147483648" is exact and "-2147483649" gives INT32_MIN too.
  if (negative) return magnitude > uint64_t{1} << 31 ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  // Values from 2^31 to 2^32 - 1 keep their 32-bit pattern, so "4294967295" reads as -1, while
  // "4294967296" falls through to INT32_MAX.
  if (magnitude <= UINT32_MAX) return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  return INT32_MAX;
}

// Runs read(field or null) under the store's lock. False when the call is refused.
template <class Read>
bool ReadField(VarnStore handle, const char* name, Read read) {
  if (name == nullptr) return false;
  // This shared pointer keeps the store alive through the call, even if another thread closes its
  // last opening meanwhile.
  std::shared_ptr<Opening> opening = FindOpening(handle);
  if (!opening) return false;
  Store& store = *opening->store;
  std::lock_guard<std::mutex> guard(store.lock);
  // The registry's lock was released before the store's was taken, so varnClose may have run in
  // between; the flag has to be tested again under this lock.
  if (!opening->open) return false;
  auto found = store.fields.find(std::string_view(name));
  // The pointer is good only while the lock is held. Callbacks therefore copy out what they need
  // and must not call back into the store, whose mutex is not recursive.
  read(found == store.fields.end() ? nullptr : &found->second);
  return true;
}

// Puts the field's new value (a cleared field is erased), bumps the change sequence and tells the
// watchers. 1 done, 0 refused.
int WriteField(VarnStore handle, const char* name, Field value, bool clear) {
  if (name == nullptr) return 0;
  std::shared_ptr<Opening> opening = FindOpening(handle);
  if (!opening) return 0;
  Store& store = *opening->store;
  std::string key(name);
  std::vector<std::shared_ptr<Watcher>> watchers;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    if (!opening->open) return 0;
    // The snapshot also fixes who hears of this change: a watcher added later is not called for
    // it, and one removed meanwhile is skipped by Deliver.
    watchers = store.watchers;  // before the change, so that a failure here changes nothing
    if (clear) {
      // Clearing a field that is absent still counts as a change: the sequence moves and the
      // watchers run.
      store.fields.erase(key);
    } else {
      auto found = store.fields.find(key);
      if (found == store.fields.end()) {
        // If this insertion throws, the sequence has not moved and no watcher is told.
        store.fields.emplace(key, std::move(value));
      } else {
        found->second = std::move(value);  // moves never fail
      }
    }
    // After 0xFFFFFFFF the counter wraps to 0 and is set to 1, because 0 is what
    // varnChangeSequence returns for a refused handle.
    if (++store.sequence == 0) store.sequence = 1;
  }
  store.signal.notify_all();
  // Must stay outside the locked block: Deliver takes the store's lock for each watcher, and a
  // watcher may itself read or write this store.
  Deliver(store, watchers, key);
  return 1;
}

}  // namespace

int32_t varnGetNumeric(VarnStore store, const char* field) {
  try {
    // A refused call, an absent field and a table all leave this 0, so the caller cannot tell them
    // apart from a stored 0.
    int32_t result = 0;
    ReadField(store, field, [&](const Field* f) {
      if (f == nullptr) return;
      if (f->kind == VARN_KIND_NUMBER) result = f->number;
      else if (f->kind == VARN_KIND_STRING) result = NumberOf(f->text);
    });
    return result;
  } catch (...) {
    return 0;
  }
}

int varnSetNumeric(VarnStore store, const char* field, int32_t value) {
  try {
    Field f;
    f.kind = VARN_KIND_NUMBER;
    f.number = value;
    return WriteField(store, field, std::move(f), false);
  } catch (...) {
    return 0;
  }
}

int varnGetString(VarnStore store, const char* field, char* buffer, int size) {
  // Tested first because CopyOut relies on a size of at least 1.
  if (buffer == nullptr || size <= 0) return -1;
  try {
    std::string text;
    int copied = -1;
    // An absent field or a table leaves the text empty but still counts as done, giving "" and 0;
    // only a refused call gives -1.
    bool done = ReadField(store, field, [&](const Field* f) {
      if (f != nullptr && f->kind == VARN_KIND_NUMBER) text = DecimalText(f->number);
      else if (f != nullptr && f->kind == VARN_KIND_STRING) text = f->text;
    });
    // The copy is made after the lock is released; `text` is this call's own snapshot.
    if (done) copied = CopyOut(text, buffer, size);
    return copied;
  } catch (...) {
    return -1;
  }
}

int varnSetString(VarnStore store, const char* field, const char* text) {
  if (text == nullptr) return 0;
  try {
    Field f;
    f.kind = VARN_KIND_STRING;
    f.text = text;
    return WriteField(store, field, std::move(f), false);
  } catch (...) {
    return 0;
  }
}

int varnSetItem(VarnStore store, const char* field, const void* data, int length) {
  if (length < 0) return 0;
  try {
    if (data == nullptr) {
      // Null data clears only with length 0. Non-null data with length 0 goes on below and stores
      // an empty string, so the field then exists.
      if (length != 0) return 0;
      return WriteField(store, field, Field(), true);
    }
    Field f;
    f.kind = VARN_KIND_STRING;
    f.text = TextOf(data, length);
    return WriteField(store, field, std::move(f), false);
  } catch (...) {
    return 0;
  }
}

int varnSetTable(VarnStore store, const char* field, VarnTable table) {
  try {
    std::shared_ptr<Table> source = FindTable(table);
    if (!source || field == nullptr) return 0;
    // The rows are copied under the table's lock, which is released before WriteField takes the
    // store's. Later edits to the caller's table do not reach the field, and readers of the
    // attached copy need only the store's lock.
    auto copy = std::make_shared<TableData>();
    {
      std::lock_guard<std::mutex> guard(source->lock);
      *copy = source->data;
    }
    Field f;
    f.kind = VARN_KIND_TABLE;
    f.table = std::move(copy);
    return WriteField(store, field, std::move(f), false);
  } catch (...) {
    return 0;
  }
}

int varnTableFindField(VarnStore store, const char* field, const char* text, int length, int, int) {
  if (text == nullptr || length < 0) return -1;
  try {
    // Cut at a zero byte just as varnTableSetRow cuts cells, so a length that includes the
    // terminator still matches.
    std::string wanted = TextOf(text, length);
    // Stays -1 for a refused call, a field without a table and a text not found.
    int row = -1;
    ReadField(store, field, [&](const Field* f) {
      if (f == nullptr || f->kind != VARN_KIND_TABLE) return;
      const std::vector<std::string>& rows = f->table->rows;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == wanted) {
          // The cast fits because varnTableSetRow stops appending at INT_MAX rows.
          row = static_cast<int>(i);
          return;
        }
      }
    });
    return row;
  } catch (...) {
    return -1;
  }
}

int varnTableGetCell(VarnStore store, const char* field, int row, int column, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  try {
    std::string text;
    bool found = false;
    bool done = ReadField(store, field, [&](const Field* f) {
      if (f == nullptr || f->kind != VARN_KIND_TABLE) return;
      const TableData& t = *f->table;
      // The declared column count bounds the column for the name row and data rows alike. In a
      // table of 3 columns, column 2 of an existing row is found but empty, so the call returns 0
      // with "", while column 3 returns -1.
      if (column < 0 || column >= t.columns) return;
      if (row == VARN_ROW_COLUMN_NAME) {
        found = true;
        if (column == 0) text = t.columnName;
      } else if (row >= 0 && static_cast<size_t>(row) < t.rows.size()) {
        found = true;
        if (column == 0) text = t.rows[static_cast<size_t>(row)];
      }
    });
    if (!done || !found) return -1;
    return CopyOut(text, buffer, size);
  } catch (...) {
    return -1;
  }
}

int varnFieldRowCount(VarnStore store, const char* field) {
  try {
    int rows = 0;
    bool done = ReadField(store, field, [&](const Field* f) {
      if (f != nullptr && f->kind == VARN_KIND_TABLE) rows = static_cast<int>(f->table->rows.size());
    });
    // An absent field or one of another kind counts 0 rows; -1 is kept for a refused call.
    return done ? rows : -1;
  } catch (...) {
    return -1;
  }
}

int varnFieldKind(VarnStore store, const char* field) {
  try {
    // Also the answer for a refused call, so it does not prove that the handle is open.
    int kind = VARN_KIND_NONE;
    ReadField(store, field, [&](const Field* f) {
      if (f != nullptr) kind = f->kind;
    });
    return kind;
  } catch (...) {
    return VARN_KIND_NONE;
  }
}
