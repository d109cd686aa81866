// The panel's decorations in a real dialog of the framework, read back from what the platform draws:
// pixels through the control window's device context after the control has painted (GetPixel), fonts
// through GetObject and the face the platform chose.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/store/varn.h"
#include "panel/decorations.h"
#include "panel_dialog_harness.h"
#include "panel_test_ids.h"

namespace {

// Wine has no Times New Roman of its own: scripts/wine-run maps it to Liberation Serif in the prefix.
const char kNoSerif[] = " (is Times New Roman installed, or replaced in the Wine prefix?)";

// COLORREF keeps red in the low byte, then green, then blue, so pure red is the number 255 and the
// fields below can hold a colour as decimal text.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
// 192 * 65536 + 128 * 256 + 0 gives the decimal number used as the Eject field's text.
const COLORREF kEjectBlue = RGB(0, 128, 192);  // 12615680

// Colours are compared as text so that a failure shows them in hexadecimal. The digits come out as
// blue, green, red: kRed prints as 0000FF and kEjectBlue as C08000.
std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(c));
  return text;
}

// Each test declares its Store before it runs the dialog, so the handle stays open while the
// dialog uses it and is closed when the test's scope ends, also after a failed assertion.
struct Store {
  VarnStore handle = varnOpen("appmain:Perm");
  ~Store() { varnClose(handle); }
  std::string Get(const char* field) const {
    // Starts empty, so a field for which nothing is written into the buffer reads as "".
    char value[256] = "";
    varnGetString(handle, field, value, sizeof value);
    return value;
  }
};

RECT Client(HWND window) {
  // If GetClientRect fails, the zero rectangle remains, and ExpectArea then rejects it as too
  // small instead of sampling it.
  RECT r = {0, 0, 0, 0};
  GetClientRect(window, &r);
  return r;
}

// Every pixel of the area, sampled on a grid that includes its edges, has `colour`.
void ExpectArea(HWND control, RECT area, COLORREF colour, const std::string& what) {
  // At least three pixels each way keep the first, middle and last samples distinct. A failed
  // ASSERT leaves this helper only; the calling test goes on.
  ASSERT_GT(area.right - area.left, 2) << what;
  ASSERT_GT(area.bottom - area.top, 2) << what;
  // The right and bottom of a RECT lie just outside the area, hence the - 1: a width from 0 to 10
  // is sampled at 0, 5 and 9.
  int xs[] = {area.left, (area.left + area.right) / 2, area.right - 1};
  int ys[] = {area.top, (area.top + area.bottom) / 2, area.bottom - 1};
  for (int x : xs) {
    for (int y : ys) {
      EXPECT_EQ(Hex(colour), Hex(PixelAt(control, x, y))) << what << " at " << x << "," << y;
    }
  }
}

int DisplayPixelsPerInch() {
  // An information context is enough to ask for device data; nothing is drawn with it.
  HDC context = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  int dpi = GetDeviceCaps(context, LOGPIXELSY);
  DeleteDC(context);
  return dpi;
}

// The face the platform really uses for `font`, and its metrics.
std::string ChosenFace(HFONT font, TEXTMETRICA* metrics) {
  HDC context = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  // The platform settles on a real face only when the font is selected into a context, so both the
  // name and the metrics must be read between the two SelectObject calls.
  HGDIOBJ before = SelectObject(context, font);
  char face[32] = "";
  GetTextFaceA(context, sizeof face, face);
  GetTextMetricsA(context, metrics);
  // The font goes out of the context before the context is deleted, so the caller can still use or
  // delete it.
  SelectObject(context, before);
  DeleteDC(context);
  return face;
}

// The routed colour button: its own callback (as the Eject button's is) with the colour button as
// its parent procedure, and a memory block of its own that the parent must leave alone.
unsigned char* routedMemory = nullptr;

}  // namespace

