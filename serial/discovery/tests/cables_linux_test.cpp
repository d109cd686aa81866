// The sysfs search and the modem-line loopback test, on a sysfs tree built in a temporary folder
// (with the symlinks real sysfs has) and a scripted modem line on a virtual clock.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heap/heap_inspect.h"
#include "serial/discovery/cable_discovery.h"

namespace {

// ---- A sysfs tree ----

void MakeDirs(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      if (!part.empty()) mkdir(part.c_str(), 0755);
    }
    if (i < path.size()) part += path[i];
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

void Link(const std::string& target, const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at; }

void RemoveTree(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
}

enum class Attach {
  kUsbSerial,  // ftdi_sio and friends: the tty hangs below a usb-serial port below the interface
  kAcm,        // cdc_acm: the tty hangs below the interface
  kPlatform,   // a built-in UART
  kVirtual,    // a virtual console: no device link
};

struct FakeSys {
  std::string root;  // the temporary folder; sysfs is root + "/sys", the device nodes root + "/dev"
  int usbPort = 1;

  FakeSys() {
    char pattern[] = "/tmp/tavrin-sysfs-XXXXXX";
    char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    root = made ? made : "";
    MakeDirs(root + "/sys/class/tty");
    MakeDirs(root + "/dev");
  }
  ~FakeSys() {
    if (!root.empty()) RemoveTree(root);
  }
  std::string sys() const { return root + "/sys"; }
  std::string dev() const { return root + "/dev"; }

  // Adds the tty `name`. product: the USB device's product file content, or null for none.
  // hubProduct: the product string of the root hub above it.
  void Add(const std::string& name, Attach how, const char* product, bool vendorId = true,
           const char* hubProduct = "xHCI Host Controller") {
    std::string hub = "devices/pci0000:00/0000:00:14.0/usb1";
    std::string usb = hub + "/1-" + std::to_string(usbPort);
    std::string iface = usb + "/1-" + std::to_string(usbPort) + ":1.0";
    usbPort++;
    std::string ttyDir, deviceTarget;
    switch (how) {
      case Attach::kUsbSerial:
        ttyDir = iface + "/" + name + "/tty/" + name;
        deviceTarget = "../../../" + name;
        break;
      case Attach::kAcm:
        ttyDir = iface + "/tty/" + name;
        deviceTarget = "../../../" + iface.substr(usb.size() + 1);
        break;
      case Attach::kPlatform:
        ttyDir = "devices/platform/serial8250/tty/" + name;
        deviceTarget = "../../../serial8250";
        break;
      case Attach::kVirtual:
        ttyDir = "devices/virtual/tty/" + name;
        break;
    }
    MakeDirs(sys() + "/" + ttyDir);
    WriteFile(sys() + "/" + ttyDir + "/dev", "188:0\n");
    if (how == Attach::kUsbSerial || how == Attach::kAcm) {
      WriteFile(sys() + "/" + hub + "/product", std::string(hubProduct) + "\n");
      WriteFile(sys() + "/" + hub + "/idVendor", "1d6b\n");
      if (product) WriteFile(sys() + "/" + usb + "/product", product);
      if (vendorId) WriteFile(sys() + "/" + usb + "/idVendor", "0403\n");
      WriteFile(sys() + "/" + iface + "/bInterfaceNumber", "00\n");
    }
    if (!deviceTarget.empty()) Link(deviceTarget, sys() + "/" + ttyDir + "/device");
    Link("../../" + ttyDir, sys() + "/class/tty/" + name);
    WriteFile(dev() + "/" + name, "");
  }
};

// ---- A scripted modem line ----

struct Wiring {
  enum Input { kFollow, kOff, kOn };
  Input dsr = kFollow;
  Input cts = kOff;
  uint32_t delayMs = 0;  // how long the inputs take to follow a change of DTR
  bool openFails = false;
  bool statusFails = false;
  bool setFails = false;
};

struct FakeModem {
  std::map<std::string, Wiring> wiring;  // by device path; unknown paths follow at once
  uint64_t now = 1000;
  std::vector<std::string> calls;

  struct Port {
    std::string path;
    Wiring w;
    bool dtr = true, rts = true;  // a tty raises both when it is opened
    std::vector<std::pair<uint64_t, bool>> dtrChanges;
    bool open = true;
  };
  std::vector<Port> ports;

