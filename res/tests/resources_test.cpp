// Reads the executable's resources back from this test program, which links them in: the bitmaps
// (both programs), and with TAVRIN_TEST_FULL_RESOURCES the menu, accelerators, icon, version and
// manifest of Tavrin.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "tavrin_resources.h"

namespace {

// A null module name yields the handle of the running program itself, so every lookup below
// searches the resources linked into this test. GetModuleHandleA takes no reference, and the
// handle must not be freed.
HINSTANCE self() { return GetModuleHandleA(nullptr); }

// The raw BITMAPINFOHEADER of a bitmap resource, as stored.
const BITMAPINFOHEADER* rawBitmap(const char* name) {
  // RT_BITMAP is an integer packed into a pointer, whose type follows the UNICODE setting; the
  // cast makes it fit the A function either way.
  HRSRC found = FindResourceA(self(), name, reinterpret_cast<LPCSTR>(RT_BITMAP));
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(self(), found);
  // A resource shorter than the header answers null, so callers may read each header field once
  // the pointer is not null.
  if (!loaded || SizeofResource(self(), found) < sizeof(BITMAPINFOHEADER)) return nullptr;
  // The data belongs to the loaded module: the pointer stays valid while the program runs and
  // nothing is released.
  return static_cast<const BITMAPINFOHEADER*>(LockResource(loaded));
}

// Holds a bitmap selected into a memory DC for as long as the object lives. The bitmap must not be
// selected into another DC meanwhile, and must be deleted only after this object is gone.
struct PixelReader {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  explicit PixelReader(HBITMAP bitmap) { old = SelectObject(dc, bitmap); }
  ~PixelReader() {
    // The old bitmap goes back first, which frees the tested one from the DC before the DC is
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

// Dimensions are taken from the loaded bitmap, but the colour depth from the stored header,
// because LoadBitmapA converts the image to the display's format and its depth would say nothing
// about the resource.
TEST(Bitmaps, SizesAndSixteenColours) {
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {
      {MAKEINTRESOURCEA(TAVRIN_BITMAP_FALLBACK), 1, 1},
      {MAKEINTRESOURCEA(TAVRIN_BITMAP_NOT_FOUND), 55, 33},
      {"IDB_QUESTION", 32, 32},
  };
  for (const Case& c : cases) {
    // A name may be a number in pointer form; building a std::string from that would read memory
    // at address 114 or 115, so numbers are converted as integers.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name))
                                        : std::string(c.name));
    HBITMAP bitmap = LoadBitmapA(self(), c.name);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    DeleteObject(bitmap);

    const BITMAPINFOHEADER* raw = rawBitmap(c.name);
    ASSERT_NE(raw, nullptr);
    // A size of 40 means the plain BITMAPINFOHEADER, so the colour table starts right behind it.
    // Four bits per pixel give the 16 colours.
    EXPECT_EQ(raw->biSize, 40u);
    EXPECT_EQ(raw->biBitCount, 4);
    EXPECT_EQ(raw->biCompression, static_cast<DWORD>(BI_RGB));
  }
}

// Checks the pixel twice: as GDI draws it, and as colour index and colour table in the stored
// bytes.
TEST(Bitmaps, FallbackIsOneBlackPixel) {
  HBITMAP bitmap = LoadBitmapA(self(), MAKEINTRESOURCEA(TAVRIN_BITMAP_FALLBACK));
  ASSERT_NE(bitmap, nullptr);
  {
    // The inner block ends the reader before DeleteObject, which fails on a bitmap still selected
    // into a DC.
    PixelReader pixels(bitmap);
    EXPECT_EQ(pixels.at(0, 0), RGB(0, 0, 0));
  }
  DeleteObject(bitmap);

  const BITMAPINFOHEADER* raw = rawBitmap(MAKEINTRESOURCEA(TAVRIN_BITMAP_FALLBACK));
  ASSERT_NE(raw, nullptr);
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(raw + 1);
  // The pixels follow 16 table entries of 4 bytes, so they begin at byte 40 + 64 = 104 of the
  // resource.
  const uint8_t* pixel = reinterpret_cast<const uint8_t*>(table + 16);
  // With 4 bits per pixel the leftmost pixel is in the high half of the byte.
  EXPECT_EQ(pixel[0] >> 4, 0) << "colour index 0";
  // The OR is 0 only if all three components are 0; the AND for entry 15 is 255 only if all three
  // are 255.
  EXPECT_EQ(table[0].rgbRed | table[0].rgbGreen | table[0].rgbBlue, 0) << "index 0 is black";
  EXPECT_EQ(table[15].rgbRed & table[15].rgbGreen & table[15].rgbBlue, 255) << "standard table";
}

TEST(Bitmaps, NotFoundIsBlackOnWhite) {
  HBITMAP bitmap = LoadBitmapA(self(), MAKEINTRESOURCEA(TAVRIN_BITMAP_NOT_FOUND));
  ASSERT_NE(bitmap, nullptr);
  int black = 0, white = 0, other = 0;
  {
    PixelReader pixels(bitmap);
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 55; ++x) {
        // The conditional selects one of the three counters itself, and ++ raises it. A point
        // outside the bitmap reads as CLR_INVALID and lands in `other`, so an image that is too
        // small fails too.
        COLORREF c = pixels.at(x, y);
        (c == RGB(0, 0, 0) ? black : c == RGB(255, 255, 255) ? white : other)++;
      }
    EXPECT_EQ(pixels.at(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixels.at(54, 32), RGB(255, 255, 255));
  }
  DeleteObject(bitmap);
  EXPECT_EQ(other, 0);
  // Of the 55 x 33 = 1815 pixels, more than 150 must be black, which a blank image fails, and
  // white must still outnumber black.
  EXPECT_GT(black, 150);
  EXPECT_GT(white, black);
}

#if TAVRIN_TEST_FULL_RESOURCES

TEST(Menu, PopupsItemsAndIdentifiers) {
  HMENU menu = LoadMenuA(self(), "IDR_MENU");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  struct Item {
    int popup;
    UINT id;  // 0 for the separator
    const char* text;
  } items[] = {
      {0, TAVRIN_CMD_NEW_DISK, "&New Disk..."},
      {0, 0, nullptr},
      {0, TAVRIN_CMD_EXIT, "E&xit\tAlt F4"},
      {1, TAVRIN_CMD_HELP_CONTENTS, "&Contents"},
      {1, TAVRIN_CMD_ABOUT, "&About Tavrin..."},
  };
  const char* popups[] = {"&File", "&Help"};
  // Items seen so far per pop-up. The count doubles as the next item's position, so `items` must
  // list each pop-up in menu order: "E&xit" is the third entry for pop-up 0 and gets position 2.
  int counts[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    char text[64] = "";
    GetMenuStringA(menu, p, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, popups[p]);
    ASSERT_NE(GetSubMenu(menu, p), nullptr);
  }
  for (const Item& item : items) {
    HMENU popup = GetSubMenu(menu, item.popup);
    int position = counts[item.popup]++;
    SCOPED_TRACE(std::string(popups[item.popup]) + " item " + std::to_string(position));
    char text[64] = "";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    // On input cch is the capacity of the buffer; GetMenuItemInfoA overwrites it with the text's
    // length, so the structure is built anew for each item.
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(popup, position, TRUE, &info));
    if (!item.text) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR);
      continue;
    }
    EXPECT_FALSE(info.fType & MFT_SEPARATOR);
    EXPECT_EQ(info.wID, item.id);
    EXPECT_STREQ(text, item.text);
  }
  // The counters have reached 3 and 2 here; a surplus item at the end of a pop-up, which the loop
  // never visits, shows up as a larger count.
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), counts[0]);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 1)), counts[1]);
  DestroyMenu(menu);
}

