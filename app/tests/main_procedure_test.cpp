// The main procedure with its real collaborators: the dialog framework running the test packages'
// dialogs (beside this program), the profiles in the Windows folder, cable discovery through the D2XX
// stand-in, and the language package that the texts come from.
#include "app/main_procedure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/language_package.h"
#include "app/tests/main_test_support.h"
#include "app/tests/test_panel.h"
#include "drive/texts.h"
#include "app/messages.h"
#include "framework/dialog/quen_answers.h"

namespace {

const char kQuen[] = "quen.ini";
const char kTavrin[] = "Tavrin.ini";

class MainProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveProfiles();
    ResetApplicationState();
    UseCable(true);
    QuenAnswersBegin();
    store_ = varnOpen("MainProcedureTest:Panel");
    presentation_ = varnOpen("MainProcedureTest:Telo");
  }
  void TearDown() override {
    QuenAnswersEnd();
    varnClose(store_);
    varnClose(presentation_);
    RemoveProfiles();
    ResetApplicationState();
  }
  int Run(const std::vector<PanelStep>& steps) {
    ScriptPanel(steps);
    static const char* args[] = {"=MainProcedure", nullptr};
    return MainProcedure(nullptr, 1, args, presentation_, store_);
  }
  std::vector<std::string> Markers() const {
    std::vector<std::string> out;
    for (const PanelShowing& s : PanelShowings()) out.push_back(s.marker);
    return out;
  }
  std::string Field(const char* name) const {
    char buffer[2048] = "";
    varnGetString(store_, name, buffer, sizeof buffer);
    return buffer;
  }
  static void Write(const char* file, const char* section, const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), file);
  }

  VarnStore store_ = 0;
  VarnStore presentation_ = 0;
};

TEST_F(MainProcedureTest, NoMapLoadsTheFallbackAndWritesTheMap) {
  EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), std::vector<std::string>{"TavrinEn"});
  EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TavrinEn");
  EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "<none>");  // read, not written
  EXPECT_STREQ(PackageNameInUse(), "TavrinEn");
  const PanelShowing& shown = PanelShowings().at(0);
  EXPECT_EQ(shown.idle, 1);
  EXPECT_EQ(shown.language, "English");
  EXPECT_EQ(shown.tavrinRes, "TavrinEn");
  EXPECT_EQ(shown.ejectKind, VARN_KIND_NUMBER);
  EXPECT_EQ(shown.eject, 0xC08000);
  EXPECT_EQ(shown.caption, "Test caption En");
  EXPECT_EQ(QuenShownCount(), 0);
}

TEST_F(MainProcedureTest, TheMapAndTheProfileChooseThePackage) {
  const std::string tooLong(300, 'N');
  struct Case {
    const char* map;  // null: no map
    std::string mapValue;
    const char* marker;
    const char* mapAfter;     // the profile's map after the run
    const char* fieldBefore;  // TavrinRes as the panel finds it
  } cases[] = {
      {"a package that loads", "TestNl", "TestNl", "TestNl", "TestNl"},
      {"a letter case of its own", "testnl", "TestNl", "testnl", "testnl"},
      {"a package that is missing", "TestXx", "TavrinEn", "TavrinEn", "TavrinEn"},
      {"a relative path to a package that exists", "..\\tests\\TestNl", "TavrinEn", "TavrinEn", "TavrinEn"},
      {"a full path to a package that exists", ProgramFolder() + "TestNl", "TavrinEn", "TavrinEn", "TavrinEn"},
      {"a drive-relative name", "Z:TestNl", "TavrinEn", "TavrinEn", "TavrinEn"},
      {"a forward slash", "tests/TestNl", "TavrinEn", "TavrinEn", "TavrinEn"},
      {"a name too long for its file name", tooLong, "TavrinEn", "TavrinEn", "TavrinEn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    RemoveProfiles();
    ResetApplicationState();
    Write(kQuen, "Package Maps", "TavrinRes", c.mapValue);
    EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
    EXPECT_EQ(Markers(), std::vector<std::string>{c.marker});
    EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), c.mapAfter);
    ASSERT_EQ(PanelShowings().size(), 1u);
    EXPECT_EQ(PanelShowings()[0].tavrinRes, c.fieldBefore);
  }
}

// The installer's language, as the installer records it beside the remembered port.
const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";

void SetInstallLanguage(DWORD type, const void* data, DWORD size) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "InstallLanguage", 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void RemoveInstallLanguage() { RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingsKey, "InstallLanguage"); }

std::string PortValue() {
  char value[64] = "<none>";
  DWORD size = sizeof value;
  RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, "Port1", RRF_RT_REG_SZ, nullptr, value, &size);
  return value;
}

