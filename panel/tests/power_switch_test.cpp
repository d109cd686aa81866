// The power switch on the real panel (the English package's "Emulator" dialog run by the real
// framework), its messages answered through the answer seam and read back from its log. The drive's
// port is one end of a null-modem cable of pseudo-terminals (power_null_modem.py); the test plays
// the knitting machine on the other end.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drive/service_loop.h"
#include "framework/dialog/quen.h"
#include "framework/dialog/quen_answers.h"
#include "framework/store/varn.h"
#include "lang/layout/panel_ids.h"
#include "panel/power_switch.h"
#include "power_panel_harness.h"
#include "serial/serial_port.h"

// A stand-in for the disk slot's Load button (the real one is not part of this program): pressing it
// makes it unavailable, as the panel's Load is while a disk is in.
extern "C" __declspec(dllexport) int32_t __stdcall CB_Load(QuenCtl control, int32_t event, int32_t length,
                                                            char* text) {
  if (event == QE_ACTIVATE) {
    quenSetAccess(control, QE_SELF, QUEN_ACCESS_SHOWN);
    return QE_DONE;
  }
  return quenCtlDefProc(control, event, length, text);
}

namespace {

const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";
const UINT kPortOpen = 3007, kWorkerStart = 3008, kDiskInSlot = 3009, kWorkerStop = 3010, kDriveOn = 3016;
const UINT kServing = 3020;
const UINT kChoosePort = 3034, kNotAPort = 3035, kPortNoCable = 3036, kCableLost = 3037;
const UINT kError = 16, kWarning = 48;

int ComFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}
int DriveCom() { return ComFromEnvironment("TAVRIN_TEST_DRIVE_COM"); }
int MachineCom() { return ComFromEnvironment("TAVRIN_TEST_MACHINE_COM"); }
std::string ComName(int n) { return "Com" + std::to_string(n); }

std::string Field(VarnStore store, const char* field) {
  char value[256] = "";
  varnGetString(store, field, value, sizeof value);
  return value;
}

bool Cleared(VarnStore store, const char* field) { return varnFieldKind(store, field) == VARN_KIND_NONE; }

// The fields that switching on writes, with what they hold.
std::string PowerFields(VarnStore store) {
  std::string out;
  for (const char* f : {"ZI100Power", "hCom1", "_Status", "sw-top", "sw-bottom"}) {
    out += std::string(f) + (Cleared(store, f) ? " cleared" : "=" + Field(store, f)) + "; ";
  }
  return out;
}

void SetPorts(VarnStore store, const std::vector<std::string>& names) {
  VarnTable table = varnTableCreate(1, 0);
  varnTableSetRow(table, VARN_ROW_COLUMN_NAME, "Port1", 6);
  for (const std::string& n : names) varnTableSetRow(table, VARN_ROW_APPEND, n.c_str(), static_cast<int>(n.size() + 1));
  varnSetTable(store, "Ports", table);
  varnTableDestroy(table);
}

// The registry value the power switch remembers the port in; "<none>" when there is none.
std::string RememberedPort() {
  char value[64] = "";
  DWORD size = sizeof value;
  DWORD type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "<none>";
  LONG rc = RegQueryValueExA(key, "Port1", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<none>";
  if (type != REG_SZ) return "<not REG_SZ>";
  // Written with its terminator.
  if (size == 0 || value[size - 1] != 0) return "<unterminated>";
  return value;
}

void ForgetRememberedPort() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, "Port1");
  RegCloseKey(key);
}

// ---- what the user was shown ----

struct Message {
  HWND owner;
  UINT style;
  std::string text;
};

std::string Describe(const std::vector<Message>& list) {
  std::string out;
  for (const Message& m : list) {
    char head[64];
    std::snprintf(head, sizeof head, "[owner %p, style %u] ", static_cast<void*>(m.owner), m.style);
    out += head + m.text + "\n";
  }
  return out.empty() ? "(none)\n" : out;
}

std::vector<Message> Shown() {
  std::vector<Message> list;
  for (int i = 0; i < QuenShownCount(); ++i) {
    const QuenShown* s = QuenShownAt(i);
    if (s->kind != QUEN_SHOWN_MESSAGE) continue;
    EXPECT_EQ(PackageText(3001), s->caption) << "every message has caption 3001";
    list.push_back({s->owner, s->style, s->text});
  }
  return list;
}

Message Expected(HWND owner, UINT style, UINT id) { return {owner, style, PackageText(id)}; }
Message Expected(HWND owner, UINT style, UINT id, int number) {
  char text[1024];
  std::snprintf(text, sizeof text, PackageText(id).c_str(), number);
  return {owner, style, text};
}
Message Expected(HWND owner, UINT style, UINT id, const std::string& argument) {
  char text[1024];
  std::snprintf(text, sizeof text, PackageText(id).c_str(), argument.c_str());
  return {owner, style, text};
}

void ExpectShown(const std::vector<Message>& expected) {
  std::vector<Message> shown = Shown();
  bool same = shown.size() == expected.size();
  for (size_t i = 0; same && i < shown.size(); ++i) {
    same = shown[i].owner == expected[i].owner && shown[i].style == expected[i].style &&
           shown[i].text == expected[i].text;
  }
  EXPECT_TRUE(same) << "shown:\n" << Describe(shown) << "expected:\n" << Describe(expected);
}

// ---- the line ----

bool HandleOpen(LineId line) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<intptr_t>(line)), &flags) != 0;
}

// The drive's port over a pseudo-terminal. Wine refuses the modem status of a pseudo-terminal, the
// last step of the port set-up (-109); the port is then set up again with the same steps but that
// one, since the drive needs no modem lines to answer.
int32_t OpenPseudoTerminalPort(int32_t port, uint32_t baud, uint32_t flags, LineId* out) {
  int32_t code = OpenSerialPort(port, baud, flags, out);
  if (code != -109) return code;
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", static_cast<int>(port));
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -102;
  COMMTIMEOUTS timeouts = {MAXDWORD, 0, 1000, 1, 1000};
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  bool ok = SetCommMask(h, 0x5FF) && SetupComm(h, 4096, 4096) && PurgeComm(h, 0x0F) && SetCommTimeouts(h, &timeouts) &&
            GetCommState(h, &dcb);
  if (ok) {
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    ok = SetCommState(h, &dcb) != 0;
  }
  if (!ok) {
    CloseHandle(h);
    return -108;
  }
  *out = static_cast<LineId>(reinterpret_cast<intptr_t>(h));
  return 0;
}