  bool EffectiveDtr(const Port& p) const {
    bool value = true;
    for (const auto& c : p.dtrChanges)
      if (c.first + p.w.delayMs <= now) value = c.second;
    return value;
  }
  uint32_t Inputs(const Port& p) const {
    bool dtr = EffectiveDtr(p);
    uint32_t s = 0;
    if (p.w.dsr == Wiring::kOn || (p.w.dsr == Wiring::kFollow && dtr)) s |= CABLE_LINE_DSR;
    if (p.w.cts == Wiring::kOn || (p.w.cts == Wiring::kFollow && dtr)) s |= CABLE_LINE_CTS;
    return s;
  }

  static FakeModem* Self(void* c) { return static_cast<FakeModem*>(c); }
  static int Open(void* c, const char* path, intptr_t* port) {
    FakeModem* m = Self(c);
    m->calls.push_back(std::string("open ") + path);
    Port p;
    p.path = path;
    auto it = m->wiring.find(path);
    if (it != m->wiring.end()) p.w = it->second;
    if (p.w.openFails) return 0;
    m->ports.push_back(p);
    *port = static_cast<intptr_t>(m->ports.size() - 1);
    return 1;
  }
  static void Close(void* c, intptr_t port) {
    FakeModem* m = Self(c);
    Port& p = m->ports.at(static_cast<size_t>(port));
    EXPECT_TRUE(p.open) << "closed twice: " << p.path;
    p.open = false;
    m->calls.push_back("close " + p.path + " dtr=" + (p.dtr ? "1" : "0") + " rts=" + (p.rts ? "1" : "0"));
  }
  static int Change(void* c, intptr_t port, uint32_t outputs, bool value) {
    FakeModem* m = Self(c);
    Port& p = m->ports.at(static_cast<size_t>(port));
    EXPECT_TRUE(p.open);
    if (p.w.setFails) return 0;
    if (outputs & CABLE_LINE_RTS) p.rts = value;
    if ((outputs & CABLE_LINE_DTR) && p.dtr != value) {
      p.dtr = value;
      p.dtrChanges.push_back({m->now, value});
    }
    return 1;
  }
  static int Set(void* c, intptr_t port, uint32_t outputs) { return Change(c, port, outputs, true); }
  static int Clear(void* c, intptr_t port, uint32_t outputs) { return Change(c, port, outputs, false); }
  static int Status(void* c, intptr_t port, uint32_t* inputs) {
    FakeModem* m = Self(c);
    const Port& p = m->ports.at(static_cast<size_t>(port));
    EXPECT_TRUE(p.open);
    if (p.w.statusFails) return 0;
    *inputs = m->Inputs(p);
    return 1;
  }
  static uint64_t Now(void* c) { return Self(c)->now; }
  static void Sleep(void* c, uint32_t ms) { Self(c)->now += ms; }

  CableModemOps Ops() { return CableModemOps{this, Open, Close, Set, Clear, Status, Now, Sleep}; }

