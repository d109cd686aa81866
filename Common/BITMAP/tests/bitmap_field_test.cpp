// The bitmap field in a real dialog of the framework, under Wine on the tree's virtual display: the
// painted pixels of each layout read back from the control windows, the values it takes (names,
// "_table" references, values before QE_INIT, values too long), what a value query answers, copy and
// paste through the clipboard, and what it attaches to and removes from its window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "Common/BITMAP/bitmap_field.h"
#include "Common/BITMAP/tests/bitmap_test_ids.h"
#include "Common/BITMAP/tests/test_pictures.h"
#include "Common/BITMAP/tests/windows_files.h"
#include "framework/dialog/quen.h"

namespace {

// ---- the running dialog ----

struct Running {
  HWND window = nullptr;
  QuenCtl probe = nullptr;
  VarnStore store = 0;
};
Running running;
const std::function<void(Running&)>* pendingStep = nullptr;

// Work to be done inside T_Early's callback, with its control handle (so that quenCtlDefProc reaches
// the field as T_Early's parent procedure).
std::function<void(QuenCtl)> inEarly;

void Pump() {
  MSG msg;
  for (int round = 0; round < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!pendingStep || !running.window) return;
  KillTimer(nullptr, timer);
  Pump();
  (*pendingStep)(running);
  quenEndDialog(running.window, 1);
}

}  // namespace

extern "C" __declspec(dllexport) int32_t __stdcall T_Probe(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_INIT) {
    running.window = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
    running.probe = control;
  }
  return quenCtlDefProc(control, event, length, text);
}

// A field whose callback hands every event on to the bitmap field (its parent procedure), gives it a
// value right after QE_CREATE, before any window exists, and runs the test's work on a value query.
extern "C" __declspec(dllexport) int32_t __stdcall T_Early(QuenCtl control, int32_t event, int32_t length, char* text) {
  if (event == QE_GETVALUE && inEarly) {
    std::function<void(QuenCtl)> work = inEarly;
    inEarly = nullptr;
    work(control);
  }
  int32_t result = quenCtlDefProc(control, event, length, text);
  if (event == QE_CREATE) {
    char value[] = "early.bmp";
    quenCtlDefProc(control, QE_SETVALUE, int32_t(std::strlen(value)), value);
  }
  return result;
}

namespace {

int RunFieldDialog(VarnStore store, const std::function<void(Running&)>& step) {
  quenSetPackageInUse("Test", "BitmapTest");
  running = Running{};
  running.store = store;
  pendingStep = &step;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, RunStep);
  int result = quenDoDialog(nullptr, "Test|Field", 0, store);
  KillTimer(nullptr, timer);
  pendingStep = nullptr;
  running = Running{};
  return result;
}

// ---- pictures ----

// Every pixel of the 40 x 20 picture has its own colour, and blue 200 marks it as the picture's.
uint32_t PictureColour(int x, int y) { return RGB(x * 6, y * 12, 200); }
bool IsPictureColour(COLORREF c) { return GetBValue(c) == 200 && GetRValue(c) % 6 == 0 && GetGValue(c) % 12 == 0; }
uint32_t EarlyColour(int x, int y) { return RGB(x * 20, 250, y * 20); }
uint32_t SpacedColour(int, int) { return RGB(9, 99, 199); }
uint32_t RowAColour(int, int) { return RGB(250, 10, 10); }
uint32_t RowBColour(int, int) { return RGB(10, 10, 250); }

