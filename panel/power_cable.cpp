// Finding the cable again while Tavrin runs: Try again of "Cable not found", and the port list
// brought up to date when a device comes or goes (contract in power_switch.h).
#include <windows.h>
#include <dbt.h>

#include "app/main_procedure.h"
#include "app/messages.h"
#include "panel/power_switch.h"
#include "serial/discovery/cable_discovery.h"

namespace {

const UINT_PTR kCableSearchTimer = 0x7A31;
// Plugging a cable in brings several notices within a second or so, and the cable's driver needs a
// moment before the cable answers: one search once they have settled.
const UINT kCableSearchDelayMs = 1000;

// A device change came while the drive was on: the search runs once the drive is off.
bool searchWhenOff = false;

}  // namespace

extern "C" int32_t __stdcall CB_TryAgain(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event != QE_ACTIVATE) return quenCtlDefProc(control, event, length, text);
  VarnStore store = quenGetInfo(control, QUEN_INFO_STORE);
  HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  int found = DiscoverCablePorts(store);
  SetCursor(previous);
  if (found == 1) {
    quenEndDialog(dialog, MAIN_END_CABLE_FOUND);
    return QE_DONE;
  }
  quenDoMessageFmtEx(dialog, MSG_STYLE_WARNING, MSG_CAPTION, MSG_CABLE_STILL_MISSING);
  return QE_DONE;
}

bool PowerDeviceChange(HWND dialog, WPARAM change) {
  if (change != DBT_DEVNODES_CHANGED && change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE)
    return false;
  SetTimer(dialog, kCableSearchTimer, kCableSearchDelayMs, nullptr);
  return true;
}

bool PowerSearchTimer(HWND dialog, VarnStore store, WPARAM timer) {
  if (timer != kCableSearchTimer) return false;
  KillTimer(dialog, kCableSearchTimer);
  // While the drive is on its cable is in use: the search waits for the drive to be switched off.
  if (varnGetNumeric(store, "ZI100Power") != 0) {
    searchWhenOff = true;
    return true;
  }
  searchWhenOff = false;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  RediscoverCablePorts(store);
  SetCursor(previous);
  return true;
}

void PowerSearchIfChanged(HWND dialog) {
  if (searchWhenOff && dialog) SetTimer(dialog, kCableSearchTimer, kCableSearchDelayMs, nullptr);
}
