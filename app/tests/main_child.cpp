// A program that runs the real main procedure once and ends with its result, for tests that need a
// process of their own (the platform version Wine reports is set per program name).
#include <windows.h>

#include "app/main_procedure.h"
#include "app/tests/test_panel.h"

int main() {
  VarnStore presentation = varnOpen("TeloMain:Telo");
  VarnStore panel = varnOpen("appmain:Perm");
  ScriptPanel({});
  int32_t result = MainProcedure(nullptr, 0, nullptr, presentation, panel);
  varnClose(panel);
  varnClose(presentation);
  return result;
}
