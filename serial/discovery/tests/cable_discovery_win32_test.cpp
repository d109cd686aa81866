// DiscoverCablePorts against the ftd2xx.dll stand-in that lies beside this program.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heap/heap.h"
#include "heap/heap_inspect.h"
#include "serial/discovery/cable_discovery.h"
#include "serial/discovery/tests/discovery_win32_support.h"

namespace {

typedef std::vector<std::string> Rows;

struct Dev {
  std::string description;
  int port;
  std::string extra;  // further scenario lines for this device
};

std::string Scenario(const std::vector<Dev>& devices, const std::string& global = "") {
  std::string s = global;
  for (const Dev& d : devices) {
    s += "device\ndescription=" + d.description + "\nport=" + std::to_string(d.port) + "\n" + d.extra;
  }
  return s;
}

// Each test starts with no remembered port and a store of its own whose Port1 is "Com1".
class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSettingsKey();
    store = FreshStore();
    ASSERT_NE(store, 0u);
    varnSetString(store, "Port1", "Com1");
  }
  void TearDown() override {
    varnClose(store);
    RemoveSettingsKey();
  }
  int Run(const std::vector<Dev>& devices, const std::string& global = "") {
    UseScenario(Scenario(devices, global));
    int result = DiscoverCablePorts(store);
    log = CallLog();
    return result;
  }
  // Every device that opened was closed again, once.
  void ExpectOpenClosePairs(int devices) {
    for (int i = 0; i < devices; i++) {
      std::string n = std::to_string(i);
      EXPECT_EQ(CountCalls(log, "FT_Open " + n + " -> 0"), CountCalls(log, "FT_Close " + n + " "))
          << "device " << i;
      EXPECT_LE(CountCalls(log, "FT_Open " + n + " -> 0"), 1) << "device " << i;
    }
  }
  VarnStore store = 0;
  std::vector<std::string> log;
};

TEST(StandIn, ExportsTheNineEntryPointsUnderTheirPlainNames) {
  HMODULE library = LoadLibraryA("ftd2xx.dll");
  ASSERT_NE(library, nullptr) << "ftd2xx.dll must lie beside " << ProgramFolder();
  for (const char* name : {"FT_ListDevices", "FT_Open", "FT_Close", "FT_GetComPortNumber", "FT_SetDtr", "FT_ClrDtr",
                           "FT_ClrRts", "FT_GetModemStatus", "FT_SetEventNotification"})
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(library, name)), nullptr) << name;
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "_FT_Open@8")), nullptr);
  FreeLibrary(library);
}

TEST_F(Discovery, NoDeviceAddsNoRowButStillRestoresAPortTheStoreHolds) {
  StorePort1("Com3");
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(Ports(store), Rows{});
  EXPECT_EQ(Port1(store), "Com1") << "no Ports table: nothing to restore";
  EXPECT_EQ(CountCalls(log, "FT_Open"), 0);

  // Ports from an earlier run holds the remembered name: it is restored even without a cable.
  SetPorts(store, {"Com3"});
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(Ports(store), Rows{"Com3"});
  EXPECT_EQ(Port1(store), "Com3");
}

TEST_F(Discovery, TwoCablesBecomeTwoRowsInDeviceOrder) {
  uint32_t blocksBefore = HeapBlocksInUse();
  EXPECT_EQ(Run({{"Quorstel", 7, ""}, {"USB Serial Converter", 9, ""}, {"Quorstel", 4, ""}}), 1);
  EXPECT_EQ(Ports(store), (Rows{"Com7", "Com4"}));
  EXPECT_EQ(CountCalls(log, "FT_Open 1"), 0) << "a device with another name is not opened";
  ExpectOpenClosePairs(3);
  // Both cables are left with DTR and RTS low (the stand-in opens them with RTS high).
  EXPECT_EQ(CountCalls(log, "FT_Close 0 -> 0 dtr=0 rts=0"), 1);
  EXPECT_EQ(CountCalls(log, "FT_Close 2 -> 0 dtr=0 rts=0"), 1);
  // All descriptions are read, in index order, before the first device is opened.
  std::vector<std::string> order;
  for (const auto& s : log)
    if (s.compare(0, 15, "FT_ListDevices ") == 0 || s.compare(0, 8, "FT_Open ") == 0) order.push_back(s.substr(0, 17));
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order[1], "FT_ListDevices 0 ");
  EXPECT_EQ(order[2], "FT_ListDevices 1 ");
  EXPECT_EQ(order[3], "FT_ListDevices 2 ");
  EXPECT_EQ(order[4].substr(0, 9), "FT_Open 0");
  EXPECT_EQ(order[5].substr(0, 9), "FT_Open 2");
  // The library is loaded only while discovery runs, and the descriptions went back to the heap.
  EXPECT_EQ(GetModuleHandleA("ftd2xx.dll"), nullptr);
  EXPECT_EQ(HeapBlocksInUse(), blocksBefore);
}

