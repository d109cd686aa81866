// Our dialog framework: builds the panel's dialogs from the descriptions in a language package,
// binds each control to the panel store field named by its tag, and calls the application's exported
// callbacks by name.
//
// Callbacks. A callback has the form QuenCallback and is exported by the executable under its plain
// name (descriptions write it with a leading "=", as in "=CB_On"). The framework calls a control's
// callback with the control handle and an event; the callback passes every event it does not finish to
// quenCtlDefProc with the same four arguments and returns that result. A control may also have a
// parent procedure (named in its description, or set with quenCtlSetParentProc): quenCtlDefProc called
// by the callback hands the event to the parent procedure, and quenCtlDefProc called by the parent
// procedure does the framework's default processing. Per-control memory (quenCtlMemAlloc) belongs to
// the procedure that asked for it, so a callback and its parent procedure each find their own.
//
// Order of events for a dialog:
//   QE_CREATE for every control in item order, before any window exists;
//   the dialog window and its controls are created; QE_INIT for every control in item order;
//   QE_SETVALUE for every control whose tag names a field that holds a value (the template's text
//   stays where the field was never set);
//   QE_QUERYSTATE for every control: its answer (20 available, 21 not) combined with quenSetAccess
//   decides whether the control's window is enabled;
//   event 6 (QE_SHOWN) for every control once the dialog window is shown;
//   then, while the dialog runs: QE_ACTIVATE when a button is pressed or a menu entry / accelerator
//   routed to the control is chosen; QE_VALIDATE when an edit field's typed text is to be taken
//   (the field loses the focus, or Enter is pressed in it), then the text is written to the field
//   unless the result's low byte is 11; QE_SETVALUE whenever the field's value changes (see below);
//   QE_QUERYSTATE for every control after every refresh, after every QE_ACTIVATE and after every
//   quenSetAccess; event 5 (QE_ENABLED) whenever the framework enabled or disabled the control's
//   window;
//   QE_DESTROY for every control in item order after the dialog window was destroyed.
//
// Fields reach their controls without polling: a store watcher posts one message to the dialog
// window when any field changes (repeated changes before it is handled are merged), and the panel's
// thread then sends QE_SETVALUE to each bound control whose field's text differs from what it shows,
// refills table controls, and asks every control's availability again.
//
// Default processing (quenCtlDefProc at the end of the chain):
//   QE_SETVALUE    the text becomes the window text of a label or edit field, which is repainted
//                  (a button keeps its template's caption); result 0
//   QE_GETVALUE    copies the value the control shows (bounded by length, terminated when it fits);
//                  result its length
//   QE_QUERYSTATE  20 (available)
//   QE_VALIDATE    1 (valid)
//   QE_ACTIVATE    the description's action: "set Field=Value;Field=Value" in the parameter text
//                  writes those fields, and an end code ends the dialog with it; result 0
//   anything else  0
//
// Only the panel's thread calls the framework; the store watcher is the one piece that runs on the
// writing thread (it only posts a message).
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "framework/store/varn.h"

struct QuenControl;
typedef QuenControl* QuenCtl;  // a control handle, or a locked dialog context (see quenGetIndexFromId)

typedef int32_t(__stdcall* QuenCallback)(QuenCtl control, int32_t event, int32_t length, char* text);

enum {
  QE_CREATE = 1,
  QE_DESTROY = 2,
  QE_INIT = 3,
  QE_ENABLED = 5,  // the framework enabled or disabled the control's window
  QE_SHOWN = 6,    // the control's window was shown with its dialog
  QE_VALIDATE = 20,
  QE_SETVALUE = 22,
  QE_GETVALUE = 23,
  QE_QUERYSTATE = 30,
  QE_ACTIVATE = 31,
};

enum {
  QE_DONE = -2,         // handled; no default processing
  QE_SELF = 4660,       // item index meaning the calling control
  QE_AVAILABLE = 20,    // QE_QUERYSTATE answers
  QE_UNAVAILABLE = 21,
  QE_INVALID = 11,      // low byte of a QE_VALIDATE result that rejects the input
};

// Item kinds (quenGetItemInfo what 1), from the description.
enum {
  QUEN_KIND_BUTTON = 1,  // push button (owner-drawn or not)
  QUEN_KIND_LABEL = 2,   // static text or picture
  QUEN_KIND_EDIT = 3,    // edit field
  QUEN_KIND_TABLE = 4,   // list box showing a table field
  QUEN_KIND_ENTRY = 5,   // an entry without a window, reached by a menu command or accelerator
};

// quenGetInfo
enum { QUEN_INFO_STORE = 1, QUEN_INFO_PRESENTATION = 2, QUEN_INFO_WINDOW = 3 };
// quenGetItemInfo
enum { QUEN_ITEM_KIND = 1, QUEN_ITEM_ID = 2 };
// quenGetProperty
enum { QUEN_PROP_FIELD = 1, QUEN_PROP_PARAMETER = 2 };
// quenSetAccess
enum { QUEN_ACCESS_FULL = 15, QUEN_ACCESS_SHOWN = 1, QUEN_ACCESS_HIDDEN = 0 };

// ---- In a callback (the control handle first) ----

