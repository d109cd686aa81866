// The main procedure where no language package can be loaded (this program's folder holds none): the
// executable's own English text, and no dialog.
#include "app/main_procedure.h"

#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "app/tests/main_test_support.h"
#include "framework/dialog/quen_answers.h"

namespace {

TEST(NoPackage, TheBuiltInMessageAndNoPanel) {
  for (const char* map : {static_cast<const char*>(nullptr), "TestNl"}) {
    SCOPED_TRACE(map ? map : "no map");
    RemoveProfiles();
    ResetApplicationState();
    if (map) WritePrivateProfileStringA("Package Maps", "TavrinRes", map, "quen.ini");
    UseCable(true);
    QuenAnswersBegin();
    VarnStore store = varnOpen("NoPackage:Panel");
    HWND owner = reinterpret_cast<HWND>(0x4321);
    EXPECT_EQ(MainProcedure(owner, 0, nullptr, 0, store), 1);
    ASSERT_EQ(QuenShownCount(), 1);
    const QuenShown* shown = QuenShownAt(0);
    EXPECT_EQ(shown->kind, QUEN_SHOWN_MESSAGE);
    EXPECT_EQ(shown->owner, owner);
    EXPECT_EQ(shown->style, 0u);
    EXPECT_STREQ(shown->caption, BuiltinText(MSG_CAPTION));
    EXPECT_STREQ(shown->text, BuiltinText(MSG_NO_PACKAGE));
    char field[64] = "?";
    varnGetString(store, "TavrinRes", field, sizeof field);
    EXPECT_STREQ(field, map ? map : "");  // the map's value, though it did not load
    EXPECT_EQ(varnFieldKind(store, "Eject"), VARN_KIND_NONE);
    EXPECT_STREQ(PackageNameInUse(), "");
    // Nothing was written: the fallback did not load.
    char value[64];
    GetPrivateProfileStringA("Package Maps", "TavrinRes", "<none>", value, sizeof value, "quen.ini");
    EXPECT_STREQ(value, map ? map : "<none>");
    varnClose(store);
    QuenAnswersEnd();
  }
  RemoveProfiles();
}

TEST(NoPackage, MessagesWithoutAPackage) {
  ResetApplicationState();
  QuenAnswersBegin();
  quenDoMessageFmtEx(nullptr, 0, MSG_CAPTION, MSG_PLATFORM);
  ASSERT_EQ(QuenShownCount(), 1);
  EXPECT_STREQ(QuenShownAt(0)->caption, "Tavrin");
  EXPECT_STREQ(QuenShownAt(0)->text, "");
  QuenAnswersEnd();
}

}  // namespace