// A start without a map is one where no language has been chosen: the installer's language, else
// the display language (this prefix's is English); a map, the panel's choice, wins. The folder has
// packages named TavrinEn, TavrinNl and TavrinGe, and no TavrinFr.
TEST_F(MainProcedureTest, AFirstStartSpeaksTheInstallersLanguage) {
  const DWORD german = 0x0407, dutch = 0x0413, french = 0x040C, spanish = 0x0C0A;
  struct Case {
    const char* what;
    const DWORD* install;   // REG_DWORD; null: no value
    const char* asText;     // a REG_SZ value instead, unless null
    const char* map;        // null: no map
    const char* languageKey;  // "Tavrin.ini" Language, unless null
    const char* marker;     // the package the panel was built from
    const char* mapAfter;
    const char* field;      // Language as the panel finds it
  } cases[] = {
      {"no installer value: the display language", nullptr, nullptr, nullptr, nullptr, "TavrinEn", "TavrinEn", "English"},
      {"a German install", &german, nullptr, nullptr, nullptr, "TavrinGe", "TavrinGe", "German"},
      {"a Dutch install", &dutch, nullptr, nullptr, nullptr, "TavrinNl", "TavrinNl", "Dutch"},
      {"a German install, an empty map", &german, nullptr, "", nullptr, "TavrinGe", "TavrinGe", "German"},
      {"a German install, Tavrin.ini's language kept", &german, nullptr, nullptr, "Nederlands", "TavrinGe", "TavrinGe",
       "Nederlands"},
      {"a French install without the French package: the fallback", &french, nullptr, nullptr, nullptr, "TavrinEn",
       "TavrinEn", "English"},
      {"a language the installer never writes: the display language", &spanish, nullptr, nullptr, nullptr, "TavrinEn",
       "TavrinEn", "English"},
      {"a value that is no number: the display language", nullptr, "1031", nullptr, nullptr, "TavrinEn", "TavrinEn",
       "English"},
      {"the panel's choice wins over the install", &german, nullptr, "TavrinNl", nullptr, "TavrinNl", "TavrinNl",
       "English"},
      {"the panel's choice of English wins too", &dutch, nullptr, "TavrinEn", nullptr, "TavrinEn", "TavrinEn", "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.install == nullptr && PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_ENGLISH) {
      ADD_FAILURE() << "this prefix's display language is not English (" << GetUserDefaultUILanguage() << ")";
      continue;
    }
    RemoveProfiles();
    ResetApplicationState();
    RemoveInstallLanguage();
    const std::string port = PortValue();
    if (c.install) SetInstallLanguage(REG_DWORD, c.install, sizeof *c.install);
    if (c.asText) SetInstallLanguage(REG_SZ, c.asText, static_cast<DWORD>(std::strlen(c.asText) + 1));
    if (c.map) Write(kQuen, "Package Maps", "TavrinRes", c.map);
    if (c.languageKey) Write(kTavrin, "Settings", "Language", c.languageKey);
    EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
    EXPECT_EQ(Markers(), std::vector<std::string>{c.marker});
    EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), c.mapAfter);
    EXPECT_STREQ(PackageNameInUse(), c.mapAfter);
    ASSERT_EQ(PanelShowings().size(), 1u);
    EXPECT_EQ(PanelShowings()[0].tavrinRes, c.mapAfter);
    EXPECT_EQ(PanelShowings()[0].language, c.field);
    EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), c.languageKey ? c.languageKey : "<none>");
    EXPECT_EQ(PortValue(), port) << "the remembered port is left as it is";
    RemoveInstallLanguage();
  }
}

// After a first start in German the map decides: the next start is German without the installer's
// value, and a language chosen in the panel is the one of the start after.
TEST_F(MainProcedureTest, AfterTheFirstStartTheMapDecides) {
  const DWORD german = 0x0407;
  RemoveInstallLanguage();
  SetInstallLanguage(REG_DWORD, &german, sizeof german);
  EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), std::vector<std::string>{"TavrinGe"});
  RemoveInstallLanguage();
  ResetApplicationState();
  EXPECT_EQ(Run({{"TavrinNl", "Dutch", 1022}, {nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), (std::vector<std::string>{"TavrinGe", "TavrinNl"}));
  ResetApplicationState();
  EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), std::vector<std::string>{"TavrinNl"});
  EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TavrinNl");
  EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "Dutch");
}

