// The real main procedure and dialog framework with the real language packages, each cut at every
// 512 bytes, and with DLLs that are no language packages in a package's place: at the start with the
// profile naming the package, and at a language switch to it. Every run gives a working panel (from
// that package when its file is usable, else from the package the application falls back to) or,
// when the fallback package itself is cut, the executable's own message; no run reads past a file.
// whole/ beside this program keeps the whole files; the package files beside it are rewritten.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/language_package.h"
#include "app/main_procedure.h"
#include "app/messages.h"
#include "app/package_name.h"
#include "app/tests/main_test_support.h"
#include "framework/dialog/quen_answers.h"
#include "framework/dialog/quen_package_check.h"

namespace {

const char* const kPackages[] = {"TavrinEn", "TavrinNl", "TavrinFr", "TavrinGe"};
const char kSeen[] = "PackageDamageTestSeen";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

std::string Whole(const std::string& file) { return ProgramFolder() + "whole\\" + file; }
std::string Beside(const std::string& package) { return ProgramFolder() + package + ".dll"; }

// What to do with each panel shown, and what each one showed.
struct Step {
  const char* tavrinRes;  // null: close the panel (end code 2)
  const char* language;
};
std::vector<Step> script;
size_t nextStep = 0;
std::vector<std::string> captions;  // of each panel shown
VarnStore panelStore = 0;

BOOL CALLBACK EndShownDialog(HWND window, LPARAM) {
  char kind[16] = "";
  GetClassNameA(window, kind, sizeof kind);
  if (std::strcmp(kind, "#32770") != 0 || !IsWindowVisible(window) || GetPropA(window, kSeen)) return TRUE;
  SetPropA(window, kSeen, reinterpret_cast<HANDLE>(1));
  char caption[256] = "";
  GetWindowTextA(window, caption, sizeof caption);
  captions.push_back(caption);
  // The texts the panel's parts read, from the package in use.
  for (uint32_t id = MSG_CAPTION; id <= MSG_ABOUT; ++id) {
    char text[256];
    LanguageText(id, text, sizeof text);
  }
  Step step = nextStep < script.size() ? script[nextStep++] : Step{nullptr, nullptr};
  if (step.tavrinRes) {
    varnSetString(panelStore, "TavrinRes", step.tavrinRes);
    varnSetString(panelStore, "Language", step.language);
  }
  quenEndDialog(window, step.tavrinRes ? MAIN_END_LANGUAGE : 2);
  return TRUE;
}

// Every shown dialog of this thread is answered from its message loop, so no run waits for a person.
VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), EndShownDialog, 0); }

INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The caption of package's panel and its text 3002, read from its whole file.
void PanelOf(const char* package, std::string* caption, std::string* noPackage) {
  HMODULE p = LoadLibraryExA(Whole(std::string(package) + ".dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(p, nullptr) << package;
  HRSRC r = FindResourceA(p, "Emulator", MAKEINTRESOURCEA(5));
  ASSERT_NE(r, nullptr);
  auto* templ = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(p, r)));
  HWND w = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), templ, nullptr, Quiet, 0);
  ASSERT_NE(w, nullptr);
  char text[256] = "";
  GetWindowTextA(w, text, sizeof text);
  *caption = text;
  DestroyWindow(w);
  LoadStringA(p, MSG_NO_PACKAGE, text, sizeof text);
  *noPackage = text;
  FreeLibrary(p);
}

class PackageDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : kPackages) {
      whole_.push_back(ReadBytes(Whole(std::string(p) + ".dll")));
      ASSERT_GT(whole_.back().size(), 8192u) << p;
      std::string caption, noPackage;
      PanelOf(p, &caption, &noPackage);
      captions_.push_back(caption);
      noPackage_.push_back(noPackage);
    }
    UseCable(true);
    timer_ = SetTimer(nullptr, 0, 10, Tick);
    ASSERT_NE(timer_, 0u);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    RestoreAll();
    RemoveProfiles();
    ResetApplicationState();
  }
  void RestoreAll() {
    for (size_t i = 0; i < whole_.size(); ++i) WriteBytes(Beside(kPackages[i]), whole_[i], whole_[i].size());
  }
  // One run of the main procedure from a clean start: the profiles as given, the panels scripted.
  int Run(const char* map, const char* language, const std::vector<Step>& steps) {
    RemoveProfiles();
    ResetApplicationState();
    if (map) WritePrivateProfileStringA("Package Maps", "TavrinRes", map, "quen.ini");
    if (language) WritePrivateProfileStringA("Settings", "Language", language, "Tavrin.ini");
    script = steps;
    nextStep = 0;
    captions.clear();
    QuenAnswersBegin();
    panelStore = varnOpen("PackageDamage:Panel");
    presentation_ = varnOpen("PackageDamage:Telo");
    int result = MainProcedure(nullptr, 0, nullptr, presentation_, panelStore);
    varnClose(presentation_);
    varnClose(panelStore);
    // The package in use stays loaded, and a loaded file cannot be rewritten: let it go.
    inUse_ = PackageNameInUse();
    ResetApplicationState();
    return result;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (int i = 0; i < QuenShownCount(); ++i) out.push_back(std::string(QuenShownAt(i)->caption) + "|" + QuenShownAt(i)->text);
    return out;
  }

  std::vector<std::vector<uint8_t>> whole_;
  std::vector<std::string> captions_, noPackage_;
  UINT_PTR timer_ = 0;
  VarnStore presentation_ = 0;
  std::string inUse_;  // the package in use when the last run ended
};