// The knitting machine's end of the cable.
class Machine {
 public:
  Machine() {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", MachineCom());
    port_ = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port_ == INVALID_HANDLE_VALUE) return;
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 1, 1000};
    SetCommTimeouts(port_, &timeouts);
    PurgeComm(port_, 0x0F);
  }
  ~Machine() {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
  }
  bool Ready() const { return port_ != INVALID_HANDLE_VALUE; }
  void Send(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // What arrives within `ms`, once `count` bytes came or the time is up.
  std::string Receive(size_t count, DWORD ms) {
    std::string got;
    DWORD start = GetTickCount();
    while (got.size() < count && GetTickCount() - start < ms) {
      char buffer[64];
      DWORD n = 0;
      if (ReadFile(port_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        got.append(buffer, n);
      } else {
        Sleep(5);
      }
    }
    return got;
  }

 private:
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
  return true;
}

// The tail of the port layer's trace, from the last opening on.
std::string LastTracedOpening() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string trace(path, n);
  trace = trace.substr(0, trace.rfind('\\') + 1) + "DuzEvi.txt";
  std::string text;
  if (FILE* f = std::fopen(trace.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
  }
  size_t last = text.rfind("port:      ");
  return last == std::string::npos ? "" : text.substr(last);
}

// ---- the fixture ----

class PowerSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    store = varnOpen("appmain:Perm");
    varnSetString(store, "Port1", "Com3");
    SetPorts(store, {"Com3"});
    ForgetRememberedPort();
    QuenAnswersBegin();
  }
  void TearDown() override {
    EXPECT_EQ(0, powerOn.load()) << "a test left the drive on";
    powerOpenPort = OpenSerialPort;
    powerCreateThread = CreateThread;
    powerWorkerProcedure = DriveWorker;
    QuenAnswersEnd();
    varnClose(store);
  }
  // Switches the drive on through the pseudo-terminal's port.
  void UseDrivePort() {
    ASSERT_NE(0, DriveCom()) << "run through power_null_modem.py";
    powerOpenPort = OpenPseudoTerminalPort;
    varnSetString(store, "Port1", ComName(DriveCom()).c_str());
    SetPorts(store, {ComName(DriveCom())});
  }
  VarnStore store = 0;
};

TEST(PortNumber, IsTheNumberBehindTheFirstThreeCharacters) {
  struct Case {
    const char* name;
    int32_t number;
  } cases[] = {
      {"Com3", 3},          {"Com12", 12},       {"COM7", 7},           {"xyz41", 41},
      {"Com 5", 5},         {"Com\t+6", 6},      {"Com-4", -4},         {"Com12x3", 12},
      {"Com", 0},           {"Co", 0},           {"", 0},               {"Comx", 0},
      {"Com+", 0},          {"Com007", 7},       {"Com2147483647", 2147483647},
      {"Com99999999999", 2147483647},            {"Com-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.number, PortNumberOf(c.name)) << '"' << c.name << '"';
  EXPECT_EQ(0, PortNumberOf(nullptr));
}

// Switching on with a port that cannot be opened: message 3007 with the port layer's code, owned by
// the panel, and nothing else changes.
TEST_F(PowerSwitch, APortThatCannotBeOpenedShows3007WithThePortLayersCode) {
  struct Case {
    std::string port;
    int number;  // what reaches the port layer
    int32_t code;
  };
  std::vector<Case> cases = {{"Com78", 78, -102}, {"Com", 0, -102}, {"Com 79", 79, -102}, {"Comx", 0, -102}};
  // Wine cannot tell the modem lines of a pseudo-terminal: the set-up fails at its last step.
  if (DriveCom() != 0) cases.push_back({ComName(DriveCom()), DriveCom(), -109});
  for (const Case& c : cases) {
    SCOPED_TRACE("Port1 \"" + c.port + "\"");
    QuenAnswersBegin();
    varnSetString(store, "Port1", c.port.c_str());
    HWND shownOn = nullptr;
    RunPanel(store, [&](HWND panel) {
      shownOn = panel;
      std::string switchOff = PixelsOf(GetDlgItem(panel, IDC_SW_TOP));
      std::string before = PowerFields(store);
      Press(panel, IDC_SW_TOP);
      EXPECT_EQ(before, PowerFields(store));
      EXPECT_TRUE(Cleared(store, "ZI100Power"));
      EXPECT_TRUE(Cleared(store, "hCom1"));
      EXPECT_EQ(nullptr, workerThread);
      EXPECT_EQ(0, powerOn.load());
      EXPECT_EQ(switchOff, PixelsOf(GetDlgItem(panel, IDC_SW_TOP))) << "the switch still shows off";
    });
    ExpectShown({Expected(shownOn, kError, kPortOpen, c.code)});
    // Asked of the port layer at 9600 baud with its trace on.
    std::string header = "port:      " + std::to_string(c.number) + "\nbaudrate:  9600\nflags:     1\n";
    EXPECT_EQ(header, LastTracedOpening().substr(0, header.size()));
  }
}

// No port chosen (several cables, none remembered): On says where to choose one, and opens nothing.
TEST_F(PowerSwitch, OnWithNoPortChosenSaysToChooseTheCablesPort) {
  for (const char* port : {"", "   ", "\t"}) {
    SCOPED_TRACE(std::string("Port1 \"") + port + "\"");
    QuenAnswersBegin();
    varnSetString(store, "Port1", port);
    SetPorts(store, {"Com3", "Com4"});
    std::string traceBefore = LastTracedOpening();
    HWND shownOn = nullptr;
    RunPanel(store, [&](HWND panel) {
      shownOn = panel;
      std::string before = PowerFields(store);
      Press(panel, IDC_SW_TOP);
      EXPECT_EQ(before, PowerFields(store));
      EXPECT_EQ(nullptr, workerThread);
      EXPECT_EQ(0, powerOn.load());
    });
    ExpectShown({Expected(shownOn, kWarning, kChoosePort)});
    EXPECT_EQ(traceBefore, LastTracedOpening()) << "no port was opened";
  }
}

TEST_F(PowerSwitch, OnWhileOnDoesNothingAndShowsNothing) {
  varnSetNumeric(store, "ZI100Power", 1);
  varnSetString(store, "Port1", "Com78");
  std::string traceBefore = LastTracedOpening();
  std::string before;
  RunPanel(store, [&](HWND panel) {
    before = PowerFields(store);
    Press(panel, IDC_SW_TOP);
    EXPECT_EQ(before, PowerFields(store));
  });
  ExpectShown({});
  EXPECT_TRUE(Cleared(store, "hCom1"));
  EXPECT_EQ(nullptr, workerThread);
  EXPECT_EQ(traceBefore, LastTracedOpening()) << "no port was opened";
  varnSetItem(store, "ZI100Power", nullptr, 0);
}

// Off while off: there is no worker to wait for (3010), and everything takes its Off value; no port
// is open, so nothing is remembered.
TEST_F(PowerSwitch, OffWhileOffShows3010AndSetsEverythingOff) {
  HWND shownOn = nullptr;
  RunPanel(store, [&](HWND panel) {
    shownOn = panel;
    Press(panel, IDC_LOAD);
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(panel, IDC_LOAD)));
    varnSetString(store, "sw-top", "sw-top_on.bmp");
    varnSetString(store, "sw-bottom", "sw-bot_on.bmp");
    varnSetString(store, "_Status", "W5");
    Pump();
    Press(panel, IDC_SW_BOTTOM);
    EXPECT_EQ("sw-top_off.bmp", Field(store, "sw-top"));
    EXPECT_EQ("sw-bot_off.bmp", Field(store, "sw-bottom"));
    EXPECT_EQ("open.bmp", Field(store, "Disk"));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, IDC_LOAD))) << "Load is available again";
    EXPECT_TRUE(Cleared(store, "ZI100Power"));
    EXPECT_TRUE(Cleared(store, "_Status"));
    EXPECT_EQ("", ControlText(panel, IDC_STATUS));
  });
  ExpectShown({Expected(shownOn, kWarning, kWorkerStop)});
  EXPECT_EQ("<none>", RememberedPort());
}

