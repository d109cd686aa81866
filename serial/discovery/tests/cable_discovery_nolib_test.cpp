// DiscoverCablePorts without a usable D2XX library. No ftd2xx.dll lies beside this program; two
// incomplete builds of the stand-in lie in variants\nolist and variants\noevent, and a test reaches
// one of them by adding its folder to the DLL search path.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/discovery/cable_discovery.h"
#include "serial/discovery/tests/discovery_win32_support.h"

namespace {

typedef std::vector<std::string> Rows;

const char kOneCable[] = "device\ndescription=Quorstel\nport=4\n";

class NoLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSettingsKey();
    store = FreshStore();
    ASSERT_NE(store, 0u);
    varnSetString(store, "Port1", "Com1");
    SetPorts(store, {"Com4"});
    UseScenario(kOneCable);
  }
  void TearDown() override {
    SetDllDirectoryA(nullptr);
    varnClose(store);
    RemoveSettingsKey();
  }
  void UseVariant(const char* name) {
    std::string folder = ProgramFolder() + "variants\\" + name;
    ASSERT_TRUE(SetDllDirectoryA(folder.c_str()));
    HMODULE library = LoadLibraryA("ftd2xx.dll");
    ASSERT_NE(library, nullptr) << folder;
    FreeLibrary(library);
  }
  VarnStore store = 0;
};

TEST_F(NoLibrary, AMissingLibraryFindsNoPortAndTouchesNothing) {
  HMODULE library = LoadLibraryA("ftd2xx.dll");
  if (library) FreeLibrary(library);
  ASSERT_EQ(library, nullptr) << "this test needs ftd2xx.dll to be absent";

  EXPECT_EQ(DiscoverCablePorts(store), -1);
  EXPECT_FALSE(SettingsKeyExists());
  StorePort1("Com4");
  EXPECT_EQ(DiscoverCablePorts(store), -1);
  EXPECT_EQ(Port1(store), "Com1");
  EXPECT_EQ(Ports(store), Rows{"Com4"});
}

TEST_F(NoLibrary, ALibraryWithoutListDevicesFindsNoPortAndTouchesNothing) {
  UseVariant("nolist");
  EXPECT_EQ(DiscoverCablePorts(store), -1);
  EXPECT_FALSE(SettingsKeyExists());
  StorePort1("Com4");
  EXPECT_EQ(DiscoverCablePorts(store), -1);
  EXPECT_EQ(Port1(store), "Com1");
  EXPECT_EQ(Ports(store), Rows{"Com4"});
  EXPECT_EQ(CountCalls(CallLog(), "FT_"), 0);
  EXPECT_EQ(GetModuleHandleA("ftd2xx.dll"), nullptr);
}

TEST_F(NoLibrary, ALibraryWithoutEventNotificationOpensNoDevice) {
  UseVariant("noevent");
  StorePort1("Com4");
  uint32_t blocksBefore = HeapBlocksInUse();
  EXPECT_EQ(DiscoverCablePorts(store), -1);
  std::vector<std::string> log = CallLog();
  EXPECT_EQ(CountCalls(log, "FT_ListDevices 0 -> 0"), 1) << "the devices are still listed";
  EXPECT_EQ(CountCalls(log, "FT_Open"), 0);
  EXPECT_EQ(Ports(store), Rows{"Com4"}) << "no row: the earlier table stays";
  // The count worked, so the remembered port is restored from the earlier table.
  EXPECT_EQ(Port1(store), "Com4");
  EXPECT_EQ(HeapBlocksInUse(), blocksBefore);
  EXPECT_EQ(GetModuleHandleA("ftd2xx.dll"), nullptr);
}

}  // namespace