// Carries the command from the window procedure to commandFor. TranslateAcceleratorA sends
// WM_COMMAND directly to the window procedure, so the value is there when it returns and no
// message loop is needed.
UINT lastCommand = 0;
LRESULT CALLBACK commandWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The low word is the identifier; for an accelerator the high word is 1 and would spoil the
  // comparison.
  if (message == WM_COMMAND) lastCommand = LOWORD(wParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Whether the accelerator table turns a key press of `key`, with Control held or not, into a command.
UINT commandFor(HACCEL table, HWND window, WPARAM key, bool control) {
  BYTE keys[256] = {};
  // The high bit, 0x80, marks a key as held down in the thread's keyboard state, where the
  // modifiers of an accelerator are looked up.
  if (control) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
  SetKeyboardState(keys);
  // Cleared for each key press, so a result of 0 means that no command arrived.
  lastCommand = 0;
  MSG msg{};
  msg.hwnd = window;
  msg.message = WM_KEYDOWN;
  msg.wParam = key;
  msg.lParam = 1;
  TranslateAcceleratorA(window, table, &msg);
  // Releases Control again, so the state of one call does not reach the next.
  BYTE none[256] = {};
  SetKeyboardState(none);
  return lastCommand;
}

TEST(Accelerators, CtrlNIsNewDisk) {
  HACCEL table = LoadAcceleratorsA(self(), "IDR_MENU");
  ASSERT_NE(table, nullptr);
  ACCEL entries[4]{};
  // The buffer has room for four entries, so a table with more than one would be copied and
  // counted as such, not cut to 1.
  ASSERT_EQ(CopyAcceleratorTableA(table, entries, 4), 1);
  // The mask ignores other flag bits such as FNOINVERT, yet an added Shift or Alt still fails.
  EXPECT_EQ(entries[0].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL);
  EXPECT_EQ(entries[0].key, 'N');
  EXPECT_EQ(entries[0].cmd, TAVRIN_CMD_NEW_DISK);

  WNDCLASSA wc{};
  wc.lpfnWndProc = commandWndProc;
  wc.hInstance = self();
  wc.lpszClassName = "TavrinAcceleratorTest";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND window = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              self(), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(commandFor(table, window, 'N', true), static_cast<UINT>(TAVRIN_CMD_NEW_DISK));
  // Counter-checks: the right key without Control, then Control with another key, must both give
  // nothing.
  EXPECT_EQ(commandFor(table, window, 'N', false), 0u);
  EXPECT_EQ(commandFor(table, window, 'M', true), 0u);
  DestroyWindow(window);
  // A class can be unregistered only once its windows are destroyed.
  UnregisterClassA(wc.lpszClassName, self());
}

TEST(Icon, BothSizesUnderIdentifierOne) {
  HRSRC group = FindResourceA(self(), MAKEINTRESOURCEA(IDI_TAVRIN),
                              reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
  ASSERT_NE(group, nullptr);
  const uint8_t* dir = static_cast<const uint8_t*>(LockResource(LoadResource(self(), group)));
  ASSERT_NE(dir, nullptr);
  uint16_t count = 0;
  // The icon directory starts with three 16-bit words: reserved, type and the image count at
  // offset 4.
  std::memcpy(&count, dir + 4, 2);
  ASSERT_EQ(count, 2);
  // Each group entry is 14 bytes from offset 6; its first byte is the width.
  int widths = dir[6] + dir[6 + 14] * 100;
  // Width one plus 100 times width two accepts either order: 32 then 16 gives 1632, 16 then 32
  // gives 3216.
  EXPECT_TRUE(widths == 32 + 16 * 100 || widths == 16 + 32 * 100) << widths;

  // LoadImageA can scale an image to the requested size, so this loop shows that both sizes load;
  // the directory check above shows that both are stored.
  for (int size : {32, 16}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(
        LoadImageA(self(), MAKEINTRESOURCEA(IDI_TAVRIN), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(info.hbmColor, nullptr);
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    // GetIconInfo creates copies of both bitmaps, which the caller must delete apart from the
    // icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST(Version, OneTranslationAndTheProjectVersion) {
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_GT(size, 0u);
  // The string serves as a writable buffer. VerQueryValueA returns pointers into it, so it must
  // outlive all values read below.
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, &block[0]));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(&block[0], "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u) << "exactly one translation";
  uint32_t translation = 0;
  std::memcpy(&translation, value, 4);
  // Language comes first and code page second, so the little-endian value is 0x04E40409. Written
  // language first, the pair forms the "040904E4" of the keys below.
  EXPECT_EQ(translation & 0xFFFF, 0x0409u);
  EXPECT_EQ(translation >> 16, 0x04E4u);

  struct Case {
    const char* name;
    const char* expected;
  } strings[] = {
      {"ProductVersion", TAVRIN_TEST_VERSION},
      {"FileVersion", TAVRIN_TEST_VERSION},
      {"CompanyName", "Velmarsh"},
      {"ProductName", "Tavrin"},
  };
  for (const Case& c : strings) {
    SCOPED_TRACE(c.name);
    std::string key = std::string("\\StringFileInfo\\040904E4\\") + c.name;
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(&block[0], key.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, c.expected);
  }
  for (const char* name : {"FileDescription", "LegalCopyright"}) {
    std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(&block[0], key.c_str(), reinterpret_cast<void**>(&text), &length))
        << name;
    EXPECT_GT(std::strlen(text), 0u) << name;
  }

  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first: version 2.5.3 would give ms 0x00020005 and ls 0x00030000.
  const DWORD ms = MAKELONG(TAVRIN_TEST_VERSION_MINOR, TAVRIN_TEST_VERSION_MAJOR);
  const DWORD ls = MAKELONG(0, TAVRIN_TEST_VERSION_PATCH);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

std::string manifestText() {
  HRSRC found = FindResourceA(self(), MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
  if (!found) return "";
  const char* text = static_cast<const char*>(LockResource(LoadResource(self(), found)));
  // Resource data has no terminator, so the length comes from SizeofResource.
  return text ? std::string(text, SizeofResource(self(), found)) : "";
}

TEST(Manifest, CommonControlsSixAndNoExecutionLevel) {
  std::string text = manifestText();
  // The searches for absent words below would succeed on an empty text, so a missing manifest has
  // to stop the test here.
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
  // Any execution level, even asInvoker, ends the redirection of the profile files' writes.
  EXPECT_EQ(text.find("trustInfo"), std::string::npos);
  EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(text.find("dpiAware"), std::string::npos);
}

TEST(Manifest, TheProgramGetsCommonControlsSix) {
  // The side-by-side copy of version 6 is loaded instead of the system folder's version 5. (Wine's
  // copy answers DllGetVersion with 5.81 as well, so the file it comes from is what tells.)
  HMODULE controls = LoadLibraryA("comctl32.dll");
  ASSERT_NE(controls, nullptr);
  char path[MAX_PATH] = "";
  // The path must be read before FreeLibrary, while the module handle is sure to be valid.
  GetModuleFileNameA(controls, path, sizeof path);
  FreeLibrary(controls);
  std::string lower(path);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // path bytes above 127 can be.
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos)
      << path;
}

#else

// Built when TAVRIN_TEST_FULL_RESOURCES is off: the menu, manifest and version information must be
// absent from a program that links just the bitmaps.
TEST(Bitmaps, NothingButTheBitmaps) {
  EXPECT_EQ(FindResourceA(self(), "IDR_MENU", reinterpret_cast<LPCSTR>(RT_MENU)), nullptr);
  EXPECT_EQ(FindResourceA(self(), MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST)),
            nullptr);
  EXPECT_EQ(FindResourceA(self(), MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_VERSION)),
            nullptr);
}

#endif

}  // namespace