// Every way out of the panel passes the close guard: while the drive is on, message 3016 without an
// owner and the panel stays; while it is off, the panel closes (the end of the session is not
// refused).
TEST_F(PowerSwitch, EveryWayOutPassesTheCloseGuard) {
  struct Way {
    const char* name;
    std::function<LRESULT(HWND)> take;
    bool ends;  // ends the panel when the drive is off
  } ways[] = {
      {"close box", [](HWND p) { return SendMessageA(p, WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
      {"WM_CLOSE", [](HWND p) { return SendMessageA(p, WM_CLOSE, 0, 0); }, true},
      // Esc reaches the panel's own loop after the step, which turns it into IDCANCEL.
      {"Esc", [](HWND p) { return PostMessageA(GetDlgItem(p, IDC_LOAD), WM_KEYDOWN, VK_ESCAPE, 0x00010001); }, true},
      {"IDCANCEL",
       [](HWND p) { return SendMessageA(p, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }, true},
      // The menu's Exit, as the system sends a menu command.
      {"menu Exit",
       [](HWND p) {
         EXPECT_NE(static_cast<UINT>(-1), GetMenuState(GetMenu(p), IDCANCEL, MF_BYCOMMAND)) << "the menu has Exit";
         return SendMessageA(p, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
       },
       true},
      {"end of session", [](HWND p) { return SendMessageA(p, WM_QUERYENDSESSION, 0, 0); }, false},
  };
  for (int on = 1; on >= 0; --on) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (on ? ", drive on" : ", drive off"));
      QuenAnswersBegin();
      if (on)
        varnSetNumeric(store, "ZI100Power", 1);
      else
        varnSetItem(store, "ZI100Power", nullptr, 0);
      LRESULT answer = -1;
      int result = RunPanel(store, [&](HWND panel) { answer = way.take(panel); });
      if (on) {
        EXPECT_EQ(1, result) << "the panel stayed";
        ExpectShown({Expected(nullptr, kWarning, kDriveOn)});
      } else {
        EXPECT_EQ(way.ends ? IDCANCEL : 1, result);
        ExpectShown({});
      }
      if (!way.ends) {
        EXPECT_EQ(on ? FALSE : TRUE, answer) << "the answer to the end of the session";
      }
    }
  }
  varnSetItem(store, "ZI100Power", nullptr, 0);
}

// A label's "Color" becomes its text colour on the real panel, over what the framework chose: the
// FB-100 label is drawn blue, "brother" keeps the colour the framework gave it; both keep the
// framework's face brush and transparent background.
TEST_F(PowerSwitch, LabelsAreDrawnInTheirColour) {
  const COLORREF kBlue = RGB(0, 0, 255);
  RunPanel(store, [&](HWND panel) {
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(PanelWndProc), GetWindowLongPtrA(panel, GWLP_WNDPROC));
    HWND zi100 = GetDlgItem(panel, IDC_ZI100);
    HWND brother = GetDlgItem(panel, IDC_BROTHER);
    InvalidateRect(zi100, nullptr, TRUE);
    InvalidateRect(brother, nullptr, TRUE);
    std::string blue(reinterpret_cast<const char*>(&kBlue), sizeof kBlue);
    auto count = [&](const std::string& pixels) {
      size_t n = 0;
      for (size_t i = 0; i + sizeof(COLORREF) <= pixels.size(); i += sizeof(COLORREF))
        n += pixels.compare(i, sizeof(COLORREF), blue) == 0;
      return n;
    };
    EXPECT_GT(count(PixelsOf(zi100)), 20u) << "blue text pixels of FB-100";
    EXPECT_EQ(0u, count(PixelsOf(brother))) << "brother has no colour of its own";

    const COLORREF kBefore = RGB(1, 2, 3);
    LRESULT brushes[2];
    HWND labels[2] = {zi100, brother};
    COLORREF expected[2] = {kBlue, kBefore};
    for (int i = 0; i < 2; ++i) {
      HDC dc = GetDC(labels[i]);
      SetTextColor(dc, kBefore);
      SetBkMode(dc, OPAQUE);
      brushes[i] = SendMessageA(panel, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(labels[i]));
      EXPECT_EQ(expected[i], GetTextColor(dc)) << i;
      EXPECT_EQ(TRANSPARENT, GetBkMode(dc)) << i;
      ReleaseDC(labels[i], dc);
    }
    EXPECT_NE(0, brushes[0]) << "the framework's face brush";
    EXPECT_EQ(brushes[0], brushes[1]);
  });
}

// The port selector reads a typed name without regard to letter case and blanks, and takes it as
// the list writes it when the list holds that port; anything else is refused with a message that
// says why, and the field shows the port it had.
TEST_F(PowerSwitch, ATypedPortIsReadWithoutRegardToCaseAndBlanks) {
  struct Case {
    std::vector<std::string> ports;
    const char* typed;
    const char* taken;    // what Port1 and the field hold afterwards; null: refused, "Com3" stays
    UINT message;         // 0: none
    const char* argument; // the message's text
  } cases[] = {
      {{"Com3", "Com12"}, "Com12", "Com12", 0, nullptr},
      {{"Com3", "Com12"}, "COM12", "Com12", 0, nullptr},
      {{"Com3", "Com12"}, "com12", "Com12", 0, nullptr},
      {{"Com3", "Com12"}, "Com12 ", "Com12", 0, nullptr},
      {{"Com3", "Com12"}, "  cOm 12\t", "Com12", 0, nullptr},
      {{"Com3", "Com12"}, "Com012", "Com12", 0, nullptr},
      {{"Com3", "Com12"}, "Com4", nullptr, kPortNoCable, "Com4"},
      {{"Com3", "Com12"}, "COM1", nullptr, kPortNoCable, "Com1"},
      {{"Com3", "Com12"}, "Com12x", nullptr, kNotAPort, "Com12x"},
      {{"Com3", "Com12"}, "12", nullptr, kNotAPort, "12"},
      {{"Com3", "Com12"}, "Com", nullptr, kNotAPort, "Com"},
      {{"Com3", "Com12"}, "Com0", nullptr, kNotAPort, "Com0"},
      {{"Com3", "Com12"}, "Com-3", nullptr, kNotAPort, "Com-3"},
      {{"Com3", "Com12"}, "LPT1", nullptr, kNotAPort, "LPT1"},
      {{"Com3", "Com12"}, "Com%s%n", nullptr, kNotAPort, "Com%s%n"},
      {{"Com3", "Com12"}, "Com1234567890", nullptr, kNotAPort, "Com1234567890"},
      {{"Com3", "Com12"}, "a port name much longer than anything that could be a port",
       nullptr, kNotAPort, "a port name much longer than anything th..."},
      {{"Com3", "Com12"}, "", nullptr, 0, nullptr},
      {{"Com3", "Com12"}, "   ", nullptr, 0, nullptr},
      {{"Com1234"}, "com 1234", "Com1234", 0, nullptr},
      {{}, "com 3", nullptr, kPortNoCable, "Com3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    QuenAnswersBegin();
    varnSetString(store, "Port1", "Com3");
    SetPorts(store, c.ports);
    HWND shownOn = nullptr;
    RunPanel(store, [&](HWND panel) {
      shownOn = panel;
      HWND edit = GetDlgItem(panel, IDC_PORT);
      ASSERT_EQ("Com3", ControlText(panel, IDC_PORT));
      SetWindowTextA(edit, c.typed);
      // The field loses the focus: the framework validates what was typed.
      SendMessageA(panel, WM_COMMAND, MAKEWPARAM(IDC_PORT, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
      Pump();
      const char* now = c.taken ? c.taken : "Com3";
      EXPECT_EQ(now, Field(store, "Port1"));
      EXPECT_EQ(now, ControlText(panel, IDC_PORT)) << "never an emptied field";
    });
    if (c.message)
      ExpectShown({Expected(shownOn, kWarning, c.message, std::string(c.argument))});
    else
      ExpectShown({});
  }
}

// While the drive is on the port cannot change: the port field and the list are unavailable; they
// are available again once the drive is off.
TEST_F(PowerSwitch, ThePortCannotChangeWhileTheDriveIsOn) {
  UseDrivePort();
  RunPanel(store, [&](HWND panel) {
    HWND field = GetDlgItem(panel, IDC_PORT), list = GetDlgItem(panel, IDC_PORTS);
    EXPECT_TRUE(IsWindowEnabled(field));
    EXPECT_TRUE(IsWindowEnabled(list));
    Press(panel, IDC_SW_TOP);
    ASSERT_EQ(1, varnGetNumeric(store, "ZI100Power"));
    Pump();
    EXPECT_FALSE(IsWindowEnabled(field)) << "the port field while on";
    EXPECT_FALSE(IsWindowEnabled(list)) << "the port list while on";
    Press(panel, IDC_SW_BOTTOM);
    ASSERT_TRUE(Cleared(store, "ZI100Power"));
    Pump();
    EXPECT_TRUE(IsWindowEnabled(field)) << "the port field after Off";
    EXPECT_TRUE(IsWindowEnabled(list)) << "the port list after Off";
  });
  ExpectShown({});
}

// On and Off with a real line: the worker serves the machine while the drive is on; switching off
// stops it, remembers the port and closes it.
TEST_F(PowerSwitch, OnAndOffWithARealLine) {
  UseDrivePort();
  Machine machine;
  ASSERT_TRUE(machine.Ready());
  HWND shownOn = nullptr;
  LineId line = 0;
  int result = RunPanel(store, [&](HWND panel) {
    shownOn = panel;
    HWND top = GetDlgItem(panel, IDC_SW_TOP), bottom = GetDlgItem(panel, IDC_SW_BOTTOM);
    const std::string topOff = PixelsOf(top), bottomOff = PixelsOf(bottom);

    Press(panel, IDC_SW_TOP);
    ExpectShown({});
    line = varnGetNumeric(store, "hCom1");
    EXPECT_NE(0, line);
    EXPECT_TRUE(HandleOpen(line));
    EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power"));
    EXPECT_EQ(1, powerOn.load());
    EXPECT_NE(nullptr, workerThread);
    EXPECT_NE(0u, workerThreadId);
    EXPECT_EQ("sw-top_on.bmp", Field(store, "sw-top"));
    EXPECT_EQ("sw-bot_on.bmp", Field(store, "sw-bottom"));
    EXPECT_EQ(PackageText(kServing), Field(store, "_Status"));
    EXPECT_EQ(PackageText(kServing), ControlText(panel, IDC_STATUS));
    const std::string topOn = PixelsOf(top), bottomOn = PixelsOf(bottom);
    EXPECT_NE(topOff, topOn) << "the switch's top shows on";
    EXPECT_NE(bottomOff, bottomOn) << "the switch's bottom shows on";

    // The machine asks for the drive's status; the worker answers "no disk".
    machine.Send("D\r");
    EXPECT_EQ("00800000", machine.Receive(8, 20000));
    // The status line says it in the package's words, with the command after them.
    char asking[256];
    std::snprintf(asking, sizeof asking, PackageText(3049).c_str(), "D");
    EXPECT_TRUE(WaitUntil([&] { return Field(store, "_Status") == asking; }, 20000)) << Field(store, "_Status");

    // The panel does not close while the drive is on.
    SendMessageA(panel, WM_CLOSE, 0, 0);
    ExpectShown({Expected(nullptr, kWarning, kDriveOn)});

    // Not switched off while a disk is in the slot, an image the drive holds, whatever the slot's
    // picture shows; the drive goes on serving.
    static DiskImage held;
    for (const char* disk : {"closed.bmp", "open.bmp"}) {
      SCOPED_TRACE(disk);
      QuenAnswersBegin();
      panelDrive.image = &held;
      varnSetString(store, "Disk", disk);
      Pump();
      Press(panel, IDC_SW_BOTTOM);
      ExpectShown({Expected(panel, kWarning, kDiskInSlot)});
      EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power"));
      EXPECT_EQ(1, powerOn.load());
      EXPECT_EQ(line, varnGetNumeric(store, "hCom1"));
      EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(workerThread, 0)) << "the worker runs";
      machine.Send("D\r");
      EXPECT_EQ("00800000", machine.Receive(8, 20000));
    }

    // No image held: switched off, even where the picture still says a disk is in (a picture that
    // did not load, a name a store kept).
    QuenAnswersBegin();
    panelDrive.image = nullptr;
    varnSetString(store, "Disk", "closed.bmp");
    Pump();
    Press(panel, IDC_SW_BOTTOM);
    ExpectShown({});
    EXPECT_EQ(0, powerOn.load());
    EXPECT_EQ(nullptr, workerThread);
    EXPECT_TRUE(Cleared(store, "ZI100Power"));
    EXPECT_TRUE(Cleared(store, "hCom1"));
    EXPECT_TRUE(Cleared(store, "_Status"));
    EXPECT_FALSE(HandleOpen(line)) << "the port is closed";
    EXPECT_EQ("sw-top_off.bmp", Field(store, "sw-top"));
    EXPECT_EQ("sw-bot_off.bmp", Field(store, "sw-bottom"));
    EXPECT_EQ("open.bmp", Field(store, "Disk"));
    EXPECT_EQ(ComName(DriveCom()), RememberedPort());
    EXPECT_EQ("", ControlText(panel, IDC_STATUS));
    EXPECT_EQ(topOff, PixelsOf(top)) << "the switch's top shows off again";
    EXPECT_EQ(bottomOff, PixelsOf(bottom));
    machine.Send("D\r");
    EXPECT_EQ("", machine.Receive(8, 1500)) << "nobody serves the machine any more";

    // The port is free again: switching on works a second time.
    Press(panel, IDC_SW_TOP);
    EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power"));
    Press(panel, IDC_SW_BOTTOM);
    EXPECT_TRUE(Cleared(store, "ZI100Power"));
  });
  EXPECT_EQ(1, result) << "the panel stayed open while the drive was on";
  ExpectShown({});
}

HANDLE WINAPI NoThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// A COM port of Windows opens once at a time: a second opening while it is open is refused (the
// pseudo-terminal's port under Wine would not refuse it).
LineId exclusiveOpened = 0;
int32_t ExclusivePort(int32_t number, uint32_t baud, uint32_t flags, LineId* handle) {
  if (exclusiveOpened != 0 && HandleOpen(exclusiveOpened)) return -102;
  int32_t result = OpenPseudoTerminalPort(number, baud, flags, handle);
  if (result == 0) exclusiveOpened = *handle;
  return result;
}

// A worker thread that cannot be created: message 3008 with the system's code; the switch stays
// off with the port open until On again (which closes it before it opens the port anew) or Off,
// which shows 3010, remembers the port and closes it.
TEST_F(PowerSwitch, AFailedThreadCreationLeavesThePortOpenUntilOff) {
  UseDrivePort();
  exclusiveOpened = 0;
  powerOpenPort = ExclusivePort;
  powerCreateThread = NoThread;
  HWND shownOn = nullptr;
  RunPanel(store, [&](HWND panel) {
    shownOn = panel;
    const std::string off = PowerFields(store);
    Press(panel, IDC_SW_TOP);
    ExpectShown({Expected(panel, kError, kWorkerStart, ERROR_NOT_ENOUGH_MEMORY)});
    LineId line = varnGetNumeric(store, "hCom1");
    EXPECT_TRUE(line != 0 && HandleOpen(line)) << "the port stays open";
    EXPECT_EQ(off.substr(off.find("_Status")), PowerFields(store).substr(PowerFields(store).find("_Status")))
        << "status and pictures stay off";
    EXPECT_TRUE(Cleared(store, "ZI100Power"));
    EXPECT_EQ(nullptr, workerThread);
    EXPECT_EQ(0, powerOn.load());
    EXPECT_EQ("<none>", RememberedPort());

    // On again: the port left open is closed first, so the same port opens again (it would be
    // refused as busy) and no handle is lost.
    QuenAnswersBegin();
    Press(panel, IDC_SW_TOP);
    // Not 3007: the port, which refuses a second opening while it is open, opened again.
    ExpectShown({Expected(panel, kError, kWorkerStart, ERROR_NOT_ENOUGH_MEMORY)});
    line = varnGetNumeric(store, "hCom1");
    EXPECT_TRUE(line != 0 && HandleOpen(line)) << "the port opened afresh stays open";

    QuenAnswersBegin();
    Press(panel, IDC_SW_BOTTOM);
    ExpectShown({Expected(panel, kWarning, kWorkerStop)});
    EXPECT_FALSE(HandleOpen(line)) << "Off closed the port";
    EXPECT_TRUE(Cleared(store, "hCom1"));
    EXPECT_EQ(ComName(DriveCom()), RememberedPort());
  });
}

// A worker that does not end when it is told to: it holds the line until the test lets it go, then
// writes one byte on it (the machine receives it only while the port is open), and ends once the
// test says the machine has had it. Until then the byte may still be on its way through the cable,
// and a port opened anew on this end empties what its line still holds.
HANDLE letGo = nullptr;
HANDLE byteTaken = nullptr;
std::atomic<int> heldWorkers{0};
uint32_t HeldWorker(VarnStore store) {
  LineId line = static_cast<LineId>(varnGetNumeric(store, "hCom1"));
  ++heldWorkers;
  WaitForSingleObject(letGo, 60000);
  uint32_t written = 0;
  LineWrite(line, "!", 1, &written);
  WaitForSingleObject(byteTaken, 60000);
  return 1;
}

// True once the panel's thread shows the wait cursor: the power switch shows it exactly while it
// waits for a worker to end. The cursor belongs to the thread's input, which this thread shares for
// as long as it looks.
bool PanelShowsTheWaitCursor(DWORD panelThread, DWORD ms) {
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  const DWORD self = GetCurrentThreadId();
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's own queue, to attach
  if (!AttachThreadInput(self, panelThread, TRUE)) return false;
  bool shown = WaitUntil([&] { return GetCursor() == wait; }, ms);
  AttachThreadInput(self, panelThread, FALSE);
  return shown;
}

class OneWorker : public PowerSwitch {
 protected:
  void SetUp() override {
    PowerSwitch::SetUp();
    letGo = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    byteTaken = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    heldWorkers = 0;
    UseDrivePort();
    powerWorkerProcedure = HeldWorker;
  }
  void TearDown() override {
    SetEvent(letGo);
    SetEvent(byteTaken);
    PowerSwitch::TearDown();
    CloseHandle(letGo);
    CloseHandle(byteTaken);
  }
  // On, then Off while the worker does not end: Off gives up after its wait (3010) and ends off,
  // but leaves the port to the worker.
  LineId OnThenOffWithoutTheWorker(HWND panel) {
    Press(panel, IDC_SW_TOP);
    EXPECT_TRUE(WaitUntil([] { return heldWorkers == 1; }, 20000));
    LineId line = varnGetNumeric(store, "hCom1");
    Press(panel, IDC_SW_BOTTOM);
    ExpectShown({Expected(panel, kWarning, kWorkerStop)});
    EXPECT_TRUE(Cleared(store, "ZI100Power"));
    EXPECT_TRUE(Cleared(store, "hCom1"));
    EXPECT_EQ(nullptr, workerThread);
    EXPECT_EQ(ComName(DriveCom()), RememberedPort());
    EXPECT_TRUE(HandleOpen(line)) << "the port stays open while the old worker may use it";
    return line;
  }
};

TEST_F(OneWorker, TheOldWorkerClosesItsPortAndNoSecondWorkerStartsBesideIt) {
  Machine machine;
  ASSERT_TRUE(machine.Ready());
  RunPanel(store, [&](HWND panel) {
    LineId line = OnThenOffWithoutTheWorker(panel);

    // Switching on again while the old worker runs: it waits for it, then refuses.
    QuenAnswersBegin();
    Press(panel, IDC_SW_TOP);
    ExpectShown({Expected(panel, kError, kWorkerStart, ERROR_BUSY)});
    EXPECT_EQ(1, heldWorkers.load()) << "no second worker";
    EXPECT_TRUE(Cleared(store, "ZI100Power"));
    EXPECT_TRUE(Cleared(store, "hCom1"));
    EXPECT_EQ(0, powerOn.load());
    EXPECT_TRUE(HandleOpen(line));

    // The old worker finally ends: it still had its line, and its thread closes it.
    SetEvent(letGo);
    EXPECT_EQ("!", machine.Receive(1, 20000)) << "the old worker's line was still open";
    SetEvent(byteTaken);
    EXPECT_TRUE(WaitUntil([&] { return !HandleOpen(line); }, 20000)) << "the old worker's port is closed";

    // Now the drive switches on at once, with a worker that serves.
    QuenAnswersBegin();
    powerWorkerProcedure = DriveWorker;
    Press(panel, IDC_SW_TOP);
    ExpectShown({});
    EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power"));
    machine.Send("D\r");
    EXPECT_EQ("00800000", machine.Receive(8, 20000));
    Press(panel, IDC_SW_BOTTOM);
    ExpectShown({});
  });
}

TEST_F(OneWorker, SwitchingOnWaitsForTheOldWorkerToEnd) {
  Machine machine;
  ASSERT_TRUE(machine.Ready());
  RunPanel(store, [&](HWND panel) {
    LineId line = OnThenOffWithoutTheWorker(panel);
    QuenAnswersBegin();
    powerWorkerProcedure = DriveWorker;
    // The old worker is let go once switching on waits for it, and ends once the machine has had
    // its byte: switching on opens the port again only after that.
    const DWORD panelThread = GetCurrentThreadId();
    bool waited = false;
    std::string heard;
    std::thread later([&] {
      waited = PanelShowsTheWaitCursor(panelThread, 20000);
      SetEvent(letGo);
      heard = machine.Receive(1, 20000);
      SetEvent(byteTaken);
    });
    Press(panel, IDC_SW_TOP);
    later.join();
    EXPECT_TRUE(waited) << "switching on showed the wait cursor while the old worker ran";
    ExpectShown({});
    EXPECT_EQ("!", heard) << "the old worker's line was still open";
    EXPECT_EQ(1, heldWorkers.load());
    EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power"));
    EXPECT_NE(0, varnGetNumeric(store, "hCom1"));
    machine.Send("D\r");
    EXPECT_EQ("00800000", machine.Receive(8, 20000)) << "the new worker serves";
    Press(panel, IDC_SW_BOTTOM);
    ExpectShown({});
    EXPECT_FALSE(HandleOpen(line));
  });
}

// ---- the pulled cable ----

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Pump();
    Sleep(10);
  }
  return true;
}

// A worker that loses its line: it serves nothing and, once the test pulls the cable (or the drive
// is switched off), returns what DriveWorker returns when the line failed while powerOn was 1.
HANDLE pullCable = nullptr;
uint32_t LineLostWorker(VarnStore) {
  while (WaitForSingleObject(pullCable, 10) == WAIT_TIMEOUT && powerOn.load() != 0) {
  }
  return DRIVE_WORKER_LINE_LOST;
}

class PulledCable : public PowerSwitch {
 protected:
  void SetUp() override {
    PowerSwitch::SetUp();
    pullCable = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    UseDrivePort();
    powerWorkerProcedure = LineLostWorker;
  }
  void TearDown() override {
    panelDrive.image = nullptr;
    SetEvent(pullCable);
    PowerSwitch::TearDown();
    CloseHandle(pullCable);
  }
};

// The cable pulled while the drive is on, with or without a disk in the slot: the drive switches
// off by itself as Off does, but the disk stays in the slot; the status line says what happened;
// the port field and the list are available again, and On serves again on the same port.
TEST_F(PulledCable, SwitchesTheDriveOffAndKeepsTheDisk) {
  Machine machine;
  ASSERT_TRUE(machine.Ready());
  static DiskImage held;
  for (bool disk : {true, false}) {
    SCOPED_TRACE(disk ? "a disk in the slot" : "no disk");
    QuenAnswersBegin();
    ForgetRememberedPort();
    powerWorkerProcedure = LineLostWorker;
    varnSetString(store, "Disk", disk ? "closed.bmp" : "open.bmp");
    RunPanel(store, [&](HWND panel) {
      if (disk) {
        panelDrive.image = &held;
        Press(panel, IDC_LOAD);  // the stand-in makes Load unavailable, as a loaded disk does
      }
      const bool loadBefore = IsWindowEnabled(GetDlgItem(panel, IDC_LOAD)) != 0;
      Press(panel, IDC_SW_TOP);
      ASSERT_EQ(1, varnGetNumeric(store, "ZI100Power"));
      const LineId line = varnGetNumeric(store, "hCom1");
      EXPECT_TRUE(HandleOpen(line));

      SetEvent(pullCable);
      EXPECT_TRUE(PumpUntil([&] { return Cleared(store, "ZI100Power"); }, 20000)) << "switched off by itself";
      EXPECT_EQ(0, powerOn.load());
      EXPECT_EQ(nullptr, workerThread);
      EXPECT_TRUE(Cleared(store, "hCom1"));
      EXPECT_FALSE(HandleOpen(line)) << "the port is closed";
      EXPECT_EQ(ComName(DriveCom()), RememberedPort()) << "the port is remembered, as Off does";
      EXPECT_EQ("sw-top_off.bmp", Field(store, "sw-top"));
      EXPECT_EQ("sw-bot_off.bmp", Field(store, "sw-bottom"));
      EXPECT_EQ(PackageText(kCableLost), Field(store, "_Status"));
      EXPECT_EQ(PackageText(kCableLost), ControlText(panel, IDC_STATUS));
      // The slot as it was.
      EXPECT_EQ(disk ? &held : nullptr, panelDrive.image.load());
      EXPECT_EQ(disk ? "closed.bmp" : "open.bmp", Field(store, "Disk"));
      EXPECT_EQ(loadBefore, IsWindowEnabled(GetDlgItem(panel, IDC_LOAD)) != 0);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, IDC_PORT)));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, IDC_PORTS)));
      // The text fits the status line, in every package.
      HWND status = GetDlgItem(panel, IDC_STATUS);
      RECT client;
      GetClientRect(status, &client);
      for (const char* package : {"TavrinEn.dll", "TavrinNl.dll", "TavrinFr.dll", "TavrinGe.dll"}) {
        HMODULE texts = LoadLibraryExA(package, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, texts) << package << " beside the test program";
        char text[256] = "";
        ASSERT_GT(LoadStringA(texts, kCableLost, text, sizeof text), 0) << package;
        FreeLibrary(texts);
        RECT need = {0, 0, 0, 0};
        HDC dc = GetDC(status);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(status, WM_GETFONT, 0, 0)));
        DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        ReleaseDC(status, dc);
        EXPECT_LE(need.right, client.right) << package << ": \"" << text << "\" is too wide for the status line";
      }

      // On again, with a worker that serves: the same port opens and the machine is answered.
      QuenAnswersBegin();
      powerWorkerProcedure = DriveWorker;
      Press(panel, IDC_SW_TOP);
      ExpectShown({});
      EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power"));
      EXPECT_EQ(PackageText(kServing), Field(store, "_Status"));
      machine.Send("D\r");
      EXPECT_EQ("00800000", machine.Receive(8, 20000));
      panelDrive.image = nullptr;
      Press(panel, IDC_SW_BOTTOM);
      EXPECT_TRUE(Cleared(store, "ZI100Power"));
    });
    ExpectShown({});
  }
}

