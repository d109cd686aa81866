// The panel store under several threads: whole values, watchers and waiting for a change.
#include "framework/store/varn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadString(VarnStore store, const char* field) {
  char buffer[128];
  int n = varnGetString(store, field, buffer, sizeof buffer);
  return n < 0 ? "<refused>" : std::string(buffer);
}

VarnTable PortTable(const std::vector<const char*>& rows) {
  VarnTable t = varnTableCreate(1, 0);
  varnTableSetRow(t, VARN_ROW_COLUMN_NAME, "Port1", 6);
  for (const char* r : rows) varnTableSetRow(t, VARN_ROW_APPEND, r, static_cast<int>(std::strlen(r) + 1));
  return t;
}

// Runs body on its own thread and fails the program if it has not returned after a generous time:
// a deadlock would otherwise hang the test until ctest gives up on it, without saying where.
template <class Body>
void RunWithDeadlockGuard(const char* what, Body body) {
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: %s did not return\n", what);
    std::abort();
  }
  runner.join();
}

// ---- Whole values ----

// The values each field may hold; a read must give exactly one of them. Texts of equal length that
// differ in every byte make a torn read visible.
const std::set<std::string> kStatus = {"",
                                       "W5",
                                       "R12",
                                       "Drive ready",
                                       std::string(60, 'A'),
                                       std::string(60, 'B'),
                                       std::string(63, 'z')};
const std::set<std::string> kPort = {"", "Com3", "Com12"};
const std::set<std::string> kDisk = {"", "open.bmp", "closed.bmp"};
const std::set<int32_t> kAccess = {0, 255, 64};
const std::set<int32_t> kHandle = {0, 0x7F3A, 0x1234, -2};