// The framework's processing of an event further down the chain (see above).
int32_t __stdcall quenCtlDefProc(QuenCtl control, int32_t event, int32_t length, char* text);
// 1: the panel store handle; 2: the presentation store (0 if none); 3: the dialog window (HWND).
// 0 when unknown or before the dialog window exists (3 during QE_CREATE).
uintptr_t quenGetInfo(QuenCtl control, int what);
// For item `index` (QE_SELF: the caller) of the control's dialog: what 1 its kind, what 2 its window
// identifier. -1 for an unknown index.
int32_t quenGetItemInfo(QuenCtl control, int index, int what);
// which 1: the item's field name (its tag); which 2: its parameter text. Copies at most size bytes,
// always terminated; returns the length copied, or -1 for an unknown item or a bad buffer.
int quenGetProperty(QuenCtl control, int index, int which, char* buffer, int size);
// The index of the item of the caller's dialog whose tag equals `tag` (case-sensitive), or -1.
int quenGetIndexFromTag(QuenCtl control, const char* tag);
// The caller's own index.
int quenGetIndexFromHandle(QuenCtl control);
// Copies item `index`'s value text: asked of its procedures with QE_GETVALUE (length size - 1) when
// it has any, else what it shows. The buffer is always terminated. Returns the length, -1 when refused.
int quenGetItem(QuenCtl control, int index, char* buffer, int size);
// Availability of item `index`: 15 fully available, 1 shown but not available, 0 hidden. Asks the
// item's availability again at once. Returns 1, or 0 for an unknown item.
int quenSetAccess(QuenCtl control, int index, int flags);
// Per-control memory of the calling procedure, zero-filled, kept until after QE_DESTROY. A second
// call by the same procedure gives the same block. Null when size is not 1 to 256.
void* quenCtlMemAlloc(QuenCtl control, int size);
void* quenCtlMemRetrieve(QuenCtl control);
// Routes the control's events that its callback passes on also to the exported procedure `name`
// ("=CB_NewColor"). The event under way (QE_CREATE when set then) already reaches it. Returns 1, or 0
// when the executable exports no such procedure. `reserved` is 0.
int quenCtlSetParentProc(QuenCtl control, const char* name, int reserved);
// The text typed in the control's window; returns its length (at most size - 1), terminated.
int quenCtlGetText(QuenCtl control, char* buffer, int size);
// Table controls (kind 4): the row of the table shown by item `index` whose first column equals the
// text of that length, or a negative value; the selected row or -1; a cell copied like
// quenGetProperty (-1 when refused).
int quenTableFindField(QuenCtl control, int index, const char* text, int length, int reserved1, int reserved2);
int quenTableGetSelection(QuenCtl control, int index);
int quenTableGetField(QuenCtl control, int index, int row, int column, char* buffer, int size);

// ---- Outside a callback: through the dialog window ----
// The dialog window's window long at byte index 8 (DWLP_USER) holds a movable memory handle (HGLOBAL)
// of the dialog context. Locked with GlobalLock, the context takes the place of the control handle in
// these two calls; unlock it afterwards.
enum { QUEN_DIALOG_CONTEXT_INDEX = 8 };
// The index of the item whose window identifier is `id`, or -1.
int quenGetIndexFromId(QuenCtl context, int id);
// Puts a value text into item `index` (length counts the terminator): the field named by its tag takes
// the text and the control receives QE_SETVALUE. Returns 1, or 0 when refused.
int quenSetItem(QuenCtl context, int index, const char* text, int length);

// ---- Not tied to a control ----

// Runs the dialog `tag` ("TavrinRes|Emulator") modally and returns its end code: 2 when the user
// closed it (close box, Esc, a command with identifier 2), an end code of the description, or -1 when
// the dialog could not be built (no package, no such dialog, a broken description, no window).
// parent may be 0. presentation may be 0; when given, the dialog's screen position is kept in it
// (fields "<dialog name>.x" and "<dialog name>.y") and the dialog reopens there, moved back onto a
// screen if it would lie off every screen.
int quenDoDialog(HWND parent, const char* tag, VarnStore presentation, VarnStore panel);
// Ends the running dialog that `window` belongs to with `code` (for descriptions and tests).
int quenEndDialog(HWND window, int code);

// Message boxes with Win32 MessageBox style bits; they return the button pressed (IDOK 1, IDNO 7, ...).
// They are shown through the answer seam (framework/dialog/quen_answers.h), so a test can answer them.
int quenDoMessage(HWND parent, UINT style, const char* caption, const char* text);
// The text is a printf format filled with `arguments` (cut at 1023 characters).
int quenDoMessageVFmt(HWND parent, UINT style, const char* caption, const char* format, va_list arguments);

// The profile file that maps package keys to packages (section "Package Maps"); "quen.ini" (no
// directory: the Windows folder) unless set. Null or empty goes back to "quen.ini".
void quenSetProfileName(const char* name);
// The profile was rewritten: the next dialog reads the map afresh.
void quenIniChanged(void);
// The package in use for a key: it takes precedence over the profile's map, so the framework finds
// the package the application loaded even when the profile could not be written. Null forgets it.
void quenSetPackageInUse(const char* key, const char* package);

// The invisible window that parents the dialogs; owner may be 0.
HWND quenCreateBaseWnd(HWND owner, int reserved, VarnStore presentation);
void quenDestroyBaseWnd(HWND window);