extern "C" __declspec(dllexport) int32_t __stdcall T_EjectLike(QuenCtl control, int32_t event, int32_t length,
                                                                char* text) {
  // The parent is set while the control is being created, and the same event then goes on to
  // quenCtlDefProc like the others.
  if (event == QE_CREATE) {
    quenCtlSetParentProc(control, "=CB_NewColor", 0);
    routedMemory = static_cast<unsigned char*>(quenCtlMemAlloc(control, 16));
    // The pattern lets the button test notice a write to any of the 16 bytes that changes it. If
    // the allocation gave null, routedMemory stays null and that test stops at its ASSERT.
    if (routedMemory) std::memset(routedMemory, 0xA5, 16);
  }
  return quenCtlDefProc(control, event, length, text);
}

// A swatch whose initialisation arrives twice.
QuenCtl twiceControl = nullptr;

extern "C" __declspec(dllexport) int32_t __stdcall T_InitTwice(QuenCtl control, int32_t event, int32_t length,
                                                                char* text) {
  if (event == QE_INIT) {
    // Kept so that a test can send this control a QE_DESTROY itself. The value is of use only
    // while the dialog that set it is running.
    twiceControl = control;
    // The first result is dropped; the call below handles the same event again and its result is
    // the one returned.
    CB_Color(control, event, length, text);
  }
  return CB_Color(control, event, length, text);
}

TEST(ColourText, ReadLikeAtol) {
  struct Case {
    const char* text;
    COLORREF colour;
  } cases[] = {
      {"255", 0x0000FF},        {"64", 0x000040},        {"12615680", 0xC08000}, {"16777215", 0xFFFFFF},
      {" \t+255", 0x0000FF},    {"255 red", 0x0000FF},   {"0x10", 0},            {"", 0},
      {"none", 0},              {"-1", 0xFFFFFFFF},      {"99999999999", 0x7FFFFFFF},
  };
  // Reading stops at the first character that is not a digit, so "255 red" gives 255 and "0x10"
  // gives 0. Too large a number stops at 0x7FFFFFFF, and -1 sets all 32 bits.
  for (const Case& c : cases) EXPECT_EQ(Hex(c.colour), Hex(ColorFromText(c.text))) << '"' << c.text << '"';
  EXPECT_EQ(0u, ColorFromText(nullptr));
}

TEST(ColourSwatch, PaintsItsWholeClientAreaInTheValuesColour) {
  Store store;
  // Counts the calls of the step: without the check at the end, a dialog that never came up would
  // pass with nothing tested.
  int ran = 0;
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    ++ran;
    // Never given a value: white.
    HWND blank = PaintedControl(d, ID_BLANK);
    ExpectArea(blank, Client(blank), kWhite, "swatch without a value");
    HWND lamp = PaintedControl(d, ID_LAMP);
    ExpectArea(lamp, Client(lamp), kWhite, "lamp before its first value");

    struct Case {
      const char* text;
      COLORREF colour;
    } cases[] = {
        {"255", RGB(255, 0, 0)},    {"64", RGB(64, 0, 0)}, {"16777215", kWhite},
        {"", RGB(0, 0, 0)},         {" 12615680", kEjectBlue}, {"no digits", RGB(0, 0, 0)},
    };
    // A field set to "" is not the same as one never set: the first paints black, as the number 0,
    // the second white. The window handle taken above serves for all cases, since the dialog stays
    // up.
    for (const Case& c : cases) {
      varnSetString(d.store, "Access", c.text);
      Pump();
      PaintedControl(d, ID_LAMP);
      ExpectArea(lamp, Client(lamp), c.colour, std::string("Access = \"") + c.text + "\"");
    }
  });
  EXPECT_EQ(1, ran);
}

