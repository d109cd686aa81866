// Change notification: watchers, the change sequence and waiting for a change.
#include "framework/store/varn_internal.h"

#include <atomic>
#include <chrono>

namespace varn_internal {
namespace {

// How many watcher calls are running on this thread (nested when a watcher writes a field).
thread_local int deliveryDepth = 0;

// One counter serves the watchers of every store.
std::atomic<unsigned> nextWatcherId{0};

int NewWatcherId() {
  for (;;) {
    // The mask keeps ids positive. When the counter reaches 0x80000000 the masked value is 0,
    // which means refused, so the loop moves on to 1.
    int id = static_cast<int>(++nextWatcherId & 0x7FFFFFFFu);
    if (id != 0) return id;
  }
}

}  // namespace

void Deliver(Store& store, const std::vector<std::shared_ptr<Watcher>>& watchers, const std::string& field) {
  for (const std::shared_ptr<Watcher>& w : watchers) {
    {
      std::lock_guard<std::mutex> guard(store.lock);
      // Testing removed and raising busy under one lock means that RetireWatchers either stops
      // this delivery or sees it counted.
      if (w->removed) continue;
      ++w->busy;
    }
    ++deliveryDepth;
    w->function(w->handle, field.c_str(), w->context);
    --deliveryDepth;
    bool wake;
    {
      std::lock_guard<std::mutex> guard(store.lock);
      // Only the end of the last delivery to a removed watcher can release a thread waiting in
      // RetireWatchers.
      wake = --w->busy == 0 && w->removed;
    }
    if (wake) store.signal.notify_all();
  }
}

void RetireWatchers(Store& store, std::unique_lock<std::mutex>& held,
                    const std::vector<std::shared_ptr<Watcher>>& retired) {
  for (const std::shared_ptr<Watcher>& w : retired) w->removed = true;
  // Inside a watcher, waiting could mean waiting for this very thread's own delivery to end, which
  // would never happen. The call then returns while deliveries may still be running.
  if (deliveryDepth != 0) return;
  // The wait gives up the store's lock while it sleeps, which lets Deliver lower busy. With
  // nothing running it returns at once.
  store.signal.wait(held, [&] {
    for (const std::shared_ptr<Watcher>& w : retired) {
      if (w->busy != 0) return false;
    }
    return true;
  });
}

}  // namespace varn_internal

using namespace varn_internal;

int varnWatch(VarnStore handle, VarnWatcher watcher, void* context) {
  if (watcher == nullptr) return 0;
  try {
    std::shared_ptr<Opening> opening = FindOpening(handle);
    if (!opening) return 0;
    auto w = std::make_shared<Watcher>();
    w->id = NewWatcherId();
    w->function = watcher;
    w->context = context;
    w->handle = handle;
    Store& store = *opening->store;
    std::lock_guard<std::mutex> guard(store.lock);
    if (!opening->open) return 0;
    store.watchers.push_back(w);
    return w->id;
  } catch (...) {
    return 0;
  }
}

int varnUnwatch(VarnStore handle, int id) {
  if (id <= 0) return 0;
  try {
    std::shared_ptr<Opening> opening = FindOpening(handle);
    if (!opening) return 0;
    Store& store = *opening->store;
    std::unique_lock<std::mutex> held(store.lock);
    if (!opening->open) return 0;
    for (auto it = store.watchers.begin(); it != store.watchers.end(); ++it) {
      if ((*it)->id != id) continue;
      // This copy keeps the record alive after the erase and comes first, so that a failed
      // allocation leaves the watcher registered.
      std::vector<std::shared_ptr<Watcher>> retired{*it};
      store.watchers.erase(it);
      RetireWatchers(store, held, retired);
      return 1;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

uint32_t varnChangeSequence(VarnStore handle) {
  try {
    std::shared_ptr<Opening> opening = FindOpening(handle);
    if (!opening) return 0;
    Store& store = *opening->store;
    std::lock_guard<std::mutex> guard(store.lock);
    return opening->open ? store.sequence : 0;
  } catch (...) {
    return 0;
  }
}

uint32_t varnWaitChange(VarnStore handle, uint32_t seen, uint32_t timeoutMs) {
  try {
    std::shared_ptr<Opening> opening = FindOpening(handle);
    if (!opening) return 0;
    Store& store = *opening->store;
    std::unique_lock<std::mutex> held(store.lock);
    // The signal also fires when deliveries to removed watchers end, so each wake-up tests the
    // condition again. Passing 0 as seen returns at once, since the sequence is never 0.
    auto moved = [&] { return !opening->open || store.sequence != seen; };
    if (timeoutMs == VARN_WAIT_FOREVER) {
      store.signal.wait(held, moved);
    } else {
      store.signal.wait_for(held, std::chrono::milliseconds(timeoutMs), moved);
    }
    // After a timeout this equals seen, which tells the caller that nothing changed; 0 means the
    // handle was closed during the wait.
    return opening->open ? store.sequence : 0;
  } catch (...) {
    return 0;
  }
}
