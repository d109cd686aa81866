// Inner records of the panel store, shared by its source files. Nothing outside framework/ includes this.
//
// Locking: the registry's lock guards the handle maps and the name map (and Store::openings); each
// store's lock guards everything else of that store, including Opening::open and the watcher records
// of its watchers; each table's lock guards its rows. No code holds two of these locks at once, and no
// lock is held while a watcher runs.
#pragma once
#include "framework/store/varn.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varn_internal {

// The rows of a table. Only the first column carries text; further columns exist (a table is created
// with a column count) but the operations give no way to fill them, so they read as empty.
struct TableData {
  int columns = 1;
  std::string columnName;          // name of the first column
  std::vector<std::string> rows;   // first cell of each data row
};

struct Table {
  std::mutex lock;
  TableData data;
};

struct Field {
  VarnKind kind = VARN_KIND_NONE;
  int32_t number = 0;
  std::string text;
  std::shared_ptr<const TableData> table;  // a store's own copy; never changed once attached
};

struct Watcher {
  int id = 0;
  VarnWatcher function = nullptr;
  void* context = nullptr;
  VarnStore handle = 0;   // the opening it was registered through; passed back to the function
  bool removed = false;   // no delivery starts once set
  int busy = 0;           // deliveries running now
};

struct Store {
  std::string name;
  int openings = 0;  // guarded by the registry's lock

  std::mutex lock;
  // Signalled when the change sequence moves, an opening closes, or a delivery to a removed watcher ends.
  std::condition_variable signal;
  std::map<std::string, Field, std::less<>> fields;
  uint32_t sequence = 1;  // never 0, so that 0 can mean "no store"
  std::vector<std::shared_ptr<Watcher>> watchers;
};

// One successful varnOpen/varnOpenShared. Each opening has its own handle, so a closed handle is
// refused even while other openings keep the store alive.
struct Opening {
  std::shared_ptr<Store> store;
  VarnStore handle = 0;
  bool open = true;  // guarded by store->lock; cleared by varnClose
};

// The live opening behind a handle, or null for 0, an unknown or a closed handle.
std::shared_ptr<Opening> FindOpening(VarnStore handle);
// The live table behind a handle, or null.
std::shared_ptr<Table> FindTable(VarnTable handle);
VarnTable RegisterTable(std::shared_ptr<Table> table);  // 0 when no handle could be made
bool UnregisterTable(VarnTable handle);

// Runs each watcher of the snapshot that is still registered, on this thread, with no lock held.
void Deliver(Store& store, const std::vector<std::shared_ptr<Watcher>>& watchers, const std::string& field);
// Marks the watchers removed and, unless this thread is itself inside a watcher, waits until no
// delivery to them is running. `held` is the store's lock, held on entry and on return.
void RetireWatchers(Store& store, std::unique_lock<std::mutex>& held,
                    const std::vector<std::shared_ptr<Watcher>>& retired);

}  // namespace varn_internal