// The lamp follows its drive's power: unlit while ZI100Power is empty, whatever Access holds (the
// value a session left behind included), dark red while on before the drive set Access, and the
// value's colour while on. The plain swatch beside it, bound to the same field, ignores the power.
TEST(ColourSwatch, ALampIsUnlitWhileItsDriveIsOff) {
  Store store;
  // Both fields are emptied before the dialog exists, because the first two checks need controls
  // that have not been given a value.
  varnSetItem(store.handle, "ZI100Power", nullptr, 0);
  varnSetItem(store.handle, "Access", nullptr, 0);
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    HWND lamp = PaintedControl(d, ID_POWERLAMP);
    ExpectArea(lamp, Client(lamp), LAMP_UNLIT, "lamp of a drive that is off, before any value");
    HWND plain = PaintedControl(d, ID_LAMP);
    ExpectArea(plain, Client(plain), kWhite, "plain swatch before any value");
    struct Step {
      const char* power;   // ZI100Power, null: cleared
      const char* access;  // Access, null: left as it is
      COLORREF lamp;
      const char* what;
    } steps[] = {
        {"1", nullptr, RGB(64, 0, 0), "switched on, no transfer yet"},
        {"1", "255", RGB(255, 0, 0), "a transfer"},
        {"1", "64", RGB(64, 0, 0), "the transfer done"},
        {nullptr, nullptr, LAMP_UNLIT, "switched off after a session (Access still 64)"},
        {nullptr, "255", LAMP_UNLIT, "Access changed while off"},
        {"1", nullptr, RGB(255, 0, 0), "on again: the value's colour"},
        {"1", "64", RGB(64, 0, 0), "done again"},
        {"", nullptr, LAMP_UNLIT, "power made empty"},
    };
    // The steps build on each other, so their order matters. Access set to 255 while the power is
    // off shows nothing then, but gives the red of the next step, which only switches the power
    // on.
    for (const Step& s : steps) {
      if (s.power) {
        varnSetString(d.store, "ZI100Power", s.power);
      } else {
        varnSetItem(d.store, "ZI100Power", nullptr, 0);
      }
      if (s.access) varnSetString(d.store, "Access", s.access);
      Pump();
      PaintedControl(d, ID_POWERLAMP);
      ExpectArea(lamp, Client(lamp), s.lamp, s.what);
      PaintedControl(d, ID_LAMP);
      const std::string access = store.Get("Access");
      // An empty Access here means it has had no value since it was cleared, which the plain
      // swatch shows as white. ColorFromText would turn the same empty text into black.
      ExpectArea(plain, Client(plain), access.empty() ? kWhite : ColorFromText(access.c_str()),
                 std::string("plain swatch: ") + s.what);
    }
  });
}

TEST(ColourSwatch, KeepsItsColourWhenTheControlRepaintsForAStateChange) {
  Store store;
  varnSetString(store.handle, "Access", "255");
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    HWND lamp = PaintedControl(d, ID_LAMP);
    ExpectArea(lamp, Client(lamp), kRed, "lamp");
    // Disabling and enabling make the static control draw itself at once, outside WM_PAINT.
    int lampIndex = quenGetIndexFromTag(d.probe, "Access");
    ASSERT_GE(lampIndex, 0);
    // First shown without full access, then full again, so a repaint is checked in both
    // directions.
    for (int access : {QUEN_ACCESS_SHOWN, QUEN_ACCESS_FULL}) {
      quenSetAccess(d.probe, lampIndex, access);
      Pump();
      PaintedControl(d, ID_LAMP);
      ExpectArea(lamp, Client(lamp), kRed, "lamp after access " + std::to_string(access));
    }
  });
}

TEST(ColourSwatch, InitialisedTwiceIsSubclassedOnceAndFreedAtTheEnd) {
  Store store;
  // Declared outside the step because the handle is looked at again once the dialog and its
  // controls are gone.
  HGLOBAL record = nullptr;
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    HWND twice = GetDlgItem(d.window, ID_TWICE);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(ColorWndProc), GetWindowLongPtrA(twice, GWLP_WNDPROC));
    record = GetPropA(twice, "hColor");
    ASSERT_NE(nullptr, record);
    ColorRecord* r = static_cast<ColorRecord*>(GlobalLock(record));
    ASSERT_NE(nullptr, r);
    // Copied out while the record is locked; the pointer r is not used after GlobalUnlock.
    WNDPROC previous = r->previous;
    GlobalUnlock(record);
    // A second subclass would have kept ColorWndProc as the previous procedure and painted forever.
    EXPECT_NE(reinterpret_cast<void*>(ColorWndProc), reinterpret_cast<void*>(previous));
    EXPECT_NE(nullptr, reinterpret_cast<void*>(previous));
    varnSetString(d.store, "Twice", "255");
    Pump();
    PaintedControl(d, ID_TWICE);
    ExpectArea(twice, Client(twice), kRed, "swatch initialised twice");
  });
  // GlobalSize also gives 0 for a null handle, so without this check the next one would pass when
  // no record was ever found.
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(0u, GlobalSize(record)) << "the record outlived its control";
}