TEST(StoreThreads, EveryReadIsAWholeValue) {
  VarnStore panel = varnOpen("threads:appmain:Perm");
  VarnStore worker = varnOpenShared("threads:appmain:Perm");
  ASSERT_NE(panel, 0u);
  ASSERT_NE(worker, 0u);
  const int rounds = 20000;
  const std::vector<std::string> status(kStatus.begin(), kStatus.end());
  std::atomic<int> faults{0};
  std::atomic<bool> stop{false};
  auto check = [&](bool ok, const char* what, const std::string& got) {
    if (!ok && faults.fetch_add(1) < 10) ADD_FAILURE() << what << ": " << got;
  };

  // The drive's worker: lights the lamp, echoes the command, reads the line and the port.
  std::thread driveWorker([&] {
    for (int i = 0; i < rounds; ++i) {
      varnSetNumeric(worker, "Access", 255);
      const std::string& text = status[static_cast<size_t>(i) % status.size()];
      if (text.empty()) varnSetItem(worker, "_Status", nullptr, 0);
      else varnSetString(worker, "_Status", text.c_str());
      int32_t line = varnGetNumeric(worker, "hCom1");
      check(kHandle.count(line) == 1, "hCom1", std::to_string(line));
      std::string port = ReadString(worker, "Port1");
      check(kPort.count(port) == 1, "Port1", port);
      int found = varnTableFindField(worker, "Ports", "Com12", 5, 0, 0);
      check(found == -1 || found == 2, "Ports find", std::to_string(found));
      varnSetNumeric(worker, "Access", 64);
    }
  });

  // The panel: switches the line, picks ports, swaps the disk and the port table, shows the lamp.
  std::thread panelThread([&] {
    const char* ports[] = {"Com3", "Com12"};
    for (int i = 0; i < rounds; ++i) {
      if (i % 4 == 3) varnSetItem(panel, "hCom1", nullptr, 0);
      else varnSetNumeric(panel, "hCom1", *std::next(kHandle.begin(), 1 + i % 3));
      varnSetString(panel, "Port1", ports[i % 2]);
      varnSetString(panel, "Disk", i % 2 ? "open.bmp" : "closed.bmp");
      if (i % 16 == 0) {
        VarnTable t = i % 32 ? PortTable({"Com3"}) : PortTable({"Com3", "Com4", "Com12"});
        varnSetTable(panel, "Ports", t);
        varnTableDestroy(t);
      }
      int32_t lamp = varnGetNumeric(panel, "Access");
      check(kAccess.count(lamp) == 1, "Access", std::to_string(lamp));
      std::string lampText = ReadString(panel, "Access");
      check(lampText == "" || lampText == "255" || lampText == "64", "Access text", lampText);
      std::string shown = ReadString(panel, "_Status");
      check(kStatus.count(shown) == 1, "_Status", shown);
    }
  });

  // Another reader of everything, with buffers just large enough and too small.
  std::thread reader([&] {
    while (!stop.load()) {
      char small[4];
      int n = varnGetString(panel, "_Status", small, sizeof small);
      check(n >= 0 && n <= 3 && std::strlen(small) == static_cast<size_t>(n), "cut _Status", small);
      std::string disk = ReadString(panel, "Disk");
      check(kDisk.count(disk) == 1, "Disk", disk);
      int rows = varnFieldRowCount(panel, "Ports");
      check(rows == 0 || rows == 1 || rows == 3, "Ports rows", std::to_string(rows));
      char cell[8];
      int c = varnTableGetCell(panel, "Ports", 2, 0, cell, sizeof cell);
      check(c == -1 || std::string(cell) == "Com12", "Ports cell", c < 0 ? "-" : cell);
      int kind = varnFieldKind(panel, "hCom1");
      check(kind == VARN_KIND_NONE || kind == VARN_KIND_NUMBER, "hCom1 kind", std::to_string(kind));
    }
  });

  // Others come and go: handles of the same store and of others, tables, bad handles.
  std::thread churn([&] {
    unsigned i = 0;
    while (!stop.load()) {
      VarnStore extra = (i % 2) ? varnOpenShared("threads:appmain:Perm") : varnOpen("threads:appmain:Perm");
      check(extra != 0, "extra handle", "0");
      int id = varnWatch(extra, [](VarnStore, const char*, void*) {}, nullptr);
      check(id > 0, "watch", std::to_string(id));
      if (i % 3 == 0) varnUnwatch(extra, id);  // the others go with the handle
      check(varnClose(extra) == 1, "close extra", "0");
      check(varnClose(extra) == 0, "close twice", "1");
      check(varnSetNumeric(extra, "Access", 1) == 0, "closed handle", "written");
      VarnStore passer = varnOpen("threads:passer");
      varnSetNumeric(passer, "x", 1);
      varnClose(passer);
      check(varnSetNumeric(static_cast<VarnStore>(i % 0x1000 + 1), "Access", 1) == 0, "bogus handle", "written");
      ++i;
    }
  });

  driveWorker.join();
  panelThread.join();
  stop = true;
  reader.join();
  churn.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(varnGetNumeric(panel, "Access"), 64);  // the worker's last write
  EXPECT_EQ(varnClose(worker), 1);
  EXPECT_EQ(varnClose(panel), 1);
}

// ---- Watchers ----

struct Seen {
  std::mutex lock;
  std::vector<std::string> fields;
  std::vector<std::string> values;  // the field's value read from inside the watcher
  std::vector<std::thread::id> threads;
  std::vector<VarnStore> handles;
};

void Record(VarnStore store, const char* field, void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  // Reading the store from inside the watcher must not wait for the store's lock.
  std::string value = ReadString(store, field);
  std::lock_guard<std::mutex> guard(seen.lock);
  seen.fields.push_back(field);
  seen.values.push_back(value);
  seen.threads.push_back(std::this_thread::get_id());
  seen.handles.push_back(store);
}

