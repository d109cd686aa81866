// Inside the dialog framework: the records behind control handles and dialog contexts.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/dialog/quen.h"
#include "framework/dialog/quen_description.h"

struct QuenDialog;

enum : uint32_t { kQuenControlMagic = 0x4C544351u /* "QCTL" */, kQuenContextMagic = 0x474C4451u /* "QDLG" */ };

// The first words of a control record and of a dialog context, so that either can be passed where
// a control handle is asked for.
struct QuenHandleHead {
  uint32_t magic;
  QuenDialog* dialog;
};

enum { kQuenLevels = 2, kQuenValueSize = 256, kQuenDepth = 16 };

struct QuenControl {
  QuenHandleHead head;
  int index;
  QuenItemDescription desc;
  HWND window;
  QuenCallback procs[kQuenLevels];  // the callback, then the parent procedure
  void* memory[kQuenLevels];        // per-procedure memory
  int access;                       // quenSetAccess flags
  int enabled;                      // -1 not yet decided
  int available;                    // last QE_QUERYSTATE answer said available
  bool hasShown;                    // a value was delivered
  char shown[kQuenValueSize];       // the last value delivered with QE_SETVALUE
  int levels[kQuenDepth];           // which procedure is running, innermost last
  int depth;
};

struct QuenContextBlock {
  QuenHandleHead head;
};

struct QuenDialog {
  QuenDialog* outer;  // the dialog that was running when this one started
  char name[QUEN_NAME_SIZE];
  HWND window;
  HWND parent;
  bool parentDisabled;
  VarnStore panel;
  VarnStore presentation;
  HMODULE package;
  HACCEL accelerators;
  HBRUSH background;  // the description's face colour, or null
  HGLOBAL context;
  int watchId;
  volatile LONG refreshPending;
  bool ended;
  int endCode;
  bool initialised;
  bool validating;
  int querying;
  QuenDescription desc;
  QuenControl items[QUEN_MAX_ITEMS];
};

// The dialog and (for a control handle) the control behind a handle; null when it is neither.
QuenDialog* QuenDialogOf(QuenCtl handle, QuenControl** control);
// The item `index` of the handle's dialog (QE_SELF: the handle's own control), or null.
QuenControl* QuenItemOf(QuenCtl handle, int index);

// Package resolution (quen_packages.cpp): the package named for `key`, loaded as a data file from
// the executable's folder once its file proved whole and holding `dialog` (template and description),
// or null.
HMODULE QuenLoadPackage(const char* key, const char* dialog);

// Sends an event down a control's chain (callback, parent procedure, default processing).
int32_t QuenSend(QuenControl* control, int32_t event, int32_t length, char* text);
