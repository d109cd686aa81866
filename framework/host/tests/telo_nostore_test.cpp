// The host library in a program that exports no store operations: the position calls find no store
// and leave the registry alone, and the log still shows them.
#include "framework/host/telo.h"

#include <gtest/gtest.h>

#include "framework/host/tests/telo_support.h"

namespace {

TEST(TeloWithoutStore, PositionCallsDoNothingButAreLogged) {
  RemoveDialogsKey();
  std::string log = UseFreshLog("telo-nostore.log");
  VarnStore s = varnOpen("TeloMain:Telo");
  varnSetString(s, "quen.dialogs", "Emulator");
  varnSetNumeric(s, "Emulator.x", 1);
  varnSetNumeric(s, "Emulator.y", 2);
  teloSaveDialogXY(s);
  teloGetDialogXY(s);
  EXPECT_FALSE(DialogsKeyExists());
  std::vector<std::string> lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "teloSaveDialogXY " + std::to_string(s));
  EXPECT_EQ(lines[1], "teloGetDialogXY " + std::to_string(s));
  varnClose(s);
  SetEnvironmentVariableA("TELO_LOG", nullptr);
}

}  // namespace