TEST_F(Discovery, TheNameCheckIgnoresLetterCaseOnly) {
  struct Case {
    const char* description;
    bool listed;
  } cases[] = {{"Quorstel", true},   {"QUORSTEL", true},  {"qUoRsTeL", true}, {"Quorstel ", false},
               {"Quorstel2", false}, {"Quorste", false},  {"Quor-stel", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    varnSetItem(store, "Ports", nullptr, 0);
    EXPECT_EQ(Run({{c.description, 5, ""}}), c.listed ? 1 : -1);
    EXPECT_EQ(Ports(store), c.listed ? Rows{"Com5"} : Rows{});
    EXPECT_EQ(CountCalls(log, "FT_Open"), c.listed ? 1 : 0);
  }
}

TEST_F(Discovery, ADeviceOpenedElsewhereIsSkipped) {
  EXPECT_EQ(Run({{"Quorstel", 3, "listStatus=3\n"}, {"Quorstel", 4, "listStatus=1\n"}, {"Quorstel", 6, ""}}), 1);
  EXPECT_EQ(Ports(store), Rows{"Com6"});
  EXPECT_EQ(CountCalls(log, "FT_Open 0"), 0);
  EXPECT_EQ(CountCalls(log, "FT_Open 1"), 0);
}

// Failures of the library as a whole: nothing of the store or the registry is touched.
TEST_F(Discovery, AFailingCountOrDescriptionTouchesNeitherStoreNorRegistry) {
  struct Case {
    const char* what;
    std::vector<Dev> devices;
    std::string global;
  } cases[] = {
      {"the count fails", {{"Quorstel", 3, ""}}, "countStatus=4\n"},
      {"a description fails", {{"Quorstel", 3, ""}, {"Quorstel", 4, "listStatus=4\n"}}, ""},
      {"a device vanished", {{"Quorstel", 3, ""}, {"Quorstel", 4, "listStatus=2\n"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t blocksBefore = HeapBlocksInUse();
    // With no settings key, none is created.
    RemoveSettingsKey();
    SetPorts(store, {"Com9"});
    EXPECT_EQ(Run(c.devices, c.global), -1);
    EXPECT_FALSE(SettingsKeyExists());
    EXPECT_EQ(Ports(store), Rows{"Com9"});
    EXPECT_EQ(CountCalls(log, "FT_Open"), 0);
    // A remembered port that the store's table holds is not restored either.
    StorePort1("Com9");
    EXPECT_EQ(Run(c.devices, c.global), -1);
    EXPECT_EQ(Port1(store), "Com1");
    EXPECT_EQ(Ports(store), Rows{"Com9"});
    EXPECT_EQ(HeapBlocksInUse(), blocksBefore);
    EXPECT_EQ(GetModuleHandleA("ftd2xx.dll"), nullptr);
  }
}

// A cable that fails on its own is skipped; the good cable behind it is still listed.
TEST_F(Discovery, ACableThatFailsIsSkipped) {
  struct Case {
    const char* what;
    std::string extra;
    int port;
    bool listed;
  } cases[] = {
      {"the open fails", "fail=FT_Open\n", 2, false},
      {"the port query fails", "fail=FT_GetComPortNumber\n", 2, false},
      {"the device has no COM port", "", -1, false},
      {"clearing DTR fails", "fail=FT_ClrDtr\n", 2, false},
      {"clearing RTS fails", "fail=FT_ClrRts\n", 2, false},
      {"the modem status fails", "fail=FT_GetModemStatus\n", 2, false},
      {"the notification fails", "fail=FT_SetEventNotification\n", 2, false},
      {"setting DTR fails", "fail=FT_SetDtr\n", 2, false},
      {"DSR follows DTR a little later", "delay=10\n", 2, true},
      {"DSR follows DTR too late", "delay=250\n", 2, false},
      {"DSR never comes on", "dsr=never\n", 2, false},
      {"DSR stays on", "dsr=on\n", 2, false},
      {"CTS is on", "cts=on\n", 2, false},
      {"CTS follows DTR too", "cts=follow\n", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    varnSetItem(store, "Ports", nullptr, 0);
    EXPECT_EQ(Run({{"Quorstel", c.port, c.extra}, {"Quorstel", 8, ""}}), 1);
    EXPECT_EQ(Ports(store), c.listed ? (Rows{"Com2", "Com8"}) : Rows{"Com8"});
    ExpectOpenClosePairs(2);
    EXPECT_EQ(CountCalls(log, "FT_Close 1 -> 0 dtr=0 rts=0"), 1);
  }
}

TEST_F(Discovery, ThePortQueryFailureSkipsTheLoopbackTest) {
  EXPECT_EQ(Run({{"Quorstel", 2, "fail=FT_GetComPortNumber\n"}}), -1);
  EXPECT_EQ(CountCalls(log, "FT_Close 0"), 1);
  EXPECT_EQ(CountCalls(log, "FT_SetDtr"), 0);
  EXPECT_EQ(CountCalls(log, "FT_ClrDtr"), 0);
}

TEST_F(Discovery, RestoresTheRememberedPortWhenItIsOneOfTheRows) {
  struct Case {
    const char* what;
    const char* stored;  // null: no value
    int length;          // bytes stored; -1: with the terminator
    DWORD type;
    const char* port1;   // Port1 afterwards
  } cases[] = {
      {"a listed port", "Com4", -1, REG_SZ, "Com4"},
      {"a port not listed", "Com9", -1, REG_SZ, "Com1"},
      {"seven characters", "Com1234", -1, REG_SZ, "Com1234"},
      {"eight characters", "Com12345", -1, REG_SZ, "Com1"},
      {"eight bytes of text without terminator", "Com12345", 8, REG_SZ, "Com1"},
      {"text without terminator", "Com4", 4, REG_SZ, "Com4"},
      // Read back exactly as stored: the eight bytes leave no room for a terminator.
      {"eight bytes without terminator", "Com12345", 8, REG_BINARY, "Com1"},
      {"seven bytes without terminator", "Com1234", 7, REG_BINARY, "Com1234"},
      {"no value", nullptr, 0, REG_SZ, "Com1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveSettingsKey();
    if (c.stored) StorePort1(c.stored, c.length, c.type);
    varnSetString(store, "Port1", "Com1");
    EXPECT_EQ(Run({{"Quorstel", 4, ""}, {"Quorstel", 1234, ""}, {"Quorstel", 12345, ""}}), 1);
    EXPECT_EQ(Ports(store), (Rows{"Com4", "Com1234", "Com12345"}));
    EXPECT_EQ(Port1(store), c.port1);
  }
}

TEST_F(Discovery, CreatesTheSettingsKeyWhenItIsMissing) {
  EXPECT_EQ(Run({{"Quorstel", 4, ""}, {"Quorstel", 5, ""}}), 1);
  EXPECT_TRUE(SettingsKeyExists());
  EXPECT_EQ(Port1(store), "Com1");
}

// With no remembered port among the cables found, a lone cable's port is chosen; with several none
// is, and Port1 keeps what it held.
TEST_F(Discovery, TheLoneCablesPortIsChosenWhenNoneRememberedIsThere) {
  struct Case {
    const char* what;
    std::vector<Dev> devices;
    const char* remembered;  // null: none
    const char* port1Before;
    const char* port1After;
  } cases[] = {
      {"one cable, nothing remembered, Port1 empty", {{"Quorstel", 3, ""}}, nullptr, "", "Com3"},
      {"one cable, another port remembered", {{"Quorstel", 3, ""}}, "Com7", "", "Com3"},
      {"one cable, Port1 holds a port that is not listed", {{"Quorstel", 3, ""}}, nullptr, "Com9", "Com3"},
      {"one cable, its port remembered", {{"Quorstel", 3, ""}}, "Com3", "", "Com3"},
      {"one cable among other devices", {{"USB Serial", 5, ""}, {"Quorstel", 3, ""}, {"Quorstel", 6, "dsr=never\n"}},
       nullptr, "", "Com3"},
      {"two cables, nothing remembered", {{"Quorstel", 3, ""}, {"Quorstel", 4, ""}}, nullptr, "", ""},
      {"two cables, another port remembered", {{"Quorstel", 3, ""}, {"Quorstel", 4, ""}}, "Com7", "", ""},
      {"two cables, the second remembered", {{"Quorstel", 3, ""}, {"Quorstel", 4, ""}}, "Com4", "", "Com4"},
      {"no cable", {}, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveSettingsKey();
    if (c.remembered) StorePort1(c.remembered);
    varnSetItem(store, "Ports", nullptr, 0);
    varnSetString(store, "Port1", c.port1Before);
    Run(c.devices);
    EXPECT_EQ(Port1(store), c.port1After);
  }
}

// While the panel runs, the search replaces the list with what is there now, also when nothing is,
// and the lone cable of a new list is chosen.
TEST_F(Discovery, TheSearchWhileThePanelRunsFollowsCablesPluggedInAndOut) {
  struct Step {
    const char* what;
    std::vector<Dev> devices;
    int result;
    Rows ports;
    const char* port1;
  } steps[] = {
      {"two cables", {{"Quorstel", 3, ""}, {"Quorstel", 4, ""}}, 1, {"Com3", "Com4"}, "Com1"},
      {"one pulled out", {{"Quorstel", 4, ""}}, 1, {"Com4"}, "Com4"},
      {"the other plugged in again", {{"Quorstel", 3, ""}, {"Quorstel", 4, ""}}, 1, {"Com3", "Com4"}, "Com4"},
      {"both pulled out", {}, 0, {}, "Com4"},
      {"one plugged into another socket", {{"Quorstel", 8, ""}}, 1, {"Com8"}, "Com8"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    UseScenario(Scenario(step.devices));
    EXPECT_EQ(RediscoverCablePorts(store), step.result);
    EXPECT_EQ(Ports(store), step.ports);
    EXPECT_EQ(Port1(store), step.port1);
  }
  // A library that fails as a whole leaves the list as it was.
  UseScenario(Scenario({{"Quorstel", 3, ""}}, "countStatus=4\n"));
  EXPECT_EQ(RediscoverCablePorts(store), -1);
  EXPECT_EQ(Ports(store), Rows{"Com8"});
}

// The stand-in reads its scenario afresh at each search, also while the library stays loaded.
TEST_F(Discovery, TheStandInReadsItsScenarioAtEachSearch) {
  HMODULE held = LoadLibraryA("ftd2xx.dll");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Run({{"Quorstel", 3, ""}}), 1);
  EXPECT_EQ(Ports(store), Rows{"Com3"});
  EXPECT_EQ(Run({{"Quorstel", 5, ""}, {"Quorstel", 6, ""}}), 1);
  EXPECT_EQ(Ports(store), (Rows{"Com5", "Com6"}));
  FreeLibrary(held);
}

// The tracked heap filled up but for one hole of 192 bytes: room for the pointer array of three
// devices and one description buffer, not for the second.
class FullHeap {
 public:
  FullHeap() {
    heapSetSystemLimit(1);  // no further chunks
    while (void* p = poolAlloc(0, 0, __FILE__, __LINE__)) blocks_.push_back(p);  // 64-byte blocks
    std::vector<char*> sorted;
    for (void* p : blocks_) sorted.push_back(static_cast<char*>(p));
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i + 2 < sorted.size(); i++) {
      if (sorted[i + 1] - sorted[i] == 64 && sorted[i + 2] - sorted[i + 1] == 64) {
        for (size_t k = 0; k < 3; k++) Release(sorted[i + k]);
        hole_ = true;
        break;
      }
    }
  }
  ~FullHeap() {
    for (void* p : blocks_) poolFree(0, p);
    heapSetSystemLimit(0);
  }
  bool hole() const { return hole_; }

 private:
  void Release(void* p) {
    blocks_.erase(std::find(blocks_.begin(), blocks_.end(), p));
    poolFree(0, p);
  }
  std::vector<void*> blocks_;
  bool hole_ = false;
};

TEST_F(Discovery, AMissingDescriptionBufferTouchesNeitherStoreNorRegistry) {
  SetPorts(store, {"Com9"});
  StorePort1("Com9");
  UseScenario(Scenario({{"Quorstel", 3, ""}, {"Quorstel", 4, ""}, {"Quorstel", 5, ""}}));
  int result;
  uint32_t blocksBefore, blocksAfter;
  {
    FullHeap full;
    ASSERT_TRUE(full.hole());
    blocksBefore = HeapBlocksInUse();
    result = DiscoverCablePorts(store);
    blocksAfter = HeapBlocksInUse();
  }
  log = CallLog();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(blocksAfter, blocksBefore) << "the array and the first buffer went back";
  EXPECT_EQ(CountCalls(log, "FT_ListDevices 0 -> 0"), 1);
  EXPECT_EQ(CountCalls(log, "FT_ListDevices 1"), 0);
  EXPECT_EQ(CountCalls(log, "FT_Open"), 0);
  EXPECT_EQ(Ports(store), Rows{"Com9"});
  EXPECT_EQ(Port1(store), "Com1");
  EXPECT_EQ(GetModuleHandleA("ftd2xx.dll"), nullptr);
}

}  // namespace
