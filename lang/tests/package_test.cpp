// The language packages as the application and the framework read them: every string id with a
// text whose conversions are those its message is filled with, every dialog with a valid description
// whose controls exist in its template and are the same in every package, and every text of a dialog
// fitting its control.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/messages.h"
#include "framework/dialog/quen_description.h"

namespace {

const char* const kPackages[] = {"TavrinEn", "TavrinNl", "TavrinFr", "TavrinGe"};
const char* const kDialogs[] = {"Emulator", "CableNotFound", "LanguageSelect"};

HMODULE Load(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::strcpy(std::strrchr(path, '\\') + 1, name);
  std::strcat(path, ".dll");
  return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

bool Describe(HMODULE package, const char* dialog, QuenDescription* d) {
  HRSRC r = FindResourceA(package, dialog, "QUENDESC");
  if (!r) return false;
  const char* text = static_cast<const char*>(LockResource(LoadResource(package, r)));
  return QuenParseDescription(text, SizeofResource(package, r), d, nullptr) == 1;
}

INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

HWND Build(HMODULE package, const char* dialog) {
  HRSRC r = FindResourceA(package, dialog, MAKEINTRESOURCEA(5));
  if (!r) return nullptr;
  auto* templ = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(package, r)));
  return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), templ, nullptr, Quiet, 0);
}

// The application reads messages into 256-byte buffers and status texts and dialog titles into
// 64-byte ones; a longer text would be cut.
int TextLimit(UINT id) { return id >= MSG_STATUS_SERVING && id <= MSG_TITLE_OPEN_DISK ? 63 : 255; }

TEST(LanguagePackages, EveryStringIdHasATextFilledByItsArguments) {
  HMODULE english = Load("TavrinEn");
  ASSERT_TRUE(english);
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    for (UINT id = MSG_CAPTION; id <= MSG_LAST; ++id) {
      if (!MessageIdKnown(static_cast<int32_t>(id))) continue;
      char text[1024];
      int n = LoadStringA(p, id, text, sizeof text);
      EXPECT_GT(n, 0) << name << " " << id;
      EXPECT_LE(n, TextLimit(id)) << name << " " << id << " is too long";
      EXPECT_EQ(FormatFitsArguments(text, MessageArgumentsOf(static_cast<int32_t>(id))), 1)
          << name << " " << id << ": \"" << text << "\"";
      // A text the same as the English one was left untranslated (the caption is the product's name).
      char theirs[1024];
      if (std::strcmp(name, "TavrinEn") != 0 && id != MSG_CAPTION && LoadStringA(english, id, theirs, sizeof theirs) > 0) {
        EXPECT_STRNE(text, theirs) << name << " " << id;
      }
    }
    FreeLibrary(p);
  }
  FreeLibrary(english);
}

TEST(LanguagePackages, EveryDialogIsDescribedAndItsItemsExist) {
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    for (const char* dialog : kDialogs) {
      QuenDescription d;
      ASSERT_TRUE(Describe(p, dialog, &d)) << name << " " << dialog;
      HWND w = Build(p, dialog);
      ASSERT_TRUE(w) << name << " " << dialog;
      for (int i = 0; i < d.count; ++i) {
        if (d.items[i].kind == 5) continue;
        EXPECT_TRUE(GetDlgItem(w, d.items[i].id)) << name << " " << dialog << " item " << d.items[i].id;
      }
      DestroyWindow(w);
    }
    FreeLibrary(p);
  }
}

struct Control {
  int id;
  std::string cls;
  LONG style;
  RECT rect;
};

std::vector<Control> Controls(HWND w) {
  std::vector<Control> all;
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    Control k;
    k.id = GetDlgCtrlID(c);
    char cls[32];
    GetClassNameA(c, cls, sizeof cls);
    k.cls = cls;
    k.style = GetWindowLongA(c, GWL_STYLE);
    GetWindowRect(c, &k.rect);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&k.rect), 2);
    all.push_back(k);
  }
  return all;
}