// The pictures the dialog's fields name, in a folder that is the current one while the test runs.
class Pictures {
 public:
  Pictures() {
    GetCurrentDirectoryA(sizeof previous_, previous_);
    folder_.Write("pic40x20.bmp", Bitmap24File(40, 20, PictureColour));
    folder_.Write("early.bmp", Bitmap24File(10, 10, EarlyColour));
    folder_.Write("spaced.bmp", Bitmap24File(8, 8, SpacedColour));
    folder_.Write("row_a.bmp", Bitmap24File(12, 12, RowAColour));
    folder_.Write("row_b.bmp", Bitmap24File(12, 12, RowBColour));
    folder_.Write("notabitmap.bmp", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    SetCurrentDirectoryA(folder_.path().c_str());
  }
  ~Pictures() { SetCurrentDirectoryA(previous_); }

 private:
  TempFolder folder_;
  char previous_[MAX_PATH];
};

// ---- reading the screen ----

// Sizes the control so that its client area is width x height, and paints it now.
HWND SizedControl(const Running& r, int id, int width, int height) {
  HWND control = GetDlgItem(r.window, id);
  RECT outer, inner;
  GetWindowRect(control, &outer);
  GetClientRect(control, &inner);
  int dw = (outer.right - outer.left) - inner.right, dh = (outer.bottom - outer.top) - inner.bottom;
  SetWindowPos(control, nullptr, 0, 0, width + dw, height + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client;
  GetClientRect(control, &client);
  EXPECT_EQ(client.right, width) << "control " << id;
  EXPECT_EQ(client.bottom, height) << "control " << id;
  InvalidateRect(control, nullptr, TRUE);
  UpdateWindow(control);
  return control;
}

HWND Painted(const Running& r, int id) {
  HWND control = GetDlgItem(r.window, id);
  InvalidateRect(control, nullptr, TRUE);
  UpdateWindow(control);
  return control;
}

struct Screen {
  explicit Screen(HWND control) : control_(control), dc_(GetDC(control)) {}
  ~Screen() { ReleaseDC(control_, dc_); }
  COLORREF operator()(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HWND control_;
  HDC dc_;
};

std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
  return text;
}

// The control shows the 40 x 20 picture copied unscaled: its (sx, sy) at (tx, ty), w x h, and no
// pixel of the picture anywhere else in the client area.
void ExpectCopied(HWND control, int W, int H, int tx, int ty, int sx, int sy, int w, int h) {
  Screen screen(control);
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      COLORREF seen = screen(x, y);
      bool inside = x >= tx && x < tx + w && y >= ty && y < ty + h;
      bool right = inside ? seen == PictureColour(sx + x - tx, sy + y - ty) : !IsPictureColour(seen);
      if (!right && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << Hex(seen);
    }
  EXPECT_EQ(wrong, 0) << W << " x " << H;
}

// The colour is that of the picture's pixel (x, y) or of a neighbour of it.
bool NearPicturePixel(COLORREF c, int x, int y) {
  int px = GetRValue(c) / 6, py = GetGValue(c) / 12;
  return IsPictureColour(c) && px >= x - 1 && px <= x + 1 && py >= y - 1 && py <= y + 1;
}

// The control shows the whole 40 x 20 picture stretched onto (tx, ty, w, h): each pixel there is
// the picture's pixel at the scaled position (give or take one), and there is none outside it.
void ExpectStretched(HWND control, int W, int H, int tx, int ty, int w, int h) {
  Screen screen(control);
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      COLORREF seen = screen(x, y);
      bool inside = x >= tx && x < tx + w && y >= ty && y < ty + h;
      bool right;
      if (inside) {
        int px = GetRValue(seen) / 6, py = GetGValue(seen) / 12;
        double ex = (x - tx + 0.5) * 40.0 / w - 0.5, ey = (y - ty + 0.5) * 20.0 / h - 0.5;
        right = IsPictureColour(seen) && px >= ex - 1.01 && px <= ex + 1.01 && py >= ey - 1.01 && py <= ey + 1.01;
      } else {
        right = !IsPictureColour(seen);
      }
      if (!right && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << Hex(seen);
    }
  EXPECT_EQ(wrong, 0) << W << " x " << H;
  // The corners show the picture's corners (a shrunk picture may start one pixel in).
  EXPECT_TRUE(NearPicturePixel(screen(tx, ty), 0, 0)) << Hex(screen(tx, ty));
  EXPECT_TRUE(NearPicturePixel(screen(tx + w - 1, ty + h - 1), 39, 19)) << Hex(screen(tx + w - 1, ty + h - 1));
}

// The control shows only a black pixel at (x, y) of the pictures (the executable's fallback bitmap).
void ExpectFallback(HWND control, int x, int y) {
  Screen screen(control);
  EXPECT_EQ(screen(x, y), RGB(0, 0, 0));
  const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& d : around) EXPECT_NE(screen(x + d[0], y + d[1]), RGB(0, 0, 0));
}

int IndexOf(const Running& r, int id) {
  HGLOBAL block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(r.window, QUEN_DIALOG_CONTEXT_INDEX));
  QuenCtl context = static_cast<QuenCtl>(GlobalLock(block));
  int index = quenGetIndexFromId(context, id);
  GlobalUnlock(block);
  return index;
}