TEST(StoreWatchers, WatcherSeesEachChangeOnTheWritingThread) {
  VarnStore panel = varnOpen("watch:each");
  VarnStore worker = varnOpenShared("watch:each");
  Seen seen;
  int id = varnWatch(panel, Record, &seen);
  ASSERT_GT(id, 0);
  std::thread::id writer;
  std::thread t([&] {
    writer = std::this_thread::get_id();
    varnSetNumeric(worker, "Access", 255);
    varnSetString(worker, "_Status", "W5");
    varnSetItem(worker, "_Status", nullptr, 0);
    VarnTable ports = PortTable({"Com3"});
    varnSetTable(worker, "Ports", ports);
    varnTableDestroy(ports);
    varnSetItem(worker, "Port1", "Com3", 5);
  });
  t.join();
  // Refused calls and reads are no changes.
  varnSetNumeric(worker, nullptr, 1);
  varnSetString(worker, "_Status", nullptr);
  varnGetNumeric(worker, "Access");
  const std::vector<std::string> fields = {"Access", "_Status", "_Status", "Ports", "Port1"};
  const std::vector<std::string> values = {"255", "W5", "", "", "Com3"};
  EXPECT_EQ(seen.fields, fields);
  EXPECT_EQ(seen.values, values);
  for (size_t i = 0; i < seen.threads.size(); ++i) {
    EXPECT_EQ(seen.threads[i], writer);
    EXPECT_EQ(seen.handles[i], panel);  // the handle it was registered through
  }
  EXPECT_EQ(varnUnwatch(panel, id), 1);
  varnClose(worker);
  varnClose(panel);
}

TEST(StoreWatchers, UnwatchStopsDeliveries) {
  VarnStore a = varnOpen("watch:unwatch");
  VarnStore b = varnOpen("watch:unwatch");
  VarnStore elsewhere = varnOpen("watch:elsewhere");
  Seen first, second;
  int one = varnWatch(a, Record, &first);
  int two = varnWatch(a, Record, &second);
  ASSERT_GT(one, 0);
  ASSERT_GT(two, 0);
  EXPECT_NE(one, two);
  varnSetNumeric(a, "Idle", 1);
  EXPECT_EQ(varnUnwatch(elsewhere, one), 0);  // not a watcher of that store
  EXPECT_EQ(varnUnwatch(b, one), 1);          // any handle of the store will do
  EXPECT_EQ(varnUnwatch(a, one), 0);
  varnSetNumeric(b, "Idle", 0);
  EXPECT_EQ(first.fields.size(), 1u);
  EXPECT_EQ(second.fields.size(), 2u);
  varnSetNumeric(elsewhere, "Idle", 0);  // other stores' changes are not this store's
  EXPECT_EQ(second.fields.size(), 2u);
  EXPECT_EQ(varnUnwatch(a, two), 1);
  varnClose(a);
  varnClose(b);
  varnClose(elsewhere);
}

struct Echo {
  VarnStore store;
  std::vector<std::string> fields;
  int removeId = 0;  // the watcher to remove on the first call
  int selfId = 0;    // this watcher's own id, removed on its first call when set
};

void EchoWatcher(VarnStore, const char* field, void* context) {
  Echo& e = *static_cast<Echo*>(context);
  e.fields.push_back(field);
  // Writing from inside a watcher: a nested change, told at once on this thread.
  if (std::strcmp(field, "Access") == 0) varnSetNumeric(e.store, "echo", varnGetNumeric(e.store, "Access"));
  if (e.removeId) {
    EXPECT_EQ(varnUnwatch(e.store, e.removeId), 1);
    e.removeId = 0;
  }
  if (e.selfId) {
    EXPECT_EQ(varnUnwatch(e.store, e.selfId), 1);  // returns although this call is still running
    e.selfId = 0;
  }
}

TEST(StoreWatchers, WatcherMayWriteAndRemoveWatchers) {
  RunWithDeadlockGuard("removal from inside a watcher", [] {
    VarnStore s = varnOpen("watch:nested");
    Echo e{s, {}, 0, 0};
    int id = varnWatch(s, EchoWatcher, &e);
    varnSetNumeric(s, "Access", 255);
    EXPECT_EQ(e.fields, (std::vector<std::string>{"Access", "echo"}));
    EXPECT_EQ(varnGetNumeric(s, "echo"), 255);

    // A watcher removing itself is not called again.
    e.fields.clear();
    e.selfId = id;
    varnSetNumeric(s, "Idle", 1);
    varnSetNumeric(s, "Idle", 0);
    EXPECT_EQ(e.fields, (std::vector<std::string>{"Idle"}));
    EXPECT_EQ(varnUnwatch(s, id), 0);

    // A watcher removing a later one during a delivery: the later one misses that change already.
    Echo remover{s, {}, 0, 0};
    Echo later{s, {}, 0, 0};
    int r = varnWatch(s, EchoWatcher, &remover);
    int l = varnWatch(s, EchoWatcher, &later);
    remover.removeId = l;
    varnSetString(s, "_Status", "R5");
    EXPECT_EQ(remover.fields, (std::vector<std::string>{"_Status"}));
    EXPECT_TRUE(later.fields.empty());
    EXPECT_EQ(varnUnwatch(s, r), 1);
    varnClose(s);
  });
}