// A worker that reports its line lost only as it is switched off: the report, still waiting in the
// panel's queue when the drive is switched off (and even on again, with a new worker), is old news
// and changes nothing.
TEST_F(PulledCable, ALateReportChangesNothing) {
  RunPanel(store, [&](HWND panel) {
    auto click = [&](int id) {
      SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
    };
    for (bool onAgain : {false, true}) {
      SCOPED_TRACE(onAgain ? "Off, then On at once" : "Off");
      Press(panel, IDC_SW_TOP);
      ASSERT_EQ(1, varnGetNumeric(store, "ZI100Power"));
      // Off: the worker ends with its report while the panel waits for it; nothing is handled between.
      click(IDC_SW_BOTTOM);
      ASSERT_TRUE(Cleared(store, "ZI100Power"));
      if (onAgain) {
        powerWorkerProcedure = DriveWorker;
        click(IDC_SW_TOP);
        ASSERT_EQ(1, varnGetNumeric(store, "ZI100Power"));
      }
      PumpUntil([] { return false; }, 500);
      if (onAgain) {
        EXPECT_EQ(1, varnGetNumeric(store, "ZI100Power")) << "the new worker is not switched off";
        EXPECT_EQ(1, powerOn.load());
        EXPECT_EQ(PackageText(kServing), Field(store, "_Status"));
        Press(panel, IDC_SW_BOTTOM);
      } else {
        EXPECT_TRUE(Cleared(store, "_Status")) << Field(store, "_Status");
      }
    }
  });
  ExpectShown({});
}