void SetValue(const Running& r, int id, const char* value) {
  HGLOBAL block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(r.window, QUEN_DIALOG_CONTEXT_INDEX));
  QuenCtl context = static_cast<QuenCtl>(GlobalLock(block));
  EXPECT_EQ(quenSetItem(context, quenGetIndexFromId(context, id), value, int(std::strlen(value)) + 1), 1);
  GlobalUnlock(block);
}

std::string Value(const Running& r, int id) {
  char buffer[300];
  int length = quenGetItem(r.probe, IndexOf(r, id), buffer, sizeof buffer);
  return length < 0 ? "<refused>" : std::string(buffer);
}

class BitmapFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = varnOpen("BitmapFieldTest"); }
  void TearDown() override { varnClose(store_); }
  int Run(const std::function<void(Running&)>& step) { return RunFieldDialog(store_, step); }
  Pictures pictures_;
  VarnStore store_ = 0;
};

// ---- layouts ----

TEST_F(BitmapFieldTest, CentredKindCopiesThePictureUnscaled) {
  ASSERT_EQ(Run([](Running& r) {
              struct {
                int W, H, tx, ty, sx, sy, w, h;
              } cases[] = {
                  {100, 60, 30, 20, 0, 0, 40, 20},  // room to spare: the middle of the client
                  {30, 16, 2, 2, 7, 4, 26, 12},     // too small: the middle of the picture
                  {44, 24, 2, 2, 0, 0, 40, 20},     // just room for the 2-pixel margins
                  {60, 40, 10, 10, 0, 0, 40, 20},   // between: nothing beyond the picture's edges
              };
              for (auto& c : cases) {
                HWND control = SizedControl(r, ID_CENTRE, c.W, c.H);
                ExpectCopied(control, c.W, c.H, c.tx, c.ty, c.sx, c.sy, c.w, c.h);
              }
            }),
            1);
}

TEST_F(BitmapFieldTest, ButtonsAndTablesStretchThePictureInsideTheirMargins) {
  ASSERT_EQ(Run([](Running& r) {
              ExpectStretched(SizedControl(r, ID_BUTTON, 54, 48), 54, 48, 3, 3, 48, 42);
              ExpectStretched(SizedControl(r, ID_OWNER, 54, 48), 54, 48, 25, 3, 26, 42);
              ExpectStretched(SizedControl(r, ID_LISTPICTURE, 100, 20), 100, 20, 14, 2, 84, 18);
            }),
            1);
}