TEST_F(MainProcedureTest, TheLanguageComesFromTavrinIni) {
  struct Case {
    const char* name;
    const char* value;  // null: no key
    const char* field;  // Language as the panel finds it
  } cases[] = {
      {"no key: English", nullptr, "English"},
      {"a language", "Nederlands", "Nederlands"},
      {"an empty value leaves the field alone", "", "Deutsch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveProfiles();
    varnSetString(store_, "Language", "Deutsch");
    if (c.value) Write(kTavrin, "Settings", "Language", c.value);
    EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
    ASSERT_EQ(PanelShowings().size(), 1u);
    EXPECT_EQ(PanelShowings()[0].language, c.field);
  }
}

TEST_F(MainProcedureTest, AnyEndCodeButTheLanguageChangeEndsIt) {
  for (int code : {2, 1, 7, 1021, 1023}) {
    EXPECT_EQ(Run({{nullptr, nullptr, code}}), code);
    EXPECT_EQ(PanelShowings().size(), 1u) << code;
  }
}

TEST_F(MainProcedureTest, ALanguageSwitchToAPackageThatLoads) {
  Write(kTavrin, "Settings", "Language", "English");
  EXPECT_EQ(Run({{"TestNl", "Nederlands", 1022}, {nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), (std::vector<std::string>{"TavrinEn", "TestNl"}));
  EXPECT_EQ(PanelShowings()[0].caption, "Test caption En");
  EXPECT_EQ(PanelShowings()[1].caption, "Test caption Nl");  // the texts switched with the dialogs
  EXPECT_EQ(PanelShowings()[1].tavrinRes, "TestNl");
  EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TestNl");
  EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "Nederlands");
  EXPECT_STREQ(PackageNameInUse(), "TestNl");
  char text[64];
  EXPECT_EQ(LoadText(3020, text, sizeof text), 10);
  EXPECT_STREQ(text, "Serving Nl");
}

TEST_F(MainProcedureTest, ALanguageSwitchThatCannotLoadKeepsTheLanguage) {
  // Missing, not bare, empty, and DLLs that are no language packages: the D2XX stand-in and the host
  // library, and a package without the language dialog the panel needs.
  for (const char* chosen : {"TestXx", "..\\tests\\TestNl", "", "ForeignD2xx", "ForeignHost", "CodePackage"}) {
    SCOPED_TRACE(chosen);
    RemoveProfiles();
    ResetApplicationState();
    Write(kQuen, "Package Maps", "TavrinRes", "TavrinEn");
    Write(kTavrin, "Settings", "Language", "English");
    EXPECT_EQ(Run({{chosen, "Nederlands", 1022}, {nullptr, nullptr, 2}}), 2);
    EXPECT_EQ(Markers(), (std::vector<std::string>{"TavrinEn", "TavrinEn"}));
    ASSERT_EQ(PanelShowings().size(), 2u);
    EXPECT_EQ(PanelShowings()[1].tavrinRes, "TavrinEn");  // set back to the name in use
    EXPECT_EQ(PanelShowings()[1].caption, "Test caption En");
    EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TavrinEn");
    EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "English");
    EXPECT_STREQ(PackageNameInUse(), "TavrinEn");
    // Said once, in the language in use, between the two panels.
    ASSERT_EQ(QuenShownCount(), 1);
    EXPECT_STREQ(QuenShownAt(0)->caption, "Test caption En");
    EXPECT_STREQ(QuenShownAt(0)->text, "No package En");
    QuenAnswersEnd();
    QuenAnswersBegin();
  }
}

TEST_F(MainProcedureTest, AMapNamingWhatIsNoPanelPackageIsPassedOver) {
  // DLLs that are no language packages, a package without the panel's dialogs, and one whose panel
  // cannot be built (passed over when the framework cannot build it, before any panel was shown).
  for (const char* map : {"ForeignD2xx", "ForeignHost", "CodePackage", "NoPanel"}) {
    SCOPED_TRACE(map);
    RemoveProfiles();
    ResetApplicationState();
    Write(kQuen, "Package Maps", "TavrinRes", map);
    EXPECT_EQ(Run({{nullptr, nullptr, 2}}), 2);
    EXPECT_EQ(Markers(), std::vector<std::string>{"TavrinEn"});
    EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TavrinEn");
    EXPECT_STREQ(PackageNameInUse(), "TavrinEn");
    ASSERT_EQ(PanelShowings().size(), 1u);
    EXPECT_EQ(PanelShowings()[0].tavrinRes, "TavrinEn");
    EXPECT_EQ(PanelShowings()[0].caption, "Test caption En");
    EXPECT_EQ(QuenShownCount(), 0);
  }
}

TEST_F(MainProcedureTest, APanelThatCannotBeBuiltAfterASwitchReopensInThePackageUsedBefore) {
  // NoPanel holds all the application asks of a package, but its panel cannot be built. The drive
  // may be on by then: the program goes on with the package used before, the choice undone.
  struct Case {
    const char* name;
    const char* languageProfile;  // Tavrin.ini before; null: no key
    const char* before;           // the package in use before the switch
    const char* beforeCaption;
  } cases[] = {
      {"from the fallback, no language written before", nullptr, "TavrinEn", "Test caption En"},
      {"from a package chosen earlier", "Nederlands", "TestNl", "Test caption Nl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveProfiles();
    ResetApplicationState();
    QuenAnswersEnd();
    QuenAnswersBegin();
    Write(kQuen, "Package Maps", "TavrinRes", c.before);
    if (c.languageProfile) Write(kTavrin, "Settings", "Language", c.languageProfile);
    EXPECT_EQ(Run({{"NoPanel", "Unbuildable", 1022}, {nullptr, nullptr, 2}}), 2);
    EXPECT_EQ(Markers(), (std::vector<std::string>{c.before, c.before}));
    ASSERT_EQ(PanelShowings().size(), 2u);
    EXPECT_EQ(PanelShowings()[1].tavrinRes, c.before);
    EXPECT_EQ(PanelShowings()[1].language, c.languageProfile ? c.languageProfile : "English");
    EXPECT_EQ(PanelShowings()[1].caption, c.beforeCaption);
    EXPECT_STREQ(PackageNameInUse(), c.before);
    EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), c.before);
    EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), c.languageProfile ? c.languageProfile : "<none>");
    ASSERT_EQ(QuenShownCount(), 1);  // said in the package used before, which is in use again
    EXPECT_EQ(std::string(QuenShownAt(0)->caption), c.beforeCaption);
    char text[64];
    EXPECT_GT(LoadText(MSG_STATUS_SERVING, text, sizeof text), 0);
    EXPECT_STREQ(text, std::string(c.before) == "TestNl" ? "Serving Nl" : "Serving En");
  }
}

