// The language packages as the application and the framework read them: every string id, every
// dialog with a valid description whose controls exist in its template, and every text of a
// dialog fitting its control.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/dialog/quen_description.h"

namespace {

const char* const kPackages[] = {"TavrinEn"};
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

TEST(LanguagePackages, EveryStringIdHasAText) {
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    for (UINT id = 3001; id <= 3026; ++id) {
      char text[256];
      EXPECT_GT(LoadStringA(p, id, text, sizeof text), 0) << name << " " << id;
    }
    FreeLibrary(p);
  }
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