TEST(StoreWatchers, ClosingAHandleRemovesItsWatchers) {
  VarnStore panel = varnOpen("watch:close");
  VarnStore dialog = varnOpenShared("watch:close");
  Seen viaPanel, viaDialog;
  int p = varnWatch(panel, Record, &viaPanel);
  int d = varnWatch(dialog, Record, &viaDialog);
  varnSetNumeric(panel, "Idle", 1);
  EXPECT_EQ(varnClose(dialog), 1);
  varnSetNumeric(panel, "Idle", 0);
  EXPECT_EQ(viaDialog.fields.size(), 1u);
  EXPECT_EQ(viaPanel.fields.size(), 2u);
  EXPECT_EQ(varnUnwatch(panel, d), 0);
  EXPECT_EQ(varnUnwatch(panel, p), 1);
  varnClose(panel);
}

// A watcher that blocks inside its call until released.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false;
  bool release = false;
  int calls = 0;
};

void GateWatcher(VarnStore, const char*, void* context) {
  Gate& g = *static_cast<Gate*>(context);
  std::unique_lock<std::mutex> held(g.lock);
  ++g.calls;
  g.inside = true;
  g.changed.notify_all();
  g.changed.wait(held, [&] { return g.release; });
}

TEST(StoreWatchers, UnwatchWaitsForADeliveryThatIsRunning) {
  VarnStore s = varnOpen("watch:running");
  Gate gate;
  int id = varnWatch(s, GateWatcher, &gate);
  std::thread writer([&] { varnSetNumeric(s, "Access", 255); });
  {
    std::unique_lock<std::mutex> held(gate.lock);
    gate.changed.wait(held, [&] { return gate.inside; });
  }
  std::atomic<bool> unwatched{false};
  std::thread remover([&] {
    EXPECT_EQ(varnUnwatch(s, id), 1);
    unwatched = true;
  });
  // While the watcher is held inside its call the store is not locked, and the removal waits.
  EXPECT_EQ(varnGetNumeric(s, "Access"), 255);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(unwatched.load());
  {
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.release = true;
  }
  gate.changed.notify_all();
  remover.join();
  writer.join();
  EXPECT_TRUE(unwatched.load());
  varnSetNumeric(s, "Access", 64);
  EXPECT_EQ(gate.calls, 1);
  varnClose(s);
}

// Two watchers on two threads, each removing the other while both are inside their calls.
struct Crossing {
  VarnStore store;
  std::mutex lock;
  std::condition_variable changed;
  int arrived = 0;
  int idX = 0, idY = 0;
};

void CrossWatcher(VarnStore, const char* field, void* context, char mine, int Crossing::*other) {
  Crossing& c = *static_cast<Crossing*>(context);
  if (field[0] != mine) return;
  {
    std::unique_lock<std::mutex> held(c.lock);
    ++c.arrived;
    c.changed.notify_all();
    c.changed.wait(held, [&] { return c.arrived == 2; });
  }
  EXPECT_EQ(varnUnwatch(c.store, c.*other), 1);
}
void CrossX(VarnStore s, const char* f, void* c) { CrossWatcher(s, f, c, 'x', &Crossing::idY); }
void CrossY(VarnStore s, const char* f, void* c) { CrossWatcher(s, f, c, 'y', &Crossing::idX); }

TEST(StoreWatchers, WatchersRemovingEachOtherDoNotDeadlock) {
  RunWithDeadlockGuard("crossing removals", [] {
    Crossing c;
    c.store = varnOpen("watch:crossing");
    c.idX = varnWatch(c.store, CrossX, &c);
    c.idY = varnWatch(c.store, CrossY, &c);
    std::thread one([&] { varnSetNumeric(c.store, "x", 1); });
    std::thread two([&] { varnSetNumeric(c.store, "y", 1); });
    one.join();
    two.join();
    EXPECT_EQ(varnUnwatch(c.store, c.idX), 0);
    EXPECT_EQ(varnUnwatch(c.store, c.idY), 0);
    varnClose(c.store);
  });
}