  int Opened() const {
    int n = 0;
    for (const auto& s : calls) n += s.compare(0, 5, "open ") == 0;
    return n;
  }
};

void Collect(const char* path, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(path); }

std::vector<std::string> List(const FakeSys& sys, FakeModem* modem, int* result = nullptr) {
  std::vector<std::string> found;
  CableModemOps ops = modem->Ops();
  int n = ListQuorstelCables(sys.sys().c_str(), sys.dev().c_str(), &ops, Collect, &found);
  if (result) *result = n;
  return found;
}

uint32_t BlocksInUse() {
  HeapPoolInfo info;
  return heapInspectPool(0, &info) ? info.blocksInUse : 0;
}

// ---- Tests ----

TEST(CableNameMatches, IgnoresLetterCaseOnly) {
  struct Case {
    const char* text;
    int matches;
  } cases[] = {{"Quorstel", 1}, {"QUORSTEL", 1}, {"quorstel", 1}, {"qUoRsTeL", 1}, {"Quorstel ", 0},
               {" Quorstel", 0}, {"Quorste", 0},  {"Quorstel2", 0}, {"", 0},          {"Quor-stel", 0}};
  for (const Case& c : cases) EXPECT_EQ(CableNameMatches(c.text), c.matches) << '"' << c.text << '"';
  EXPECT_EQ(CableNameMatches(nullptr), 0);
}

TEST(ListQuorstelCables, KeepsOnlyTtysWhoseUsbProductIsTheCable) {
  struct Case {
    const char* product;  // content of the USB device's product file; null: none
    bool listed;
  } cases[] = {
      {"Quorstel\n", true},   {"QUORSTEL\n", true},         {"quorstel", true},  // sysfs ends it with \n
      {"Quorstel \n", false}, {"Quorstel Cable\n", false}, {"FT232R USB UART\n", false},
      {"\n", false},          {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product ? c.product : "(no product)");
    FakeSys sys;
    sys.Add("ttyUSB0", Attach::kUsbSerial, c.product);
    FakeModem modem;
    int n = -2;
    std::vector<std::string> found = List(sys, &modem, &n);
    if (c.listed) {
      EXPECT_EQ(n, 1);
      EXPECT_EQ(found, std::vector<std::string>{sys.dev() + "/ttyUSB0"});
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_TRUE(found.empty());
      EXPECT_EQ(modem.Opened(), 0) << "a tty that is not the cable must not be touched";
    }
  }
}

TEST(ListQuorstelCables, StopsAtTheUsbDeviceAboveTheTty) {
  // The USB device has no product string, but the hub above it is named like the cable: the hub's
  // name is not the tty's.
  FakeSys sys;
  sys.Add("ttyUSB0", Attach::kUsbSerial, nullptr, true, "Quorstel");
  FakeModem modem;
  int n = -2;
  EXPECT_TRUE(List(sys, &modem, &n).empty());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(modem.Opened(), 0);
}

TEST(ListQuorstelCables, ListsEveryPassingCableInNameOrder) {
  FakeSys sys;
  sys.Add("ttyUSB10", Attach::kUsbSerial, "Quorstel\n");
  sys.Add("ttyS0", Attach::kPlatform, nullptr);
  sys.Add("ttyUSB2", Attach::kUsbSerial, "quorstel\n");
  sys.Add("tty0", Attach::kVirtual, nullptr);
  sys.Add("ttyACM0", Attach::kAcm, "Quorstel\n");
  sys.Add("ttyUSB1", Attach::kUsbSerial, "FT232R USB UART\n");
  FakeModem modem;
  int n = -2;
  std::vector<std::string> found = List(sys, &modem, &n);
  EXPECT_EQ(n, 3);
  std::vector<std::string> want = {sys.dev() + "/ttyACM0", sys.dev() + "/ttyUSB2", sys.dev() + "/ttyUSB10"};
  EXPECT_EQ(found, want);
  // Each was opened once, tested and closed with DTR and RTS low.
  std::vector<std::string> closes;
  for (const auto& s : modem.calls)
    if (s.compare(0, 6, "close ") == 0) closes.push_back(s);
  EXPECT_EQ(modem.Opened(), 3);
  ASSERT_EQ(closes.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(closes[i], "close " + want[i] + " dtr=0 rts=0");
}

TEST(ListQuorstelCables, ProvesEachCableWithItsModemLines) {
  struct Case {
    const char* what;
    Wiring w;
    bool listed;
  } cases[] = {
      {"DSR follows DTR at once", Wiring{}, true},
      {"DSR follows within the limit", Wiring{Wiring::kFollow, Wiring::kOff, 60}, true},
      {"DSR follows too late", Wiring{Wiring::kFollow, Wiring::kOff, 150}, false},
      {"DSR never comes on", Wiring{Wiring::kOff, Wiring::kOff, 0}, false},
      {"DSR stays on", Wiring{Wiring::kOn, Wiring::kOff, 0}, false},
      {"CTS is on", Wiring{Wiring::kFollow, Wiring::kOn, 0}, false},
      {"CTS follows DTR too", Wiring{Wiring::kFollow, Wiring::kFollow, 0}, false},
      {"the tty does not open", Wiring{Wiring::kFollow, Wiring::kOff, 0, true}, false},
      {"the modem status cannot be read", Wiring{Wiring::kFollow, Wiring::kOff, 0, false, true}, false},
      {"the lines cannot be set", Wiring{Wiring::kFollow, Wiring::kOff, 0, false, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSys sys;
    sys.Add("ttyUSB0", Attach::kUsbSerial, "Quorstel\n");
    sys.Add("ttyUSB1", Attach::kUsbSerial, "Quorstel\n");  // a good cable beside it
    FakeModem modem;
    modem.wiring[sys.dev() + "/ttyUSB0"] = c.w;
    int n = -2;
    std::vector<std::string> found = List(sys, &modem, &n);
    std::vector<std::string> want;
    if (c.listed) want.push_back(sys.dev() + "/ttyUSB0");
    want.push_back(sys.dev() + "/ttyUSB1");
    EXPECT_EQ(found, want);
    EXPECT_EQ(n, static_cast<int>(want.size()));
    // Every port that opened was closed.
    int closes = 0;
    for (const auto& s : modem.calls) closes += s.compare(0, 6, "close ") == 0;
    EXPECT_EQ(closes, static_cast<int>(modem.ports.size()));
    for (const auto& p : modem.ports) EXPECT_FALSE(p.open) << p.path;
  }
}

TEST(CableLoopbackTest, TheLimitIsOneHundredMillisecondsOnEachEdge) {
  // On the virtual clock the limit is exact: an input that follows after 100 ms still counts. The
  // line opens with DTR high, so the fall of DSR is the first edge the test waits for.
  struct Case {
    uint32_t delayMs;
    int passed;
  } cases[] = {{0, 1}, {1, 1}, {99, 1}, {100, 1}, {101, 0}, {400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayMs);
    FakeModem modem;
    modem.wiring["/dev/x"] = Wiring{Wiring::kFollow, Wiring::kOff, c.delayMs};
    CableModemOps ops = modem.Ops();
    intptr_t port = -1;
    ASSERT_EQ(ops.open(&modem, "/dev/x", &port), 1);
    uint64_t start = modem.now;
    EXPECT_EQ(CableLoopbackTest(&ops, port), c.passed);
    // No wait runs past its limit.
    EXPECT_LE(modem.now - start, 3u * 100u);
    EXPECT_FALSE(modem.ports[0].dtr) << "DTR is left low";
    EXPECT_FALSE(modem.ports[0].rts) << "RTS is left low";
  }
}

TEST(ListQuorstelCables, AnswersMinusOneWithoutATtyClass) {
  FakeSys sys;
  FakeModem modem;
  CableModemOps ops = modem.Ops();
  std::string missing = sys.root + "/nothing";
  EXPECT_EQ(ListQuorstelCables(missing.c_str(), sys.dev().c_str(), &ops, nullptr, nullptr), -1);
  // An empty tty class is no error, just no cable.
  EXPECT_EQ(ListQuorstelCables(sys.sys().c_str(), sys.dev().c_str(), &ops, nullptr, nullptr), 0);
}

TEST(ListQuorstelCables, ReleasesItsNameListToTheTrackedHeap) {
  FakeSys sys;
  for (int i = 0; i < 40; i++) sys.Add("ttyUSB" + std::to_string(i), Attach::kUsbSerial, "Quorstel\n");
  FakeModem modem;
  List(sys, &modem);  // sets the pool up
  uint32_t before = BlocksInUse();
  int n = -2;
  EXPECT_EQ(List(sys, &modem, &n).size(), 40u);
  EXPECT_EQ(n, 40);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST(ListQuorstelCables, RealModemLinesFailOnWhatIsNoTty) {
  // With the platform's own modem access, a device node that is a plain file opens but answers no
  // modem-line request, and a missing node does not open: neither is listed.
  FakeSys sys;
  sys.Add("ttyUSB0", Attach::kUsbSerial, "Quorstel\n");
  sys.Add("ttyUSB1", Attach::kUsbSerial, "Quorstel\n");
  ASSERT_EQ(unlink((sys.dev() + "/ttyUSB1").c_str()), 0);
  std::vector<std::string> found;
  EXPECT_EQ(ListQuorstelCables(sys.sys().c_str(), sys.dev().c_str(), nullptr, Collect, &found), 0);
  EXPECT_TRUE(found.empty());
}

}  // namespace