// The one layout: every package's dialog has the English one's controls in the same places and the
// same description (items, tags, callbacks, parents, end codes, parameters); only the texts differ.
TEST(LanguagePackages, EveryDialogHasTheSameControlsTagsAndCallbacks) {
  HMODULE english = Load("TavrinEn");
  ASSERT_TRUE(english);
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    for (const char* dialog : kDialogs) {
      QuenDescription want, got;
      ASSERT_TRUE(Describe(english, dialog, &want));
      ASSERT_TRUE(Describe(p, dialog, &got)) << name << " " << dialog;
      EXPECT_STREQ(got.accelerators, want.accelerators) << name << " " << dialog;
      EXPECT_EQ(got.background, want.background) << name << " " << dialog;
      ASSERT_EQ(got.count, want.count) << name << " " << dialog;
      for (int i = 0; i < want.count; ++i) {
        const QuenItemDescription& a = want.items[i];
        const QuenItemDescription& b = got.items[i];
        EXPECT_EQ(b.id, a.id) << name << " " << dialog << " item " << i;
        EXPECT_EQ(b.kind, a.kind) << name << " " << dialog << " item " << a.id;
        EXPECT_STREQ(b.tag, a.tag) << name << " " << dialog << " item " << a.id;
        EXPECT_STREQ(b.callback, a.callback) << name << " " << dialog << " item " << a.id;
        EXPECT_STREQ(b.parent, a.parent) << name << " " << dialog << " item " << a.id;
        EXPECT_EQ(b.endCode, a.endCode) << name << " " << dialog << " item " << a.id;
        EXPECT_STREQ(b.parameter, a.parameter) << name << " " << dialog << " item " << a.id;
      }
      HWND we = Build(english, dialog);
      HWND wp = Build(p, dialog);
      ASSERT_TRUE(we && wp) << name << " " << dialog;
      std::vector<Control> ce = Controls(we), cp = Controls(wp);
      ASSERT_EQ(cp.size(), ce.size()) << name << " " << dialog;
      for (size_t i = 0; i < ce.size(); ++i) {
        EXPECT_EQ(cp[i].id, ce[i].id) << name << " " << dialog << " control " << i;
        EXPECT_EQ(cp[i].cls, ce[i].cls) << name << " " << dialog << " control " << ce[i].id;
        EXPECT_EQ(cp[i].style, ce[i].style) << name << " " << dialog << " control " << ce[i].id;
        EXPECT_TRUE(EqualRect(&cp[i].rect, &ce[i].rect)) << name << " " << dialog << " control " << ce[i].id;
      }
      RECT re, rp;
      GetClientRect(we, &re);
      GetClientRect(wp, &rp);
      EXPECT_TRUE(EqualRect(&rp, &re)) << name << " " << dialog;
      DestroyWindow(we);
      DestroyWindow(wp);
    }
    FreeLibrary(p);
  }
  FreeLibrary(english);
}

// A text fits when the control's client area holds it in the dialog's font, wrapped where the
// control wraps (multi-line labels) and on one line otherwise; buttons keep a margin for their frame.
TEST(LanguagePackages, EveryTextFitsItsControl) {
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    for (const char* dialog : kDialogs) {
      HWND w = Build(p, dialog);
      ASSERT_TRUE(w);
      HFONT font = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
      for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char text[512];
        if (GetWindowTextA(c, text, sizeof text) <= 0) continue;
        char cls[32];
        GetClassNameA(c, cls, sizeof cls);
        if (lstrcmpiA(cls, "Edit") == 0) continue;
        LONG style = GetWindowLongA(c, GWL_STYLE);
        bool button = lstrcmpiA(cls, "Button") == 0;
        bool wraps = !button && (style & SS_TYPEMASK) <= SS_RIGHT;  // LTEXT, CTEXT, RTEXT wrap
        int id = GetDlgCtrlID(c);
        if (id == 1018 || id == 1019) continue;  // the brand labels get their own large font
        RECT client;
        GetClientRect(c, &client);
        int margin = button ? 6 : 0;
        HDC dc = GetDC(c);
        HGDIOBJ old = SelectObject(dc, font);
        RECT need = {0, 0, client.right - margin, 0};
        std::string shown(text);
        for (size_t a; (a = shown.find('&')) != std::string::npos;) shown.erase(a, 1);
        DrawTextA(dc, shown.c_str(), -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        ReleaseDC(c, dc);
        EXPECT_LE(need.right, client.right - margin) << name << " " << dialog << " \"" << text << "\" is too wide";
        EXPECT_LE(need.bottom, client.bottom) << name << " " << dialog << " \"" << text << "\" is too tall";
      }
      DestroyWindow(w);
    }
    FreeLibrary(p);
  }
}

}  // namespace