TEST_F(PackageDamage, EveryCutOfEachPackageNamedAtTheStart) {
  for (size_t i = 0; i < whole_.size(); ++i) {
    const char* name = kPackages[i];
    const std::vector<uint8_t>& bytes = whole_[i];
    int refused = 0;
    for (size_t n = 0; n < bytes.size(); n += 512) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
      RestoreAll();
      ASSERT_TRUE(WriteBytes(Beside(name), bytes, n));
      bool usable = QuenCheckPackage(bytes.data(), n, &kPanelPackageNeeds) == QUEN_PACKAGE_USABLE;
      if (n == 8192) {
        EXPECT_FALSE(usable);  // the broken download of the report
      }
      refused += !usable;
      int result = Run(name, nullptr, {});
      std::string map = ProfileValue("quen.ini", "Package Maps", "TavrinRes");
      if (usable) {
        EXPECT_EQ(result, 2);
        EXPECT_EQ(captions, std::vector<std::string>{captions_[i]});
        EXPECT_EQ(map, name);
        EXPECT_EQ(inUse_, name);
        EXPECT_TRUE(Messages().empty());
      } else if (i != 0) {  // passed over for the whole fallback package
        EXPECT_EQ(result, 2);
        EXPECT_EQ(captions, std::vector<std::string>{captions_[0]});
        EXPECT_EQ(map, "TavrinEn");
        EXPECT_EQ(inUse_, "TavrinEn");
        EXPECT_TRUE(Messages().empty());
      } else {  // the fallback itself is cut: the executable's own message, no panel
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(captions.empty());
        EXPECT_EQ(Messages(), std::vector<std::string>{std::string(BuiltinText(MSG_CAPTION)) + "|" +
                                                       BuiltinText(MSG_NO_PACKAGE)});
        EXPECT_EQ(inUse_, "");
      }
      QuenAnswersEnd();
    }
    EXPECT_GT(refused, 16) << name;
  }
}

TEST_F(PackageDamage, EveryCutOfEachPackageChosenAtALanguageSwitch) {
  for (size_t i = 0; i < whole_.size(); ++i) {
    const char* name = kPackages[i];
    size_t before = i == 0 ? 1 : 0;  // the package in use when it is chosen
    const std::vector<uint8_t>& bytes = whole_[i];
    for (size_t n = 0; n < bytes.size(); n += 512) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
      RestoreAll();
      ASSERT_TRUE(WriteBytes(Beside(name), bytes, n));
      bool usable = QuenCheckPackage(bytes.data(), n, &kPanelPackageNeeds) == QUEN_PACKAGE_USABLE;
      EXPECT_EQ(Run(kPackages[before], "Before", {{name, "Chosen"}}), 2);
      std::string map = ProfileValue("quen.ini", "Package Maps", "TavrinRes");
      std::string language = ProfileValue("Tavrin.ini", "Settings", "Language");
      if (usable) {
        EXPECT_EQ(captions, (std::vector<std::string>{captions_[before], captions_[i]}));
        EXPECT_EQ(map, name);
        EXPECT_EQ(language, "Chosen");
        EXPECT_EQ(inUse_, name);
        EXPECT_TRUE(Messages().empty());
      } else {  // refused, said so, and nothing written
        EXPECT_EQ(captions, (std::vector<std::string>{captions_[before], captions_[before]}));
        EXPECT_EQ(map, kPackages[before]);
        EXPECT_EQ(language, "Before");
        EXPECT_EQ(inUse_, kPackages[before]);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Tavrin|" + noPackage_[before]});
      }
      QuenAnswersEnd();
    }
  }
}

TEST_F(PackageDamage, DllsThatAreNoPackagesInThePlaceOfAPackage) {
  for (const char* foreign : {"TELO32.dll", "ftd2xx.dll"}) {
    SCOPED_TRACE(foreign);
    std::vector<uint8_t> bytes = ReadBytes(Whole(foreign));
    ASSERT_GT(bytes.size(), 4096u);
    RestoreAll();
    ASSERT_TRUE(WriteBytes(Beside("TavrinFr"), bytes, bytes.size()));

    // Named by the profiles: passed over at the start.
    EXPECT_EQ(Run("TavrinFr", "French", {}), 2);
    EXPECT_EQ(captions, std::vector<std::string>{captions_[0]});
    EXPECT_EQ(ProfileValue("quen.ini", "Package Maps", "TavrinRes"), "TavrinEn");
    EXPECT_TRUE(Messages().empty());
    QuenAnswersEnd();

    // Chosen in the language dialog: refused, said so, nothing written.
    EXPECT_EQ(Run("TavrinEn", "English", {{"TavrinFr", "French"}}), 2);
    EXPECT_EQ(captions, (std::vector<std::string>{captions_[0], captions_[0]}));
    EXPECT_EQ(ProfileValue("quen.ini", "Package Maps", "TavrinRes"), "TavrinEn");
    EXPECT_EQ(ProfileValue("Tavrin.ini", "Settings", "Language"), "English");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Tavrin|" + noPackage_[0]});
    QuenAnswersEnd();
  }
}

}  // namespace
