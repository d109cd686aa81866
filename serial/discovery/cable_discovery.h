// Cable discovery: finding the serial ports of the knitting machine's USB cable.
//
// The cable is built on an FTDI USB-serial chip whose description (USB product string) is
// "Quorstel", compared without regard to letter case, and it feeds DTR back to DSR while CTS stays
// off. A device counts as a cable only when it carries that name and passes the loopback test of its
// modem lines: with DTR and RTS cleared, raising DTR must bring DSR on with CTS off within 100 ms, and
// clearing DTR must bring DSR and CTS off within 100 ms. A device that passed is left with DTR and RTS
// cleared.
#pragma once
#include <cstdint>

#include "framework/store/varn.h"

// 1 when text (terminated) is the cable's name "Quorstel" in any letter case (ASCII letters only,
// whatever the locale), else 0.
int CableNameMatches(const char* text);

#ifdef _WIN32
// Windows. Asks FTDI's D2XX library ("ftd2xx.dll", loaded for the duration of the call and unloaded
// before it returns) for the attached devices and proves each cable. The COM ports of the cables
// that pass, as "Com<n>" in the order of the devices' indices, become the one-column table `Ports`
// (column `Port1`) of the panel store; the field is set only when there is at least one. Then the
// last used port, the registry value "Port1" of HKEY_CURRENT_USER\Software\Velmarsh\Tavrin\Settings
// (a name of at most 7 characters), becomes `Port1` when the store's `Ports` holds it. When after
// that `Port1` is not a row of `Ports` and exactly one cable was found, that cable's port becomes
// `Port1`, as if it had been clicked in the list; with several cables and none remembered, `Port1`
// keeps its value (empty at a start) and the knitter chooses.
//
// Returns 1 when at least one port was found and `Ports` was set, -1 otherwise. When the library is
// missing, lacks FT_ListDevices, cannot count its devices or fails to describe one, the result is -1
// and neither the store nor the registry is touched. A device opened elsewhere, or one whose open,
// port query or loopback test fails, is skipped; so is one whose port number is below 1 (D2XX
// answers -1 for a device that has no COM port). Registry failures leave `Port1` as it was.
// The event "FtdiEvent" of the loopback tests is created for the call and closed before it returns.
// Call it on the panel's thread before the panel opens; it is not meant for concurrent calls.
// Memory: the device descriptions come from the tracked heap (pool 0) and are released before return.
int DiscoverCablePorts(VarnStore panelStore);

// The same search while the panel runs (a cable plugged in or out): as DiscoverCablePorts, but
// `Ports` always becomes what was found and is cleared when nothing was, so that the list never
// offers a cable that is gone. Returns 1 when at least one port was found, 0 when none was, and -1
// (nothing touched) when the library is missing or fails as a whole. A `Port1` that is no longer
// listed stays, unless exactly one cable is there now (it then takes that cable's port).
int RediscoverCablePorts(VarnStore panelStore);

// The loopback test on a device opened through the currently loaded D2XX library, using `event`
// (an auto-reset event, a Win32 HANDLE) for the modem-status notifications. Returns 1 when the device
// passed, 0 when it failed or when no DiscoverCablePorts call has the library loaded (the entry
// points are those that call found). The caller closes the device.
int LoopbackTest(void* deviceHandle, void* event);

#else

// Linux (and other POSIX systems): the same search through sysfs and the ttys' own modem lines.
//
// Modem-line access for the loopback test. The bits are those of the D2XX modem status: outputs
// CABLE_LINE_DTR and CABLE_LINE_RTS, inputs CABLE_LINE_CTS (0x10) and CABLE_LINE_DSR (0x20).
// Each operation returns 1 when done, 0 when it failed. `open` gives a port that `close` ends.
// `nowMs` is a monotonic clock in milliseconds and `sleepMs` waits; both are here so that a test
// can run the 100 ms limits on a virtual clock.
enum {
  CABLE_LINE_DTR = 0x01,
  CABLE_LINE_RTS = 0x02,
  CABLE_LINE_CTS = 0x10,
  CABLE_LINE_DSR = 0x20,
};

struct CableModemOps {
  void* context;
  int (*open)(void* context, const char* devicePath, intptr_t* port);
  void (*close)(void* context, intptr_t port);
  int (*setLines)(void* context, intptr_t port, uint32_t outputs);    // raises the given outputs
  int (*clearLines)(void* context, intptr_t port, uint32_t outputs);  // lowers the given outputs
  int (*getStatus)(void* context, intptr_t port, uint32_t* inputs);
  uint64_t (*nowMs)(void* context);
  void (*sleepMs)(void* context, uint32_t milliseconds);
};

// The real modem lines: open(2) with O_RDWR|O_NONBLOCK|O_NOCTTY, TIOCMBIS/TIOCMBIC/TIOCMGET,
// CLOCK_MONOTONIC and nanosleep.
const CableModemOps* CablePlatformModemOps();

// The loopback test on an open port: clear DTR and RTS; within 100 ms DSR must be off (the tty
// raised DTR when it was opened); set DTR; within 100 ms DSR must be on, with CTS off then; clear
// DTR; within 100 ms DSR and CTS must be off. The inputs are polled every 2 ms. Returns 1 passed,
// 0 failed. Leaves DTR and RTS cleared (on a failure, as far as the port lets it).
int CableLoopbackTest(const CableModemOps* ops, intptr_t port);

// Called once for each device that passed, in order; `devicePath` lives only for the call.
typedef void (*CableFoundFn)(const char* devicePath, void* context);

// Lists the tty devices of `sysRoot`/class/tty (null: "/sys") whose USB device's `product` is
// "Quorstel" without regard to case, runs the loopback test on `devRoot`/<name> (null: "/dev") with
// `ops` (null: CablePlatformModemOps()) and reports the paths that pass through `found` (may be
// null), in the order of their names, digits compared as numbers (ttyUSB2 before ttyUSB10).
// The USB device of a tty is the nearest directory above the tty's resolved `device` link that holds
// `product` or `idVendor`. Returns the number of devices that passed, or -1 when the tty class
// directory cannot be read (or memory for the name list ran out).
int ListQuorstelCables(const char* sysRoot, const char* devRoot, const CableModemOps* ops, CableFoundFn found,
                       void* context);
#endif
