// The language packages as the application and the framework read them: every string id with a
// text whose conversions are those its message is filled with, every dialog with a valid description
// whose controls exist in its template and are the same in every package, and every text of a dialog
// fitting its control, and every text of the menu fitting the menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/menu_texts.h"
#include "app/messages.h"
#include "drive/status_words.h"
#include "framework/dialog/quen_description.h"
#include "layout/panel_ids.h"
#include "res/tavrin_resources.h"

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

// The application reads messages into 256-byte buffers, status texts (the status line's words and
// the other texts the status line shows among them) and dialog titles into 64-byte ones, and menu
// texts into buffers of MENU_TEXT_SIZE; a longer text would be cut.
int TextLimit(UINT id) {
  if (id >= MSG_MENU_FIRST && id <= MSG_MENU_LAST) return MENU_TEXT_SIZE - 1;
  if (id >= MSG_STATUS_SERVING && id <= MSG_TITLE_OPEN_DISK) return 63;
  if (id >= MSG_STATUS_FIRST_WORDS && id <= MSG_STATUS_LAST_WORDS) return 63;
  if (id == MSG_STATUS_CABLE_LOST) return 63;
  return 255;
}

// Every id the application reads.
std::vector<UINT> TextIds() {
  std::vector<UINT> ids;
  for (UINT id = MSG_CAPTION; id <= MSG_LAST; ++id)
    if (MessageIdKnown(static_cast<int32_t>(id))) ids.push_back(id);
  return ids;
}

TEST(LanguagePackages, EveryStringIdHasATextFilledByItsArguments) {
  HMODULE english = Load("TavrinEn");
  ASSERT_TRUE(english);
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    for (UINT id : TextIds()) {
      char text[1024];
      int n = LoadStringA(p, id, text, sizeof text);
      EXPECT_GT(n, 0) << name << " " << id;
      EXPECT_LE(n, TextLimit(id)) << name << " " << id << " is too long";
      EXPECT_EQ(FormatFitsArguments(text, MessageArgumentsOf(static_cast<int32_t>(id))), 1)
          << name << " " << id << ": \"" << text << "\"";
      // A text the same as the English one was left untranslated (the caption is the product's name;
      // Dutch Windows calls its Help menu "Help" too).
      char theirs[1024];
      bool sameWord = id == MSG_CAPTION || (std::strcmp(name, "TavrinNl") == 0 && id == MSG_MENU_HELP);
      if (std::strcmp(name, "TavrinEn") != 0 && !sameWord && LoadStringA(english, id, theirs, sizeof theirs) > 0) {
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

// The texts of the package under test, as LoadText gives the application those of the loaded one:
// what the menu's texts and the status line's words are read from in these tests.
HMODULE sourcePackage = nullptr;
int PackageSource(uint32_t id, char* buffer, int size) {
  int n = LoadStringA(sourcePackage, id, buffer, size);
  if (n <= 0) buffer[0] = 0;
  return n > 0 ? n : 0;
}

// ---- the menu ----

std::string MenuText(HMENU menu, UINT where, UINT flag) {
  char text[256] = "";
  GetMenuStringA(menu, where, text, sizeof text, flag);
  return text;
}

// The character after the one "&" of a label (lower case), or 0 when there is not exactly one.
char AccessKey(const std::string& label) {
  char key = 0;
  int count = 0;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (i + 1 < label.size() && label[i + 1] == '&') {
      ++i;
      continue;
    }
    ++count;
    if (i + 1 < label.size()) {
      char one[2] = {label[i + 1], 0};
      CharLowerA(one);  // the package's code page: Ü and ü are one key
      key = one[0];
    }
  }
  return count == 1 ? key : 0;
}

std::string Shown(std::string text) {
  for (size_t a; (a = text.find('&')) != std::string::npos;) text.erase(a, 1);
  return text;
}

int TextWidth(HDC dc, const std::string& text) {
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
  return r.right;
}

// The panel's menu in each package's language: every place of the table takes its package's text
// in place; each label has one access key, unique within its menu; the shortcut named after the
// tab is the accelerator's key; the menu bar holds File and Help in one row within the panel's
// width, and each drop-down entry (label, gap, shortcut) is no wider than the panel.
TEST(LanguagePackages, EveryMenuTextFitsTheMenu) {
  HACCEL accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), "IDR_MENU");
  ACCEL table[8];
  int accelCount = accelerators ? CopyAcceleratorTableA(accelerators, table, 8) : 0;
  ASSERT_EQ(accelCount, 1) << "the executable's accelerators";
  ASSERT_EQ(table[0].cmd, TAVRIN_CMD_NEW_DISK);
  ASSERT_EQ(table[0].key, 'N');
  NONCLIENTMETRICSA metrics;
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT menuFont = CreateFontIndirectA(&metrics.lfMenuFont);
  for (const char* name : kPackages) {
    SCOPED_TRACE(name);
    sourcePackage = Load(name);
    ASSERT_TRUE(sourcePackage);
    HWND w = Build(sourcePackage, "Emulator");
    ASSERT_TRUE(w);
    HMENU bar = GetMenu(w);
    ASSERT_TRUE(bar) << "the panel has the executable's menu";
    EXPECT_EQ(SetMenuTexts(bar, PackageSource), static_cast<int>(MENU_TEXT_PLACES));
    for (int i = 0; i < MENU_TEXT_PLACES; ++i) {
      const MenuTextPlace& place = kMenuTextPlaces[i];
      char want[MENU_TEXT_SIZE] = "";
      LoadStringA(sourcePackage, place.textId, want, sizeof want);
      EXPECT_EQ(MenuText(bar, place.where, place.inMenuBar ? MF_BYPOSITION : MF_BYCOMMAND), want) << place.textId;
    }
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, menuFont);
    RECT client;
    GetClientRect(w, &client);
    // The menu bar: each entry's text with the room Windows leaves around it (a menu check mark's
    // width on either side, the most any Windows gives), side by side.
    int room = 2 * GetSystemMetrics(SM_CXMENUCHECK);
    int barWidth = 0;
    std::string barKeys;
    for (int top = 0; top < 2; ++top) {
      std::string label = MenuText(bar, top, MF_BYPOSITION);
      char key = AccessKey(label);
      EXPECT_NE(key, 0) << "\"" << label << "\" has one access key";
      EXPECT_EQ(barKeys.find(key), std::string::npos) << "\"" << label << "\" shares its access key";
      barKeys += key;
      barWidth += TextWidth(dc, Shown(label)) + room;
      HMENU popup = GetSubMenu(bar, top);
      ASSERT_TRUE(popup);
      std::string keys;
      for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        if (GetMenuItemID(popup, i) == 0) continue;  // a separator
        std::string entry = MenuText(popup, i, MF_BYPOSITION);
        size_t tab = entry.find('\t');
        std::string text = entry.substr(0, tab);
        char k = AccessKey(text);
        EXPECT_NE(k, 0) << "\"" << text << "\" has one access key";
        EXPECT_EQ(keys.find(k), std::string::npos) << "\"" << text << "\" shares its access key";
        keys += k;
        int width = TextWidth(dc, Shown(text)) + room;
        UINT id = GetMenuItemID(popup, i);
        if (id == TAVRIN_CMD_NEW_DISK || id == TAVRIN_CMD_EXIT) {
          ASSERT_NE(tab, std::string::npos) << "\"" << entry << "\" names its shortcut after a tab";
          std::string hint = entry.substr(tab + 1);
          const std::string key = id == TAVRIN_CMD_NEW_DISK ? "+N" : "+F4";
          EXPECT_GT(hint.size(), key.size()) << "\"" << hint << "\" names a modifier";
          EXPECT_EQ(hint.compare(hint.size() - std::min(hint.size(), key.size()), std::string::npos, key), 0)
              << "\"" << hint << "\" is not the shortcut's key " << key;
          width += TextWidth(dc, " ") * 4 + TextWidth(dc, hint);
        }
        EXPECT_LE(width, client.right) << "\"" << entry << "\" is wider than the panel";
      }
    }
    EXPECT_LE(barWidth, client.right) << "the menu bar needs a second row";
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    DestroyWindow(w);
    FreeLibrary(sourcePackage);
    sourcePackage = nullptr;
  }
  DeleteObject(menuFont);
}