TEST(ColourSwatch, DestroyedWhileItsWindowLivesGivesTheWindowBackFirst) {
  Store store;
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    HWND twice = GetDlgItem(d.window, ID_TWICE);
    HGLOBAL record = GetPropA(twice, "hColor");
    ASSERT_NE(nullptr, record);
    ColorRecord* r = static_cast<ColorRecord*>(GlobalLock(record));
    ASSERT_NE(nullptr, r);
    // The window's own procedure has to be read now: the record holding it is expected to be freed
    // by the QE_DESTROY below.
    LONG_PTR own = reinterpret_cast<LONG_PTR>(r->previous);
    GlobalUnlock(record);
    ASSERT_NE(nullptr, twiceControl);
    // The control goes away before its window does.
    CB_Color(twiceControl, QE_DESTROY, 0, nullptr);
    EXPECT_EQ(own, GetWindowLongPtrA(twice, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, GetPropA(twice, "hColor"));
    EXPECT_EQ(0u, GlobalSize(record));
    // The window goes on as the plain control it was.
    InvalidateRect(twice, nullptr, TRUE);
    // A swatch without a value paints white, so a pixel of another colour shows that the plain
    // control draws again. The invalidation above asks for the background to be erased too, which
    // removes what the swatch had drawn.
    PaintedControl(d, ID_TWICE);
    EXPECT_NE(Hex(kWhite), Hex(PixelAt(twice, 2, 2)));
  });
}

TEST(ColourButton, FillsItsFaceInsideA1PixelOutlineWithItsFieldsColour) {
  Store store;
  varnSetString(store.handle, "Eject", "12615680");
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    for (int id : {ID_COLOURBUTTON, ID_ROUTED}) {
      std::string what = id == ID_COLOURBUTTON ? "colour button" : "routed colour button";
      HWND button = PaintedControl(d, id);
      RECT face = Client(button);
      // Takes one pixel off each side, so a client area from 0 to 20 is checked from 1 to 19 and
      // the outline is left out.
      InflateRect(&face, -1, -1);
      ExpectArea(button, face, kEjectBlue, what);
      RECT all = Client(button);
      // Two opposite corners and the middles of the left and top edges. Only a difference from the
      // fill is asked for, not a particular outline colour.
      for (POINT p : {POINT{0, 0}, POINT{all.right - 1, all.bottom - 1}, POINT{0, all.bottom / 2},
                      POINT{all.right / 2, 0}}) {
        EXPECT_NE(Hex(kEjectBlue), Hex(PixelAt(button, p.x, p.y))) << what << " outline at " << p.x << "," << p.y;
      }
    }
    // The colour follows the field.
    varnSetString(d.store, "Eject", "255");
    Pump();
    HWND button = PaintedControl(d, ID_COLOURBUTTON);
    RECT face = Client(button);
    InflateRect(&face, -1, -1);
    ExpectArea(button, face, kRed, "colour button after its field changed");
    SaveWindowPicture(d.window, "panel_decorations.bmp");
    // The routed button's own memory (kept by the framework until the dialog is gone) is untouched.
    ASSERT_NE(nullptr, routedMemory);
    unsigned char expected[16];
    std::memset(expected, 0xA5, sizeof expected);
    EXPECT_EQ(0, std::memcmp(expected, routedMemory, sizeof expected)) << "the parent procedure wrote into its child's memory";
  });
}

