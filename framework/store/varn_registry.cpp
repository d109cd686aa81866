// Store lifetime and the process-wide register of live handles.
#include "framework/store/varn_internal.h"

#include <algorithm>

namespace varn_internal {
namespace {

struct Registry {
  std::mutex lock;
  // Handle values come from one counter for stores and tables alike, so a table handle is never a
  // store handle and a closed handle's value does not come back. They start well above the small
  // integers (counts, flags) that a confused caller might pass.
  uintptr_t next = 0x10000;
  std::map<uintptr_t, std::shared_ptr<Opening>> openings;
  std::map<uintptr_t, std::shared_ptr<Table>> tables;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> stores;

  uintptr_t NewHandle() {
    // Wrapping takes 2^32 handles on 32-bit Windows; even then a value still live is skipped.
    for (;;) {
      uintptr_t h = next++;
      if (h != 0 && openings.count(h) == 0 && tables.count(h) == 0) return h;
    }
  }
};

// Never destroyed: a store call from another static destructor at exit must still find it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

VarnStore OpenStore(const char* name, bool create) {
  if (name == nullptr || name[0] == '\0') return 0;
  try {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.stores.find(std::string_view(name));
    std::shared_ptr<Store> store;
    if (found != r.stores.end()) {
      store = found->second;
    } else {
      if (!create) return 0;
      store = std::make_shared<Store>();
      store->name = name;
    }
    auto opening = std::make_shared<Opening>();
    opening->store = store;
    opening->handle = r.NewHandle();
    r.openings.emplace(opening->handle, opening);
    if (found == r.stores.end()) {
      try {
        r.stores.emplace(store->name, store);
      } catch (...) {
        r.openings.erase(opening->handle);
        throw;
      }
    }
    ++store->openings;
    return opening->handle;
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::shared_ptr<Opening> FindOpening(VarnStore handle) {
  if (handle == 0) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.openings.find(handle);
  return found == r.openings.end() ? nullptr : found->second;
}

std::shared_ptr<Table> FindTable(VarnTable handle) {
  if (handle == 0) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.tables.find(handle);
  return found == r.tables.end() ? nullptr : found->second;
}

VarnTable RegisterTable(std::shared_ptr<Table> table) {
  try {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    VarnTable handle = r.NewHandle();
    r.tables.emplace(handle, std::move(table));
    return handle;
  } catch (...) {
    return 0;
  }
}

bool UnregisterTable(VarnTable handle) {
  if (handle == 0) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.tables.erase(handle) == 1;
}

}  // namespace varn_internal

using namespace varn_internal;

VarnStore varnOpen(const char* name) { return OpenStore(name, true); }

VarnStore varnOpenShared(const char* name) { return OpenStore(name, false); }

int varnClose(VarnStore handle) {
  if (handle == 0) return 0;
  try {
    std::shared_ptr<Opening> opening;
    {
      Registry& r = TheRegistry();
      std::lock_guard<std::mutex> guard(r.lock);
      auto found = r.openings.find(handle);
      if (found == r.openings.end()) return 0;
      opening = found->second;
      r.openings.erase(found);
      Store& store = *opening->store;
      if (--store.openings == 0) r.stores.erase(store.name);
    }
    // From here the handle is unknown to new calls; calls that found it just before see `open`
    // cleared under the store's lock and are refused.
    Store& store = *opening->store;
    std::unique_lock<std::mutex> held(store.lock);
    opening->open = false;
    // Nothing below may fail halfway: the handle is already gone from the register.
    auto mid = std::stable_partition(store.watchers.begin(), store.watchers.end(),
                                     [handle](const std::shared_ptr<Watcher>& w) { return w->handle != handle; });
    for (auto w = mid; w != store.watchers.end(); ++w) (*w)->removed = true;
    std::vector<std::shared_ptr<Watcher>> retired;
    try {
      retired.assign(mid, store.watchers.end());
    } catch (...) {
      retired.clear();  // out of memory: the watchers are still removed, only the wait is skipped
    }
    store.watchers.erase(mid, store.watchers.end());
    store.signal.notify_all();  // a varnWaitChange on this handle returns
    RetireWatchers(store, held, retired);
    return 1;
  } catch (...) {
    return 0;
  }
}