// ---- cables plugged in and out while the panel runs ----

std::string ScenarioPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.rfind('\\') + 1) + "cables-scenario.txt";
}

// The cables the D2XX stand-in beside this program reports from now on.
void PlugCables(const std::vector<int>& ports) {
  std::string text;
  for (int p : ports) text += "device\ndescription=Quorstel\nport=" + std::to_string(p) + "\n";
  FILE* f = std::fopen(ScenarioPath().c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  SetEnvironmentVariableA("FTD2XX_SCENARIO", ScenarioPath().c_str());
}

std::vector<std::string> ListRows(HWND panel) {
  Pump();
  HWND list = GetDlgItem(panel, IDC_PORTS);
  std::vector<std::string> rows;
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char row[64] = "";
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row));
    rows.push_back(row);
  }
  return rows;
}

std::string Selected(HWND panel) {
  HWND list = GetDlgItem(panel, IDC_PORTS);
  int i = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  if (i < 0) return "<none>";
  char row[64] = "";
  SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row));
  return row;
}

TEST_F(PowerSwitch, ACablePluggedInOrOutUpdatesTheListWhileTheDriveIsOff) {
  const int kDbtDevNodesChanged = 0x0007, kDbtDeviceArrival = 0x8000, kDbtRemoveComplete = 0x8004;
  const int kDbtQueryChangeConfig = 0x0017;  // not about a device that came or went
  UseDrivePort();
  const std::string drive = ComName(DriveCom());
  varnSetString(store, "Port1", "Com3");
  SetPorts(store, {"Com3", "Com4"});
  RunPanel(store, [&](HWND panel) {
    struct Step {
      const char* what;
      std::vector<int> cables;
      int notice;
      std::vector<std::string> rows;
      std::string port;
    } steps[] = {
        {"the two cables pulled out, another plugged in", {5}, kDbtDevNodesChanged, {"Com5"}, "Com5"},
        {"a second plugged in", {5, 6}, kDbtDeviceArrival, {"Com5", "Com6"}, "Com5"},
        {"a notice that is not about devices", {7}, kDbtQueryChangeConfig, {"Com5", "Com6"}, "Com5"},
        {"all pulled out", {}, kDbtRemoveComplete, {}, "Com5"},
        {"the machine's cable plugged in", {DriveCom()}, kDbtDevNodesChanged, {drive}, drive},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      PlugCables(step.cables);
      SendMessageA(panel, WM_DEVICECHANGE, step.notice, 0);
      if (step.notice == kDbtQueryChangeConfig) {
        PumpUntil([] { return false; }, 2000);
      } else {
        EXPECT_TRUE(PumpUntil([&] { return ListRows(panel) == step.rows; }, 20000));
      }
      EXPECT_EQ(step.rows, ListRows(panel));
      EXPECT_EQ(step.port, Field(store, "Port1"));
      EXPECT_EQ(step.port, ControlText(panel, IDC_PORT));
      bool listed = std::find(step.rows.begin(), step.rows.end(), step.port) != step.rows.end();
      EXPECT_EQ(listed ? step.port : "<none>", Selected(panel)) << "the port chosen is selected in the list";
    }

    // While the drive is on its cable is in use: the list waits for Off.
    Press(panel, IDC_SW_TOP);
    ASSERT_EQ(1, varnGetNumeric(store, "ZI100Power"));
    PlugCables({DriveCom(), 9});
    SendMessageA(panel, WM_DEVICECHANGE, kDbtDeviceArrival, 0);
    PumpUntil([] { return false; }, 2500);
    EXPECT_EQ(std::vector<std::string>{drive}, ListRows(panel)) << "no search while on";
    Press(panel, IDC_SW_BOTTOM);
    ASSERT_TRUE(Cleared(store, "ZI100Power"));
    EXPECT_TRUE(PumpUntil([&] { return ListRows(panel).size() == 2; }, 20000)) << "the search after Off";
    EXPECT_EQ((std::vector<std::string>{drive, "Com9"}), ListRows(panel));
    EXPECT_EQ(drive, Field(store, "Port1"));
  });
  ExpectShown({});
  SetEnvironmentVariableA("FTD2XX_SCENARIO", nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!LoadPanelPackage()) {
    std::fprintf(stderr, "the English package is not beside the test program\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