TEST(ColourButton, PressedCopiesItsFieldsTextIntoNewColor) {
  Store store;
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    struct Case {
      const char* field;
      const char* newColor;
      bool painted;  // a colour to check on the face
      COLORREF colour;
    } cases[] = {
        {"12615680", "12615680", true, kEjectBlue},
        {"255 and more", "255 and more", true, kRed},
        {"123456789012345678", "123456789012345", false, 0},  // read at most 15 characters
        {"", "", true, RGB(0, 0, 0)},
    };
    // The text is copied as it stands, not as the number read from it: "255 and more" arrives
    // whole although only 255 makes the colour. Of the 18 digits the first 15 arrive, and that
    // case leaves the face unchecked.
    for (const Case& c : cases) {
      varnSetString(d.store, "Eject", c.field);
      // A known other value, so that a press which copies nothing is noticed, also in the case
      // that expects an empty NewColor.
      varnSetString(d.store, "NewColor", "before");
      Pump();
      HWND button = GetDlgItem(d.window, ID_COLOURBUTTON);
      SendMessageA(button, BM_CLICK, 0, 0);
      Pump();
      EXPECT_EQ(c.newColor, store.Get("NewColor")) << "Eject = \"" << c.field << '"';
      if (c.painted) {
        PaintedControl(d, ID_COLOURBUTTON);
        RECT face = Client(button);
        InflateRect(&face, -1, -1);
        ExpectArea(button, face, c.colour, std::string("after pressing with Eject = \"") + c.field + "\"");
      }
    }
  });
}

TEST(Labels, LargeSerifFontAndTheBlueColourProperty) {
  Store store;
  const int dpi = DisplayPixelsPerInch();
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    HWND dialogFontOwner = GetDlgItem(d.window, ID_VERSION);
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialogFontOwner, WM_GETFONT, 0, 0));
    for (int id : {ID_ZI100, ID_BROTHER}) {
      std::string what = id == ID_ZI100 ? "FB-100" : "brother";
      HWND label = GetDlgItem(d.window, id);
      HFONT font = reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0));
      ASSERT_NE(nullptr, font) << what << kNoSerif;
      EXPECT_NE(dialogFont, font) << what << " kept the dialog's font";
      LOGFONTA asked;
      // GetObject returns what the font was created with, even where the platform draws another
      // face. That is why the face and family are checked again below through a device context.
      ASSERT_EQ(static_cast<int>(sizeof asked), GetObjectA(font, sizeof asked, &asked)) << what;
      // A negative height asks for the character height without internal leading. At 96 pixels per
      // inch, 22 points are 22 * 96 / 72 = 29.33, so -29.
      EXPECT_EQ(-MulDiv(22, dpi, 72), asked.lfHeight) << what << " at " << dpi << " pixels per inch";
      EXPECT_EQ(600, asked.lfWeight) << what;
      EXPECT_STREQ("Times New Roman", asked.lfFaceName) << what;
      TEXTMETRICA metrics;
      std::string face = ChosenFace(font, &metrics);
      EXPECT_EQ("Times New Roman", face) << what;
      // The upper four bits hold the family; the lower four are pitch flags and are masked off.
      EXPECT_EQ(FF_ROMAN, metrics.tmPitchAndFamily & 0xF0) << what << ": a serif face is drawn";
      std::printf("%s: face %s, height %ld pixels, family 0x%02X, %d pixels per inch\n", what.c_str(), face.c_str(),
                  static_cast<long>(metrics.tmHeight), metrics.tmPitchAndFamily, dpi);
    }
    // The property holds the colour number itself in place of a handle. With blue in the high
    // byte, 0xFF0000 is pure blue. A missing property reads as null, which is what the other label
    // must give.
    EXPECT_EQ(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xFF0000)), GetPropA(GetDlgItem(d.window, ID_ZI100), "Color"));
    EXPECT_EQ(nullptr, GetPropA(GetDlgItem(d.window, ID_BROTHER), "Color"));
  });
}

TEST(CreateLabelFont, SizesAreClampedAndScaledToTheDisplay) {
  const int dpi = DisplayPixelsPerInch();
  struct Case {
    int points;
    int asPoints;
  } cases[] = {{2, 4}, {4, 4}, {22, 22}, {50, 50}, {80, 50}, {-3, 4}};
  // Sizes are held between 4 and 50 points before they are scaled: 2 and -3 both become 4, and 80
  // becomes 50.
  for (const Case& c : cases) {
    HFONT font = CreateLabelFont("Times New Roman", c.points, false);
    ASSERT_NE(nullptr, font) << c.points << " points" << kNoSerif;
    LOGFONTA made;
    ASSERT_EQ(static_cast<int>(sizeof made), GetObjectA(font, sizeof made, &made));
    EXPECT_EQ(-MulDiv(c.asPoints, dpi, 72), made.lfHeight) << c.points << " points";
    EXPECT_EQ(600, made.lfWeight);
    EXPECT_EQ(0, made.lfPitchAndFamily);
    // CreateLabelFont hands the font over to its caller, who has to delete it.
    DeleteObject(font);
  }
}