TEST_F(MainProcedureTest, ALanguageSwitchToThePackageInUseLoadsAndWritesNothing) {
  Write(kQuen, "Package Maps", "TavrinRes", "TavrinEn");
  EXPECT_EQ(Run({{"TAVRINEN", "Nederlands", 1022}, {nullptr, nullptr, 1022}, {nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), (std::vector<std::string>{"TavrinEn", "TavrinEn", "TavrinEn"}));
  EXPECT_EQ(PanelShowings()[1].tavrinRes, "TAVRINEN");
  EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TavrinEn");
  EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "<none>");
  EXPECT_FALSE(FileExists(WindowsFile("Tavrin.ini")));
}

TEST_F(MainProcedureTest, SwitchingBackAndForth) {
  EXPECT_EQ(Run({{"TestNl", "Nederlands", 1022}, {"TavrinEn", "English", 1022}, {"TestNl", "Nederlands", 1022},
                 {nullptr, nullptr, 2}}),
            2);
  EXPECT_EQ(Markers(), (std::vector<std::string>{"TavrinEn", "TestNl", "TavrinEn", "TestNl"}));
  EXPECT_EQ(ProfileValue(kQuen, "Package Maps", "TavrinRes"), "TestNl");
  EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "Nederlands");
}

TEST_F(MainProcedureTest, WithoutACableTheCableDialogInstead) {
  UseCable(false);
  EXPECT_EQ(Run({{nullptr, nullptr, 7}}), 1);  // its end code is ignored
  EXPECT_EQ(Markers(), std::vector<std::string>{"cable TavrinEn"});
  EXPECT_EQ(varnFieldKind(store_, "Eject"), VARN_KIND_NONE);  // set only before the panel
  EXPECT_EQ(varnGetNumeric(store_, "Idle"), 1);
}

TEST_F(MainProcedureTest, APanelOpensWhenQuenIniCannotBeWritten) {
  // A folder in the profile's place: reading gives nothing and every write fails.
  ASSERT_TRUE(CreateDirectoryA(WindowsFile("quen.ini").c_str(), nullptr));
  EXPECT_EQ(Run({{"TestNl", "Nederlands", 1022}, {nullptr, nullptr, 2}}), 2);
  EXPECT_EQ(Markers(), (std::vector<std::string>{"TavrinEn", "TestNl"}));
  EXPECT_EQ(PanelShowings()[0].tavrinRes, "TavrinEn");
  EXPECT_EQ(ProfileValue(kTavrin, "Settings", "Language"), "Nederlands");
}

TEST_F(MainProcedureTest, ThePlatformIsOneThatMayRunIt) { EXPECT_EQ(CheckPlatform(), 1); }

}  // namespace