// ---- The status line ----

// Every command and every kind of refusal, as the machine sends it and the drive answers it.
struct StatusCase {
  const char* block;
  const char* refusal;  // null: the command's own words; "": a transfer broken off
  int sector;           // the sector number the words carry, -1 none
  const char* echo;
};
const StatusCase kStatusCases[] = {
    {"R5\r", nullptr, 5, "R5"},          {"W12\r", nullptr, 12, "W12"},      {"X3\r", nullptr, 3, "X3"},
    {"A7\r", nullptr, 7, "A7"},          {"B0\r", nullptr, 0, "B0"},         {"C79\r", nullptr, 79, "C79"},
    {"S\r", nullptr, -1, "S"},           {"F5\r", nullptr, -1, "F5"},        {"G5\r", nullptr, -1, "G5"},
    {"D\r", nullptr, -1, "D"},           {"M\r", nullptr, -1, "M"},          {"Q19200\r", nullptr, -1, "Q19200"},
    {"Zabc\r", nullptr, -1, "Zabc"},     {"R5\r", "D1FF0000", -1, "R5"},     {"F5\r", "D1000000", -1, "F5"},
    {"S\r", "D8FF0000", -1, "S"},        {"W5\r", "A5FF0000", -1, "W5"},     {"A5\r", "A0FF0000", -1, "A5"},
    {"S\r", "D9FF0000", -1, "S"},        {"R80\r", "13FF0400", 80, "R80"},   {"Ra\r", "21FF0400", -1, "Ra"},
    {"S\r", "3CFF0400", -1, "S"},        {"F\r", "33000000", -1, "F"},       {"M1\r", "37000000", -1, "M1"},
    {"D5\r", "38000000", -1, "D5"},      {"S5\r", "3D000000", -1, "S5"},     {"A5\rX", "C1000000", -1, "A5"},
    {"W5\r", "", -1, "W5"},              {"R5\r", "", -1, "R5"},
};