TEST_F(BitmapFieldTest, OwnerDrawnButtonRepaintsOnFocusAndAnswersItsColourMessage) {
  ASSERT_EQ(Run([](Running& r) {
              HWND owner = SizedControl(r, ID_OWNER, 54, 48);
              HWND plain = SizedControl(r, ID_BUTTON, 54, 48);
              // Paint over the picture, then give the button the focus: the picture comes back.
              HDC dc = GetDC(owner);
              RECT all = {0, 0, 54, 48};
              HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
              FillRect(dc, &all, magenta);
              DeleteObject(magenta);
              ReleaseDC(owner, dc);
              SetFocus(plain);
              SetFocus(owner);
              EXPECT_TRUE(NearPicturePixel(Screen(owner)(25, 3), 0, 0));
              EXPECT_TRUE(NearPicturePixel(Screen(owner)(25 + 25, 3 + 41), 39, 19));

              HDC screen = GetDC(owner);
              EXPECT_EQ(SendMessageA(owner, WM_CTLCOLORBTN, WPARAM(screen), LPARAM(owner)), 0);
              EXPECT_NE(SendMessageA(plain, WM_CTLCOLORBTN, WPARAM(screen), LPARAM(plain)), 0)
                  << "a button that is not owner-drawn passes the message on";
              ReleaseDC(owner, screen);
            }),
            1);
}

TEST_F(BitmapFieldTest, ParameterTextChoosesThePictureOrTheFallback) {
  ASSERT_EQ(Run([](Running& r) {
              // A missing file: the black pixel, yet the name is reported.
              ExpectFallback(SizedControl(r, ID_MISSING, 100, 60), 49, 29);
              EXPECT_EQ(Value(r, ID_MISSING), "nosuch.bmp");
              // A single word: no name.
              ExpectFallback(SizedControl(r, ID_SINGLE, 100, 60), 49, 29);
              EXPECT_EQ(Value(r, ID_SINGLE), "");
              // Several spaces: the second word.
              HWND spaced = SizedControl(r, ID_SPACED, 100, 60);
              EXPECT_EQ(Screen(spaced)(46, 26), SpacedColour(0, 0));
              EXPECT_EQ(Value(r, ID_SPACED), "spaced.bmp");
              // A name that is no file but a bitmap resource of the executable.
              HWND question = SizedControl(r, ID_QUESTION, 100, 60);
              EXPECT_EQ(Value(r, ID_QUESTION), "IDB_QUESTION");
              HBITMAP resource = LoadBitmapA(GetModuleHandleA(nullptr), "IDB_QUESTION");
              int w = 0, h = 0;
              Bytes rgb = BitmapRgb(resource, &w, &h);
              DeleteObject(resource);
              ASSERT_EQ(w, 32);
              ASSERT_EQ(h, 32);
              Screen screen(question);
              int wrong = 0;
              for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                  size_t at = (size_t(y) * 32 + x) * 3;
                  wrong += screen(34 + x, 14 + y) != RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
                }
              EXPECT_EQ(wrong, 0) << "the question picture at (34, 14)";
            }),
            1);
}

// ---- values ----

TEST_F(BitmapFieldTest, ValueChangesThePictureOrFallsBackWithAnEmptyName) {
  ASSERT_EQ(Run([](Running& r) {
              HWND control = SizedControl(r, ID_CENTRE, 100, 60);
              SetValue(r, ID_CENTRE, "early.bmp");
              UpdateWindow(control);
              EXPECT_EQ(Value(r, ID_CENTRE), "early.bmp");
              EXPECT_EQ(Screen(control)(45, 25), EarlyColour(0, 0));
              EXPECT_EQ(Screen(control)(54, 34), EarlyColour(9, 9));

              // An empty value changes nothing.
              SetValue(r, ID_CENTRE, "");
              EXPECT_EQ(Value(r, ID_CENTRE), "early.bmp");

              // Names that do not load: the black pixel, and the name kept as the value (the panel
              // reads what it means from it, whatever the picture files are).
              for (const char* bad : {"nosuch2.bmp", "notabitmap.bmp", "early.gif", "early"}) {
                SetValue(r, ID_CENTRE, "early.bmp");
                SetValue(r, ID_CENTRE, bad);
                InvalidateRect(control, nullptr, TRUE);
                UpdateWindow(control);
                EXPECT_EQ(Value(r, ID_CENTRE), bad);
                ExpectFallback(control, 49, 29);
              }
            }),
            1);
}