void CountInto(VarnStore, const char*, void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

// A watcher's context may be freed as soon as varnUnwatch returns (the sanitizers see any late call).
TEST(StoreWatchers, ContextMayBeFreedAfterUnwatch) {
  VarnStore s = varnOpen("watch:free");
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      while (!stop.load()) varnSetNumeric(s, w ? "Access" : "_Status", 1);
    });
  }
  // The writers are under way before the first watcher comes, however busy the machine is.
  while (varnChangeSequence(s) <= 1) std::this_thread::yield();
  int total = 0;
  for (int i = 0; i < 2000; ++i) {
    auto* count = new std::atomic<int>(0);
    int id = varnWatch(s, CountInto, count);
    ASSERT_GT(id, 0);
    if (i % 8 == 0) std::this_thread::yield();
    ASSERT_EQ(varnUnwatch(s, id), 1);
    total += count->load();
    delete count;
  }
  stop = true;
  for (auto& t : writers) t.join();
  EXPECT_GT(varnChangeSequence(s), 1u);
  std::printf("deliveries seen by short-lived watchers: %d\n", total);
  varnClose(s);
}

// ---- Waiting for a change ----

TEST(StoreWait, WaitChangeWakesWithoutPolling) {
  VarnStore panel = varnOpen("wait:wake");
  VarnStore worker = varnOpenShared("wait:wake");
  const uint32_t before = varnChangeSequence(panel);
  std::vector<uint32_t> woke(3, 0);
  std::vector<std::thread> waiters;
  for (size_t i = 0; i < woke.size(); ++i) {
    // A long limit: a missed wake-up shows as the old sequence coming back.
    waiters.emplace_back([&, i] { woke[i] = varnWaitChange(panel, before, 120000); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them block (not needed for the result)
  varnSetString(worker, "_Status", "W5");
  for (auto& t : waiters) t.join();
  for (uint32_t seq : woke) {
    EXPECT_NE(seq, before);
    EXPECT_EQ(seq, varnChangeSequence(panel));
  }
  varnClose(worker);
  varnClose(panel);
}

TEST(StoreWait, ClosingTheHandleEndsItsWait) {
  VarnStore panel = varnOpen("wait:close");
  VarnStore dialog = varnOpenShared("wait:close");
  const uint32_t seq = varnChangeSequence(panel);
  uint32_t onDialog = 1;
  uint32_t onPanel = 1;
  std::thread a([&] { onDialog = varnWaitChange(dialog, seq, 120000); });
  std::thread b([&] { onPanel = varnWaitChange(panel, seq, 100); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(varnClose(dialog), 1);
  a.join();
  b.join();
  EXPECT_EQ(onDialog, 0u);   // its handle went away
  EXPECT_EQ(onPanel, seq);   // timed out: no change
  varnClose(panel);
}

// The panel's way of following the drive: wait, read, repeat, never missing the last value.
TEST(StoreWait, FollowerAlwaysEndsOnTheLastValue) {
  VarnStore panel = varnOpen("wait:follow");
  VarnStore worker = varnOpenShared("wait:follow");
  const int commands = 2000;
  std::string last;
  int wakes = 0;
  // The sequence is taken before the first write, as a panel takes it before it shows the fields.
  const uint32_t start = varnChangeSequence(panel);
  std::thread follower([&] {
    uint32_t seq = start;
    while (last != "done") {
      uint32_t now = varnWaitChange(panel, seq, 120000);
      ASSERT_NE(now, seq) << "no wake-up";
      seq = now;
      ++wakes;
      last = ReadString(panel, "_Status");
    }
  });
  for (int i = 0; i < commands; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "R%d", i % 80);
    varnSetString(worker, "_Status", text);
  }
  varnSetString(worker, "_Status", "done");
  follower.join();
  EXPECT_EQ(last, "done");
  EXPECT_GE(wakes, 1);
  EXPECT_LE(wakes, commands + 1);
  varnClose(worker);
  varnClose(panel);
}

}  // namespace