int MakeWords(const StatusCase& c, char* out, size_t size, StatusTextSource source) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(c.block);
  uint32_t length = static_cast<uint32_t>(std::strlen(c.block));
  if (c.refusal == nullptr) return CommandWords(block, length, out, size, source);
  return AnswerWords(block, length, c.refusal, 0, out, size, source);
}

// In every package, every command and every refusal has words, with the command as it came in them
// and the sector number where there is one; the English package says exactly what tavrin-drive's
// built-in English says.
TEST(LanguagePackages, TheStatusLineSaysEveryCommandAndRefusalInWords) {
  for (const char* name : kPackages) {
    sourcePackage = Load(name);
    ASSERT_TRUE(sourcePackage) << name;
    for (const StatusCase& c : kStatusCases) {
      char words[kStatusWordsSize];
      ASSERT_EQ(MakeWords(c, words, sizeof words, PackageSource), 1) << name << " " << c.block << " " << c.refusal;
      std::string w(words);
      EXPECT_NE(w.find(std::string("(") + c.echo + ")"), std::string::npos) << name << " \"" << w << "\"";
      if (c.sector >= 0) EXPECT_NE(w.find(std::to_string(c.sector)), std::string::npos) << name << " \"" << w << "\"";
      if (std::strcmp(name, "TavrinEn") == 0) {
        char builtin[kStatusWordsSize];
        ASSERT_EQ(MakeWords(c, builtin, sizeof builtin, LoadText), 1);
        EXPECT_STREQ(words, builtin);
      }
    }
    FreeLibrary(sourcePackage);
    sourcePackage = nullptr;
  }
}

// Every status text of every package fits the status field in the panel's font, filled with its
// widest arguments: the widest sector number a command can carry (0 to 165) and the widest command
// the words can show: as many characters as they keep of it, the widest command letter (W) followed
// by the widest of the digits and hex digits that the machine's parameters are made of.
TEST(LanguagePackages, EveryStatusTextFitsTheStatusLine) {
  for (const char* name : kPackages) {
    HMODULE p = Load(name);
    ASSERT_TRUE(p) << name;
    HWND w = Build(p, "Emulator");
    ASSERT_TRUE(w) << name;
    HWND field = GetDlgItem(w, IDC_STATUS);
    ASSERT_TRUE(field) << name;
    RECT client;
    GetClientRect(field, &client);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
    HDC dc = GetDC(field);
    HGDIOBJ old = SelectObject(dc, font);
    char widestDigit = '0';
    for (char ch : std::string("0123456789ABCDEF")) {
      if (TextWidth(dc, std::string(1, ch)) > TextWidth(dc, std::string(1, widestDigit))) widestDigit = ch;
    }
    char widestLetter = 'A';
    for (char ch : std::string("ABCDFGMQRSWXZ")) {
      if (TextWidth(dc, std::string(1, ch)) > TextWidth(dc, std::string(1, widestLetter))) widestLetter = ch;
    }
    const std::string echo = std::string(1, widestLetter) + std::string(kStatusEchoChars - 1, widestDigit);
    std::vector<UINT> ids = {MSG_STATUS_SERVING, MSG_STATUS_STOPPED, MSG_STATUS_CABLE_LOST};
    for (UINT id = MSG_STATUS_FIRST_WORDS; id <= MSG_STATUS_LAST_WORDS; ++id) ids.push_back(id);
    int widestRoom = 0;
    for (UINT id : ids) {
      char text[256];
      ASSERT_GT(LoadStringA(p, id, text, sizeof text), 0) << name << " " << id;
      MessageArguments arguments = MessageArgumentsOf(static_cast<int32_t>(id));
      ASSERT_EQ(FormatFitsArguments(text, arguments), 1) << name << " " << id;
      int widest = 0;
      std::string shown;
      for (int sector = 0; sector <= (arguments == MESSAGE_ARGUMENTS_NUMBER_AND_TEXT ? 165 : 0); ++sector) {
        char filled[512];
        if (arguments == MESSAGE_ARGUMENTS_NUMBER_AND_TEXT)
          std::snprintf(filled, sizeof filled, text, sector, echo.c_str());
        else if (arguments == MESSAGE_ARGUMENTS_TEXT)
          std::snprintf(filled, sizeof filled, text, echo.c_str());
        else
          std::snprintf(filled, sizeof filled, "%s", text);
        int width = TextWidth(dc, filled);
        if (width > widest) {
          widest = width;
          shown = filled;
        }
      }
      EXPECT_LE(widest, client.right) << name << " " << id << " \"" << shown << "\" is too wide for the status line";
      if (widest > widestRoom) widestRoom = widest;
    }
    std::printf("%s: widest status text %d of %d pixels\n", name, widestRoom, static_cast<int>(client.right));
    SelectObject(dc, old);
    ReleaseDC(field, dc);
    DestroyWindow(w);
    FreeLibrary(p);
  }
}

}  // namespace