TEST_F(BitmapFieldTest, ValueChangeRepaintsInsideAOnePixelBorder) {
  ASSERT_EQ(Run([](Running& r) {
              HWND control = SizedControl(r, ID_CENTRE, 100, 60);
              ValidateRect(control, nullptr);
              SetValue(r, ID_CENTRE, "early.bmp");
              RECT update;
              ASSERT_TRUE(GetUpdateRect(control, &update, FALSE));
              EXPECT_EQ(update.left, 1);
              EXPECT_EQ(update.top, 1);
              EXPECT_EQ(update.right, 99);
              EXPECT_EQ(update.bottom, 59);

              // Enabling or disabling the control repaints all of it.
              UpdateWindow(control);
              ValidateRect(control, nullptr);
              quenSetAccess(r.probe, IndexOf(r, ID_CENTRE), QUEN_ACCESS_SHOWN);
              EXPECT_FALSE(IsWindowEnabled(control));
              ASSERT_TRUE(GetUpdateRect(control, &update, FALSE));
              EXPECT_EQ(update.left, 0);
              EXPECT_EQ(update.right, 100);
              quenSetAccess(r.probe, IndexOf(r, ID_CENTRE), QUEN_ACCESS_FULL);
            }),
            1);
}

TEST_F(BitmapFieldTest, TableReferenceTakesTheSelectedRowsName) {
  VarnTable table = varnTableCreate(1, 0);
  varnTableSetRow(table, VARN_ROW_COLUMN_NAME, "Chosen", 7);
  varnTableSetRow(table, VARN_ROW_APPEND, "row_a.bmp", 10);
  varnTableSetRow(table, VARN_ROW_APPEND, "row_b.bmp", 10);
  ASSERT_EQ(varnSetTable(store_, "Pictures", table), 1);
  varnTableDestroy(table);
  varnSetString(store_, "Chosen", "row_b.bmp");
  ASSERT_EQ(Run([this](Running& r) {
              HWND list = GetDlgItem(r.window, ID_TABLE);
              ASSERT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1) << "the second row is selected";
              HWND control = SizedControl(r, ID_CENTRE, 100, 60);

              SetValue(r, ID_CENTRE, "_TABLE Pictures");
              UpdateWindow(control);
              EXPECT_EQ(Value(r, ID_CENTRE), "row_b.bmp");
              EXPECT_EQ(Screen(control)(44, 24), RowBColour(0, 0));

              SetValue(r, ID_CENTRE, "_table|Pictures");
              EXPECT_EQ(Value(r, ID_CENTRE), "row_b.bmp") << "any one separator";

              // A tag that names no control, or no tag at all: the picture stays.
              for (const char* ignored : {"_table Nobody", "_table", "_table "}) {
                SetValue(r, ID_CENTRE, ignored);
                UpdateWindow(control);
                EXPECT_EQ(Value(r, ID_CENTRE), "row_b.bmp") << ignored;
                EXPECT_EQ(Screen(control)(44, 24), RowBColour(0, 0)) << ignored;
              }

              // No row selected: the black pixel.
              varnSetString(store_, "Chosen", "");
              Pump();
              ASSERT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), -1);
              SetValue(r, ID_CENTRE, "_Table Pictures");
              InvalidateRect(control, nullptr, TRUE);
              UpdateWindow(control);
              EXPECT_EQ(Value(r, ID_CENTRE), "");
              ExpectFallback(control, 49, 29);
            }),
            1);
}

TEST_F(BitmapFieldTest, ValueBeforeInitIsShownOnceTheWindowIsSubclassed) {
  ASSERT_EQ(Run([](Running& r) {
              // T_Early gave the field "early.bmp" right after its QE_CREATE; its parameter names
              // pic40x20.bmp.
              HWND control = SizedControl(r, ID_EARLY, 100, 60);
              EXPECT_EQ(Value(r, ID_EARLY), "early.bmp");
              EXPECT_EQ(Screen(control)(45, 25), EarlyColour(0, 0));
              EXPECT_EQ(Screen(control)(54, 34), EarlyColour(9, 9));
            }),
            1);
}