TEST(CreateLabelFont, HeightRoundsPointsAtTheDisplaysPixelsPerInch) {
  struct Case {
    int points, dpi, height;
  } cases[] = {{22, 96, -29}, {22, 120, -37}, {2, 96, -5}, {80, 96, -67}, {4, 120, -7}, {50, 120, -83}, {9, 72, -9}};
  // The resolution is passed in, so these results do not depend on the display. The clamp comes
  // before the rounding: 80 points count as 50, and 50 * 96 / 72 = 66.67 gives -67.
  for (const Case& c : cases) EXPECT_EQ(c.height, LabelFontHeight(c.points, c.dpi)) << c.points << " pt at " << c.dpi;
}

TEST(CreateLabelFont, OnlyTheFaceAskedForIsAccepted) {
  struct Case {
    const char* face;
    bool fixed;
    bool made;
  } cases[] = {
      {"Times New Roman", false, true},
      {"times new ROMAN", false, true},      // letter case does not matter
      {"LIBERATION SERIF", false, true},
      {"Liberation Mono", true, true},       // fixed pitch, and it is
      {"No Such Face Anywhere", false, false},  // the platform would substitute another face
      {"Liberation Serif", true, false},     // fixed pitch asked, a variable-pitch face found
  };
  for (const Case& c : cases) {
    HFONT font = CreateLabelFont(c.face, 12, c.fixed);
    // A null font is the answer for a refused face, so callers must be ready to go on without one.
    EXPECT_EQ(c.made, font != nullptr) << c.face << (c.fixed ? " (fixed pitch)" : "");
    if (font && c.fixed) {
      LOGFONTA made;
      GetObjectA(font, sizeof made, &made);
      EXPECT_EQ(FIXED_PITCH | FF_MODERN, made.lfPitchAndFamily);
    }
    if (font) DeleteObject(font);
  }
  EXPECT_EQ(nullptr, CreateLabelFont(nullptr, 12, false));
}

TEST(RightAlign, AValuePutInIsSelectedWhole) {
  Store store;
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    // The shorter second value shows that the selection follows the new text: the end must go from
    // 5 to 4.
    for (const char* value : {"Com12", "Com3"}) {
      varnSetString(d.store, "Port", value);
      Pump();
      // Starting values that no expected result has, so a message that was not answered fails the
      // checks.
      DWORD start = 99, end = 99;
      SendMessageA(GetDlgItem(d.window, ID_PORT), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(0u, start) << value;
      EXPECT_EQ(std::strlen(value), end) << value;
      // The same field in a plain edit field: nothing selected.
      SendMessageA(GetDlgItem(d.window, ID_PORTPLAIN), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      // Equal ends mean a caret without a selection. The variables still hold the first field's 0
      // and length, so an unanswered message would fail here as well.
      EXPECT_EQ(start, end) << value;
    }
  });
}

TEST(VersionField, ShowsTheProductVersionOfTheExecutable) {
  Store store;
  // An old value is put in first, so the test passes only if running the dialog replaces it.
  varnSetString(store.handle, "TavrinVersion", "stale");
  std::string shown;
  RunPanelDialog("Decorations", store.handle, [&](RunningDialog& d) {
    char text[64] = "";
    GetWindowTextA(GetDlgItem(d.window, ID_VERSION), text, sizeof text);
    // Copied inside the step, while the control's window still exists.
    shown = text;
  });
  EXPECT_EQ(PANEL_TEST_PRODUCT_VERSION, store.Get("TavrinVersion"));
  EXPECT_EQ(PANEL_TEST_PRODUCT_VERSION, shown);
}
