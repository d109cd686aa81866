// The callback of the test packages' dialogs (packages/test_dialogs.rc): each time a dialog is shown it
// records what it sees and then ends the dialog as the next scripted step says, so the main procedure's
// dialog loop runs without a person.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/dialog/quen.h"

struct PanelStep {
  const char* tavrinRes;  // written to the panel store's TavrinRes first, unless null
  const char* language;   // written to Language first, unless null
  int endCode;
};

struct PanelShowing {
  std::string marker;     // the dialog's parameter text: the package it was built from
  int idle;
  int ejectKind;          // VarnKind of the field Eject
  int eject;
  std::string tavrinRes;  // the fields as the dialog found them
  std::string language;
  std::string caption;    // the application's text 3001 while the dialog was shown
};

// Starts a script; dialogs shown after its last step end with 2 (closed).
void ScriptPanel(const std::vector<PanelStep>& steps);
const std::vector<PanelShowing>& PanelShowings();

extern "C" __declspec(dllexport) int32_t __stdcall CB_TestPanel(QuenCtl control, int32_t event, int32_t length, char* text);