TEST_F(BitmapFieldTest, ValueQueryCopiesABoundedName) {
  ASSERT_EQ(Run([](Running& r) {
              int32_t results[4] = {-1, -1, -1, -1};
              char four[8], none[8], wide[20], exact[9];
              std::memset(four, '.', sizeof four);
              std::memset(none, '.', sizeof none);
              std::memset(wide, '.', sizeof wide);
              std::memset(exact, '.', sizeof exact);
              inEarly = [&](QuenCtl control) {
                results[0] = quenCtlDefProc(control, QE_GETVALUE, 4, four);
                results[1] = quenCtlDefProc(control, QE_GETVALUE, 0, none);
                results[2] = quenCtlDefProc(control, QE_GETVALUE, 20, wide);
                results[3] = quenCtlDefProc(control, QE_GETVALUE, 9, exact);
              };
              EXPECT_EQ(Value(r, ID_EARLY), "early.bmp");  // the query that runs the work
              EXPECT_EQ(results[0], 4);
              EXPECT_EQ(std::string(four, 8), std::string("earl....")) << "4 bytes, no terminator";
              EXPECT_EQ(results[1], 9);
              EXPECT_EQ(std::string(none, 8), std::string("........")) << "nothing copied";
              EXPECT_EQ(results[2], 9);
              EXPECT_EQ(std::string(wide, 20), std::string("early.bmp\0\0\0\0\0\0\0\0\0\0\0", 20));
              EXPECT_EQ(results[3], 9);
              EXPECT_EQ(std::string(exact, 9), std::string("early.bmp"));
            }),
            1);
}

TEST_F(BitmapFieldTest, ValueLongerThanTheNameShowsTheFallback) {
  ASSERT_EQ(Run([](Running& r) {
              HWND control = SizedControl(r, ID_EARLY, 100, 60);
              std::string tooLong = std::string(300, 'x') + ".bmp";
              int32_t result = -1;
              inEarly = [&](QuenCtl control) {
                result = quenCtlDefProc(control, QE_SETVALUE, int32_t(tooLong.size()), &tooLong[0]);
              };
              Value(r, ID_EARLY);  // the query that runs the work
              EXPECT_EQ(result, 0);
              EXPECT_EQ(Value(r, ID_EARLY), "");
              InvalidateRect(control, nullptr, TRUE);
              UpdateWindow(control);
              ExpectFallback(control, 49, 29);
            }),
            1);
}

// ---- clipboard ----

void PutTextOnClipboard(HWND owner) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 2);
  std::memcpy(GlobalLock(text), "x", 2);
  GlobalUnlock(text);
  SetClipboardData(CF_TEXT, text);
  CloseClipboard();
}

TEST_F(BitmapFieldTest, CtrlCPutsThePictureOnTheClipboard) {
  ASSERT_EQ(Run([](Running& r) {
              HWND centre = Painted(r, ID_CENTRE);
              PutTextOnClipboard(r.window);
              SendMessageA(centre, WM_CHAR, 3, 0);
              EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "the clipboard was emptied";
              EXPECT_FALSE(IsClipboardFormatAvailable(CF_PALETTE));
              ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
              ASSERT_TRUE(OpenClipboard(r.window));
              HBITMAP copied = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
              int w = 0, h = 0;
              Bytes rgb = BitmapRgb(copied, &w, &h);
              CloseClipboard();
              ASSERT_EQ(w, 40);
              ASSERT_EQ(h, 20);
              int wrong = 0;
              for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x) {
                  size_t at = (size_t(y) * 40 + x) * 3;
                  wrong += RGB(rgb[at], rgb[at + 1], rgb[at + 2]) != PictureColour(x, y);
                }
              EXPECT_EQ(wrong, 0);

              // A name that loads no picture leaves the clipboard empty.
              HWND missing = Painted(r, ID_MISSING);
              PutTextOnClipboard(r.window);
              SendMessageA(missing, WM_CHAR, 3, 0);
              EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
              EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
            }),
            1);
}

