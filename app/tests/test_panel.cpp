/*
 * Plays the person at the dialogs under test. Each QE_SHOWN event appends a snapshot of the dialog
 * and its panel store, then applies the next scripted step and ends the dialog with that step's
 * code. The script, its position and the snapshots are file-wide state, so ScriptPanel comes
 * before a run and PanelShowings is read after it.
 */
#include "app/tests/test_panel.h"

#include "app/language_package.h"
#include "framework/dialog/quen_description.h"

namespace {
std::vector<PanelStep> steps;
size_t nextStep = 0;
std::vector<PanelShowing> showings;

std::string Field(VarnStore store, const char* name) {
  char buffer[256] = "";
  varnGetString(store, name, buffer, sizeof buffer);
  return buffer;
}
}  // namespace

void ScriptPanel(const std::vector<PanelStep>& script) {
  // Copies the steps but not the texts they point to, so those strings must outlive the dialogs.
  steps = script;
  nextStep = 0;
  showings.clear();
}

const std::vector<PanelShowing>& PanelShowings() { return showings; }

extern "C" int32_t __stdcall CB_TestPanel(QuenCtl control, int32_t event, int32_t length, char* text) {
  int32_t result = quenCtlDefProc(control, event, length, text);
  if (event != QE_SHOWN) return result;

  VarnStore panel = quenGetInfo(control, QUEN_INFO_STORE);
  PanelShowing s;
  char marker[QUEN_PARAMETER_SIZE] = "";
  quenGetProperty(control, QE_SELF, QUEN_PROP_PARAMETER, marker, sizeof marker);
  s.marker = marker;
  s.idle = varnGetNumeric(panel, "Idle");
  s.ejectKind = varnFieldKind(panel, "Eject");
  s.eject = varnGetNumeric(panel, "Eject");
  s.tavrinRes = Field(panel, "TavrinRes");
  s.language = Field(panel, "Language");
  char caption[256];
  LanguageText(3001, caption, sizeof caption);
  s.caption = caption;
  showings.push_back(s);

  int code = 2;
  // The size already counts this showing, so at most 49 steps are played; the 50th ends with 2
  // even if steps remain.
  if (nextStep < steps.size() && showings.size() < 50) {
    const PanelStep& step = steps[nextStep++];
    if (step.tavrinRes) varnSetString(panel, "TavrinRes", step.tavrinRes);
    if (step.language) varnSetString(panel, "Language", step.language);
    code = step.endCode;
  }
  quenEndDialog(reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW)), code);
  return result;
}