TEST_F(BitmapFieldTest, CtrlVWithABitmapOnTheClipboardSetsTheFieldToItsOwnName) {
  ASSERT_EQ(Run([this](Running& r) {
              HWND centre = Painted(r, ID_CENTRE);
              ASSERT_EQ(varnFieldKind(store_, "Centre"), VARN_KIND_NONE);
              // Nothing but text on the clipboard: nothing happens.
              PutTextOnClipboard(r.window);
              SendMessageA(centre, WM_CHAR, 22, 0);
              EXPECT_EQ(varnFieldKind(store_, "Centre"), VARN_KIND_NONE);

              // A bitmap on the clipboard (the spaced field's picture): the field takes its own
              // name anew through the framework, and the store field with it.
              SendMessageA(GetDlgItem(r.window, ID_SPACED), WM_CHAR, 3, 0);
              ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
              SendMessageA(centre, WM_CHAR, 22, 0);
              char stored[64] = "";
              varnGetString(store_, "Centre", stored, sizeof stored);
              EXPECT_STREQ(stored, "pic40x20.bmp");
              EXPECT_EQ(Value(r, ID_CENTRE), "pic40x20.bmp");
              HWND control = SizedControl(r, ID_CENTRE, 100, 60);
              ExpectCopied(control, 100, 60, 30, 20, 0, 0, 40, 20);
            }),
            1);
}

// ---- the window and the store ----

WNDPROC belowTop = nullptr;
HANDLE recordAtNcDestroy = reinterpret_cast<HANDLE>(1), nameAtNcDestroy = reinterpret_cast<HANDLE>(1);

LRESULT CALLBACK TopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcA(belowTop, window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    recordAtNcDestroy = GetPropA(window, "BMSHandle");
    nameAtNcDestroy = GetPropA(window, "FileHandle");
  }
  return result;
}

TEST_F(BitmapFieldTest, RecordAndNameAreAttachedAndGoWithTheWindow) {
  ASSERT_EQ(Run([](Running& r) {
              HWND spaced = GetDlgItem(r.window, ID_SPACED);
              EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(spaced, GWLP_WNDPROC)), BitmapWndProc);
              HGLOBAL name = static_cast<HGLOBAL>(GetPropA(spaced, "FileHandle"));
              ASSERT_NE(GetPropA(spaced, "BMSHandle"), nullptr);
              ASSERT_NE(name, nullptr);
              EXPECT_STREQ(static_cast<const char*>(GlobalLock(name)), "spaced.bmp");
              GlobalUnlock(name);
              // The window goes before the dialog ends: it takes nothing of the field with it but
              // its two properties; the field frees the rest at QE_DESTROY.
              belowTop = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(spaced, GWLP_WNDPROC, LONG_PTR(TopProc)));
              DestroyWindow(spaced);
              EXPECT_EQ(recordAtNcDestroy, nullptr);
              EXPECT_EQ(nameAtNcDestroy, nullptr);
            }),
            1);
}

TEST_F(BitmapFieldTest, PictureStoreIsNotKeptOpen) {
  VarnStore info = varnOpen("BitmapInfo");
  ASSERT_NE(info, 0u);
  ASSERT_EQ(Run([](Running&) {}), 1);
  ASSERT_EQ(varnClose(info), 1);
  // With the test's own handle closed, the store lives on only if a field kept a handle of it.
  VarnStore left = varnOpenShared("BitmapInfo");
  EXPECT_EQ(left, 0u);
  if (left) varnClose(left);
}

TEST_F(BitmapFieldTest, DialogRunsAgainAfterItsFieldsWereDestroyed) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Run([](Running& r) { ExpectCopied(SizedControl(r, ID_CENTRE, 100, 60), 100, 60, 30, 20, 0, 0, 40, 20); }),
              1)
        << round;
  }
}

}  // namespace
