// Running a dialog: building it from its package, the event chain of each control, binding fields to
// controls, the modal loop (contract in quen.h).
#include <cstdio>
#include <cstring>

#include "framework/dialog/quen_internal.h"

namespace {

// A burst of store changes leads to one refresh: Watcher posts this message only when
// refreshPending was 0, and Refresh clears the flag again. Three writes in a row before the loop
// runs give one message and one pass over the items.
const UINT kRefreshMessage = WM_APP + 0x51;  // posted by the store watcher
const int kMaxLive = 16;

QuenDialog* live[kMaxLive];  // running dialogs (nested modal dialogs), innermost last
// The entries live[0] to live[liveCount - 1] are dense, without gaps. A handle is accepted only
// while its dialog stands here, so a dialog must be entered before its first event is sent and
// taken out after its last.
int liveCount = 0;
QuenDialog* current = nullptr;

// Cuts rather than overruns and leaves dst terminated whenever size is above 0; a null src counts
// as empty. With size 4, "abcdef" becomes "abc".
void Copy(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Window identifiers and the command identifiers of windowless entries share this one search,
// which works because a description with the same identifier twice is refused. Returns null for an
// identifier that has no row.
QuenControl* FindById(QuenDialog* d, int id) {
  for (int i = 0; i < d->desc.count; ++i) {
    if (d->items[i].desc.id == id) return &d->items[i];
  }
  return nullptr;
}

// Climbs from the window through its parents, so a control inside a dialog finds that dialog.
// GetParent also gives the owner of a popup window, so the result can be an outer dialog; a caller
// that needs the exact window must compare d->window itself.
QuenDialog* FromWindow(HWND window) {
  for (HWND w = window; w; w = GetParent(w)) {
    for (int i = liveCount - 1; i >= 0; --i) {
      if (live[i]->window == w) return live[i];
    }
  }
  return nullptr;
}

// ---- the event chain ----

int32_t CallFrom(QuenControl* c, int level, int32_t event, int32_t length, char* text);

int32_t DefaultProcess(QuenControl* c, int32_t event, int32_t length, char* text);

// Runs the first procedure set at `level` or above and returns its answer; the later levels run
// only if that procedure passes the event on through quenCtlDefProc. Empty levels are skipped, and
// when none is left the event goes to DefaultProcess.
int32_t CallFrom(QuenControl* c, int level, int32_t event, int32_t length, char* text) {
  for (int l = level; l < kQuenLevels; ++l) {
    if (!c->procs[l]) continue;
    if (c->depth == kQuenDepth) return 0;  // runaway recursion: refuse rather than overrun
    // The running level is pushed for the length of the call, because quenCtlDefProc and the
    // memory functions read the top of this stack to learn which procedure is calling them. The
    // push and the pop must stay paired, nested sends to the same control included.
    c->levels[c->depth++] = l;
    int32_t r = c->procs[l](reinterpret_cast<QuenCtl>(c), event, length, text);
    --c->depth;
    return r;
  }
  return DefaultProcess(c, event, length, text);
}

void AssignField(const char* field, const char* value, void* context) {
  varnSetString(*static_cast<VarnStore*>(context), field, value);
}

// The end of the chain, reached when no procedure took the event or when the last one passed it
// on. Events without a case here answer 0.
int32_t DefaultProcess(QuenControl* c, int32_t event, int32_t length, char* text) {
  QuenDialog* d = c->head.dialog;
  switch (event) {
    case QE_SETVALUE:
      // Labels and edit fields show their field; a button keeps the caption of its template.
      if (c->window && (c->desc.kind == QUEN_KIND_LABEL || c->desc.kind == QUEN_KIND_EDIT)) {
        SetWindowTextA(c->window, text ? text : "");
        InvalidateRect(c->window, nullptr, TRUE);
      }
      return 0;
    case QE_GETVALUE: {
      // A table's value does not come from its window, since a list box's window text is not its
      // content; tables and windowless items answer with the value last delivered to them.
      char value[kQuenValueSize];
      if (c->window && c->desc.kind != QUEN_KIND_TABLE) {
        GetWindowTextA(c->window, value, sizeof value);
      } else {
        Copy(value, sizeof value, c->hasShown ? c->shown : "");
      }
      int32_t n = static_cast<int32_t>(std::strlen(value));
      // Without room for text the answer is still the full length, so a caller can ask for the
      // size first.
      if (length <= 0 || !text) return n;
      if (n < length) {
        std::memcpy(text, value, static_cast<size_t>(n) + 1);
      } else {
        // A value that does not fit fills all `length` bytes and gets no terminator, so the caller
        // must keep one byte more than it passes. For "abcdef" and length 4 this writes "abcd" and
        // returns 6.
        std::memcpy(text, value, static_cast<size_t>(length));
      }
      return n;
    }
    case QE_QUERYSTATE:
      return QE_AVAILABLE;
    case QE_VALIDATE:
      return 1;
    case QE_ACTIVATE:
      // The fields are written before the dialog ends, so they are already in the store when
      // quenDoDialog returns. A parameter that is not a set action writes nothing, and an end code
      // of 0 leaves the dialog open.
      QuenParseSetAction(c->desc.parameter, AssignField, &d->panel);
      if (c->desc.endCode != 0 && d->window) quenEndDialog(d->window, c->desc.endCode);
      return 0;
    default:
      return 0;
  }
}

// ---- availability ----

void ApplyState(QuenControl* c) {
  int32_t answer = QuenSend(c, QE_QUERYSTATE, 0, nullptr);
  c->available = answer != QE_UNAVAILABLE;
  // An entry without a window keeps just c->available, which Activate and the menu code read after
  // calling this.
  if (!c->window) return;
  bool visible = c->access != QUEN_ACCESS_HIDDEN;
  bool enable = c->available && c->access == QUEN_ACCESS_FULL;
  // The style bit is read instead of calling IsWindowVisible, because that also depends on the
  // parent, and during WM_INITDIALOG the dialog itself is not shown yet.
  bool wasVisible = (GetWindowLongA(c->window, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible != wasVisible) ShowWindow(c->window, visible ? SW_SHOWNA : SW_HIDE);
  // c->enabled starts at -1, which differs from both 0 and 1, so the first pass sets the window
  // state in any case. QE_ENABLED is held back on that pass and sent only for later changes.
  if (c->enabled != (enable ? 1 : 0)) {
    bool first = c->enabled < 0;
    // Never leave the focus on a control that is being disabled.
    if (!enable && GetFocus() == c->window) SendMessageA(c->head.dialog->window, WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(c->window, enable ? TRUE : FALSE);
    c->enabled = enable ? 1 : 0;
    if (!first) QuenSend(c, QE_ENABLED, 0, nullptr);
  }
}

void QueryAll(QuenDialog* d) {
  ++d->querying;
  for (int i = 0; i < d->desc.count; ++i) ApplyState(&d->items[i]);
  --d->querying;
}

// ---- values ----

void FillTable(QuenDialog* d, QuenControl* c) {
  if (!c->window || !c->desc.tag[0]) return;
  int rows = varnFieldRowCount(d->panel, c->desc.tag);
  if (rows < 0) rows = 0;
  bool same = SendMessageA(c->window, LB_GETCOUNT, 0, 0) == rows;
  char cell[kQuenValueSize];
  char shown[kQuenValueSize];
  for (int r = 0; same && r < rows; ++r) {
    varnTableGetCell(d->panel, c->desc.tag, r, 0, cell, sizeof cell);
    LRESULT len = SendMessageA(c->window, LB_GETTEXTLEN, r, 0);
    // LB_GETTEXTLEN leaves out the terminator, so a length equal to the buffer size would already
    // overrun it in LB_GETTEXT. Such a text can't equal a cell that was cut to the same size, so
    // the list is rebuilt.
    if (len < 0 || len >= static_cast<LRESULT>(sizeof shown)) {
      same = false;
      break;
    }
    SendMessageA(c->window, LB_GETTEXT, r, reinterpret_cast<LPARAM>(shown));
    same = std::strcmp(cell, shown) == 0;
  }
  if (!same) {
    SendMessageA(c->window, LB_RESETCONTENT, 0, 0);
    for (int r = 0; r < rows; ++r) {
      varnTableGetCell(d->panel, c->desc.tag, r, 0, cell, sizeof cell);
      SendMessageA(c->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cell));
    }
  }
  // The selected row is the one that the field named by the table's column holds.
  char column[QUEN_TAG_SIZE];
  // -1 stands for no selection in both directions: LB_GETCURSEL answers it when nothing is
  // selected, and LB_SETCURSEL with it clears the selection. An empty field or a text found in no
  // row ends up here.
  int sel = -1;
  if (varnTableGetCell(d->panel, c->desc.tag, VARN_ROW_COLUMN_NAME, 0, column, sizeof column) > 0) {
    varnGetString(d->panel, column, cell, sizeof cell);
    if (cell[0]) sel = varnTableFindField(d->panel, c->desc.tag, cell, static_cast<int>(std::strlen(cell)), 0, 0);
  }
  if (SendMessageA(c->window, LB_GETCURSEL, 0, 0) != sel) SendMessageA(c->window, LB_SETCURSEL, sel, 0);
}

// c->shown is recorded before the event is sent, so that a callback which causes another refresh
// finds the value already marked as delivered and does not receive it again. The callback gets a
// copy in `text`, so what it writes there leaves c->shown untouched.
void Deliver(QuenControl* c, const char* value) {
  Copy(c->shown, sizeof c->shown, value);
  c->hasShown = true;
  char text[kQuenValueSize];
  Copy(text, sizeof text, value);
  QuenSend(c, QE_SETVALUE, static_cast<int32_t>(std::strlen(text)), text);
}

// Brings every bound control up to its field, then asks availability again.
void Refresh(QuenDialog* d) {
  // Cleared before the fields are read: a field that changes during this pass then posts a new
  // message. Cleared at the end, such a change could be lost.
  InterlockedExchange(&d->refreshPending, 0);
  for (int i = 0; i < d->desc.count && !d->ended; ++i) {
    QuenControl* c = &d->items[i];
    if (!c->desc.tag[0]) continue;
    if (c->desc.kind == QUEN_KIND_TABLE) {
      FillTable(d, c);
      continue;
    }
    int kind = varnFieldKind(d->panel, c->desc.tag);
    // A field that does not exist yet leaves the control with the text of its template. Once
    // something has been delivered this exception no longer holds, and the field is read as usual.
    if (kind == VARN_KIND_NONE && !c->hasShown) continue;
    char value[kQuenValueSize];
    if (varnGetString(d->panel, c->desc.tag, value, sizeof value) < 0) continue;
    if (c->hasShown && std::strcmp(value, c->shown) == 0) continue;
    Deliver(c, value);
  }
  if (!d->ended) QueryAll(d);
}

void Watcher(VarnStore, const char*, void* context) {
  QuenDialog* d = static_cast<QuenDialog*>(context);
  // Only posts, so the code that changes a field is not interrupted by callbacks. The dialog must
  // be unwatched before it is released, since `context` is its bare pointer.
  if (InterlockedExchange(&d->refreshPending, 1) == 0) PostMessageA(d->window, kRefreshMessage, 0, 0);
}

// ---- user actions ----

void Activate(QuenDialog* d, QuenControl* c) {
  if (c->window) {
    // Menu entries and accelerators can name a control that is disabled or hidden. ApplyState
    // disables hidden controls too, so this one test refuses both.
    if (!IsWindowEnabled(c->window)) return;
  } else {
    // An entry has no window state to look at, so its availability is asked afresh at the moment
    // of use.
    ApplyState(c);
    if (!c->available || c->access != QUEN_ACCESS_FULL) return;
  }
  QuenSend(c, QE_ACTIVATE, 0, nullptr);
  // An action may have changed what the other items depend on, so all are asked again, unless the
  // action ended the dialog.
  if (!d->ended) QueryAll(d);
}

// The typed text of an edit field is checked and then taken into its field, or put back.
void Validate(QuenDialog* d, QuenControl* c) {
  // A callback that opens a message box takes the focus from the edit field and so brings a second
  // EN_KILLFOCUS while the first check still runs; d->validating stops that one.
  if (d->validating || d->ended || !c->window) return;
  d->validating = true;
  char text[kQuenValueSize];
  GetWindowTextA(c->window, text, sizeof text);
  // Text equal to the delivered value is not checked again. Tabbing through a form therefore sends
  // no QE_VALIDATE and writes no fields.
  if (!(c->hasShown && std::strcmp(text, c->shown) == 0)) {
    int32_t r = QuenSend(c, QE_VALIDATE, static_cast<int32_t>(std::strlen(text)), text);
    // Only the low byte of the answer decides, so a callback may carry other data in the higher
    // bits.
    if ((r & 0xFF) == QE_INVALID) {
      SetWindowTextA(c->window, c->hasShown ? c->shown : "");
      MessageBeep(MB_ICONWARNING);
    } else if (c->desc.tag[0]) {
      // Read again because the callback may have put a corrected text into the window. c->shown is
      // set before the store is written, so the refresh that follows sees equal values and does
      // not send the text back into the field.
      GetWindowTextA(c->window, text, sizeof text);
      Copy(c->shown, sizeof c->shown, text);
      c->hasShown = true;
      varnSetString(d->panel, c->desc.tag, text);
    }
  }
  d->validating = false;
}

// Writes column 0 of the chosen row into the field that the table's column names. The refresh
// after this write finds the same row through that field, and because LB_SETCURSEL sends no
// LBN_SELCHANGE the two do not chase each other.
void TakeTableRow(QuenDialog* d, QuenControl* c) {
  LRESULT row = SendMessageA(c->window, LB_GETCURSEL, 0, 0);
  if (row < 0 || !c->desc.tag[0]) return;
  char column[QUEN_TAG_SIZE];
  char cell[kQuenValueSize];
  if (varnTableGetCell(d->panel, c->desc.tag, VARN_ROW_COLUMN_NAME, 0, column, sizeof column) <= 0) return;
  if (varnTableGetCell(d->panel, c->desc.tag, static_cast<int>(row), 0, cell, sizeof cell) < 0) return;
  varnSetString(d->panel, column, cell);
}

// Escape and the IDCANCEL command take the same way as the window's close box: WM_CLOSE, then
// quenEndDialog with IDCANCEL.
void RequestClose(QuenDialog* d) { SendMessageA(d->window, WM_CLOSE, 0, 0); }

// ---- position ----

void FieldName(char* out, size_t size, const char* dialog, const char* suffix) {
  std::snprintf(out, size, "%s.%s", dialog, suffix);
}

void Place(QuenDialog* d) {
  RECT r;
  GetWindowRect(d->window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  char fx[QUEN_NAME_SIZE + 4], fy[QUEN_NAME_SIZE + 4];
  FieldName(fx, sizeof fx, d->name, "x");
  FieldName(fy, sizeof fy, d->name, "y");
  // Both coordinates must exist; one alone is treated as no saved position.
  bool known = d->presentation && varnFieldKind(d->presentation, fx) != VARN_KIND_NONE &&
               varnFieldKind(d->presentation, fy) != VARN_KIND_NONE;
  int x = 0, y = 0;
  if (known) {
    x = varnGetNumeric(d->presentation, fx);
    y = varnGetNumeric(d->presentation, fy);
    RECT at = {x, y, x + w, y + h};
    // At least a corner of the title must lie on some screen; otherwise the user could not reach it.
    RECT title = {x, y, x + w, y + 24};
    if (!MonitorFromRect(&title, MONITOR_DEFAULTTONULL)) known = false;
    (void)at;
  }
  if (!known) {
    // Centred over the parent's screen (the primary screen for the invisible base window).
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    HMONITOR m = MonitorFromWindow(d->parent && IsWindowVisible(d->parent) ? d->parent : nullptr,
                                   MONITOR_DEFAULTTOPRIMARY);
    GetMonitorInfoA(m, &mi);
    // For a work area from 0 to 1920 and a width of 400 this gives x = 760. A dialog wider than
    // the area would start left of it (1000 and 1200 give -100), so the next lines hold its top
    // left corner inside.
    x = mi.rcWork.left + ((mi.rcWork.right - mi.rcWork.left) - w) / 2;
    y = mi.rcWork.top + ((mi.rcWork.bottom - mi.rcWork.top) - h) / 2;
    if (x < mi.rcWork.left) x = mi.rcWork.left;
    if (y < mi.rcWork.top) y = mi.rcWork.top;
  }
  SetWindowPos(d->window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Saves the window's corner under "name.x" and "name.y" and adds the dialog to the list in
// "quen.dialogs". It needs the window, so it must run before DestroyWindow.
void RememberPlace(QuenDialog* d) {
  if (!d->presentation || !d->window) return;
  RECT r;
  if (!GetWindowRect(d->window, &r)) return;
  char fx[QUEN_NAME_SIZE + 4], fy[QUEN_NAME_SIZE + 4];
  FieldName(fx, sizeof fx, d->name, "x");
  FieldName(fy, sizeof fy, d->name, "y");
  varnSetNumeric(d->presentation, fx, r.left);
  varnSetNumeric(d->presentation, fy, r.top);
  char list[512];
  varnGetString(d->presentation, "quen.dialogs", list, sizeof list);
  // Is the name already listed (as a whole entry)?
  size_t n = std::strlen(d->name);
  for (const char* p = list; *p;) {
    const char* stop = std::strchr(p, ';');
    size_t len = stop ? static_cast<size_t>(stop - p) : std::strlen(p);
    // Lengths are compared first, so that "Main" is not taken as listed because "MainOptions" or
    // "Ma" is.
    if (len == n && std::strncmp(p, d->name, n) == 0) return;
    p += len;
    if (*p == ';') ++p;
  }
  size_t used = std::strlen(list);
  // The 2 covers a separator and the terminator. A full list stays as it is; the position itself
  // has been stored by then.
  if (used + n + 2 > sizeof list) return;
  if (used) list[used++] = ';';
  std::memcpy(list + used, d->name, n + 1);
  varnSetString(d->presentation, "quen.dialogs", list);
}

// ---- the dialog window ----

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QuenDialog* d = message == WM_INITDIALOG ? reinterpret_cast<QuenDialog*>(lParam) : FromWindow(window);
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG has set d->window. FromWindow may then
  // find the outer dialog through the owner, and without this comparison the outer dialog would
  // handle a message meant for the new one.
  if (!d || d->window != window) {
    if (message != WM_INITDIALOG) return FALSE;
  }
  switch (message) {
    case WM_INITDIALOG: {
      d->window = window;
      SetWindowLongPtrA(window, QUEN_DIALOG_CONTEXT_INDEX, reinterpret_cast<LONG_PTR>(d->context));
      HMODULE exe = GetModuleHandleA(nullptr);
      HICON big = static_cast<HICON>(LoadImageA(exe, MAKEINTRESOURCEA(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                GetSystemMetrics(SM_CYICON), 0));
      HICON small = static_cast<HICON>(LoadImageA(exe, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
      if (big) SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
      if (small) SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
      for (int i = 0; i < d->desc.count; ++i) {
        QuenControl* c = &d->items[i];
        // An item whose identifier is not in the template gets a null window and then behaves like
        // a windowless entry.
        c->window = c->desc.kind == QUEN_KIND_ENTRY ? nullptr : GetDlgItem(window, c->desc.id);
      }
      // QE_INIT comes before the watcher is set and before d->initialised. Field writes and
      // quenSetAccess calls made in it are only stored; the Refresh below brings them to the
      // windows in one pass.
      for (int i = 0; i < d->desc.count && !d->ended; ++i) QuenSend(&d->items[i], QE_INIT, 0, nullptr);
      if (d->panel) d->watchId = varnWatch(d->panel, Watcher, d);
      d->initialised = true;
      if (!d->ended) Refresh(d);
      Place(d);
      return TRUE;
    }
    case kRefreshMessage:
      if (d->initialised && !d->ended) Refresh(d);
      return TRUE;
    case WM_CLOSE:
      quenEndDialog(window, IDCANCEL);
      return TRUE;
    case WM_CTLCOLORDLG:
      return d->background ? reinterpret_cast<INT_PTR>(d->background) : FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      if (!d->background) return FALSE;
      // Edit fields keep the system's colours; labels and buttons stand on the dialog's face.
      char cls[16];
      // A disabled or read-only edit field also asks for its colours with WM_CTLCOLORSTATIC, so
      // the message alone does not tell a label from an edit field.
      if (GetClassNameA(reinterpret_cast<HWND>(lParam), cls, sizeof cls) && lstrcmpiA(cls, "Edit") == 0) return FALSE;
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(d->background);
    }
    case WM_INITMENUPOPUP: {
      HMENU menu = reinterpret_cast<HMENU>(wParam);
      int n = GetMenuItemCount(menu);
      for (int i = 0; i < n; ++i) {
        UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID answers -1 for a submenu and 0 for a separator; neither belongs to an
        // item.
        if (id == static_cast<UINT>(-1) || id == 0) continue;
        QuenControl* c = FindById(d, static_cast<int>(id));
        if (!c) continue;
        // Asked each time the menu opens, since an entry has no window whose state could be kept
        // up to date.
        ApplyState(c);
        bool on = c->available && c->access == QUEN_ACCESS_FULL;
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
      }
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      int code = HIWORD(wParam);
      HWND from = reinterpret_cast<HWND>(lParam);
      // Code 0 is a button click or a menu entry and code 1 an accelerator.
      if (id == IDCANCEL && (code == BN_CLICKED || code == 0 || code == 1)) {
        RequestClose(d);
        return TRUE;
      }
      QuenControl* c = FindById(d, id);
      if (!from) {  // a menu entry (code 0) or an accelerator (code 1)
        if (id == IDOK) {
          // Enter: take the text of the edit field being typed in.
          QuenControl* f = nullptr;
          HWND focus = GetFocus();
          // Pressing Enter does not move the focus, so no EN_KILLFOCUS would come and the typed
          // text would stay outside the store. If no edit field has the focus, IDOK goes on to the
          // item with that identifier, if there is one.
          for (int i = 0; i < d->desc.count; ++i) {
            if (d->items[i].window && d->items[i].window == focus) f = &d->items[i];
          }
          if (f && f->desc.kind == QUEN_KIND_EDIT) {
            Validate(d, f);
            return TRUE;
          }
        }
        if (c) Activate(d, c);
        return TRUE;
      }
      if (!c) return FALSE;
      if (c->desc.kind == QUEN_KIND_BUTTON && code == BN_CLICKED) {
        Activate(d, c);
      } else if (c->desc.kind == QUEN_KIND_EDIT && code == EN_KILLFOCUS) {
        Validate(d, c);
      } else if (c->desc.kind == QUEN_KIND_TABLE && code == LBN_SELCHANGE) {
        TakeTableRow(d, c);
      } else if (c->desc.kind == QUEN_KIND_TABLE && code == LBN_DBLCLK) {
        TakeTableRow(d, c);
      } else if (c->desc.kind == QUEN_KIND_LABEL && code == STN_CLICKED) {
        Activate(d, c);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Both resources must be present. The template pointer points into the loaded package, so the
// package has to stay loaded until the window has been created.
bool LoadDescription(QuenDialog* d, const char* name, const DLGTEMPLATE** templ) {
  HRSRC t = FindResourceA(d->package, name, MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  HRSRC q = FindResourceA(d->package, name, "QUENDESC");
  if (!t || !q) return false;
  HGLOBAL tg = LoadResource(d->package, t);
  HGLOBAL qg = LoadResource(d->package, q);
  if (!tg || !qg) return false;
  *templ = static_cast<const DLGTEMPLATE*>(LockResource(tg));
  const char* text = static_cast<const char*>(LockResource(qg));
  if (!*templ || !text) return false;
  // The length comes from SizeofResource because resource text carries no terminator.
  return QuenParseDescription(text, SizeofResource(d->package, q), &d->desc, nullptr) == 1;
}

// Also serves the early failures of quenDoDialog: the block was allocated zeroed, so parts not yet
// made are null and are skipped. The callbacks' memory goes here, after QE_DESTROY, so they can
// still use it in that event.
void Release(QuenDialog* d) {
  for (int i = 0; i < d->desc.count; ++i) {
    for (void*& m : d->items[i].memory) {
      if (m) HeapFree(GetProcessHeap(), 0, m);
      m = nullptr;
    }
  }
  if (d->context) GlobalFree(d->context);
  if (d->background) DeleteObject(d->background);
  if (d->package) FreeLibrary(d->package);
  HeapFree(GetProcessHeap(), 0, d);
}

}  // namespace

// ---- handles ----

QuenDialog* QuenDialogOf(QuenCtl handle, QuenControl** control) {
  if (control) *control = nullptr;
  if (!handle) return nullptr;
  const QuenHandleHead* head = reinterpret_cast<const QuenHandleHead*>(handle);
  QuenDialog* d = nullptr;
  for (int i = 0; i < liveCount && !d; ++i) {
    QuenDialog* l = live[i];
    const char* p = reinterpret_cast<const char*>(handle);
    const char* first = reinterpret_cast<const char*>(&l->items[0]);
    const char* past = reinterpret_cast<const char*>(&l->items[l->desc.count]);
    // Works on addresses alone and does not read through the handle. If an item took 1000 bytes,
    // an offset of 2000 would be item 2, while 2500 would be refused as pointing into the middle
    // of one.
    if (p >= first && p < past && (p - first) % sizeof(QuenControl) == 0) {
      d = l;
      if (control) *control = reinterpret_cast<QuenControl*>(handle);
    }
  }
  if (d) return d;
  // A locked dialog context.
  for (int i = 0; i < liveCount; ++i) {
    QuenDialog* l = live[i];
    if (!l->context) continue;
    // The lock is taken only to learn the block's address. The block is moveable, so the caller
    // must hold its own lock for as long as it uses the pointer as a handle.
    void* locked = GlobalLock(l->context);
    GlobalUnlock(l->context);
    if (locked == head && head->magic == kQuenContextMagic) return l;
  }
  return nullptr;
}

QuenControl* QuenItemOf(QuenCtl handle, int index) {
  QuenControl* self;
  QuenDialog* d = QuenDialogOf(handle, &self);
  if (!d) return nullptr;
  // With a context handle there is no own item, so QE_SELF gives null there.
  if (index == QE_SELF) return self;
  if (index < 0 || index >= d->desc.count) return nullptr;
  return &d->items[index];
}

int32_t QuenSend(QuenControl* control, int32_t event, int32_t length, char* text) {
  return CallFrom(control, 0, event, length, text);
}

// ---- operations in a callback ----

int32_t __stdcall quenCtlDefProc(QuenCtl control, int32_t event, int32_t length, char* text) {
  QuenControl* c;
  if (!QuenDialogOf(control, &c) || !c) return 0;
  // Goes on one level above the procedure now running: called from procs[0] it starts at level 1,
  // where the parent procedure stands. Outside a callback it skips the procedures and goes
  // straight to the default processing.
  int level = c->depth > 0 ? c->levels[c->depth - 1] + 1 : kQuenLevels;
  return CallFrom(c, level, event, length, text);
}

uintptr_t quenGetInfo(QuenCtl control, int what) {
  QuenDialog* d = QuenDialogOf(control, nullptr);
  if (!d) return 0;
  switch (what) {
    case QUEN_INFO_STORE: return d->panel;
    case QUEN_INFO_PRESENTATION: return d->presentation;
    case QUEN_INFO_WINDOW: return reinterpret_cast<uintptr_t>(d->window);
    default: return 0;
  }
}

int32_t quenGetItemInfo(QuenCtl control, int index, int what) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c) return -1;
  if (what == QUEN_ITEM_KIND) return c->desc.kind;
  if (what == QUEN_ITEM_ID) return c->desc.id;
  return -1;
}

int quenGetProperty(QuenCtl control, int index, int which, char* buffer, int size) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c || !buffer || size <= 0) return -1;
  const char* value = which == QUEN_PROP_FIELD ? c->desc.tag : which == QUEN_PROP_PARAMETER ? c->desc.parameter : nullptr;
  if (!value) return -1;
  Copy(buffer, static_cast<size_t>(size), value);
  // This is the length after cutting, so a result of size - 1 can mean that the value was longer.
  return static_cast<int>(std::strlen(buffer));
}

// The first match in row order wins. An empty tag matches the first item that has none.
int quenGetIndexFromTag(QuenCtl control, const char* tag) {
  QuenDialog* d = QuenDialogOf(control, nullptr);
  if (!d || !tag) return -1;
  for (int i = 0; i < d->desc.count; ++i) {
    if (std::strcmp(d->items[i].desc.tag, tag) == 0) return i;
  }
  return -1;
}

int quenGetIndexFromHandle(QuenCtl control) {
  QuenControl* c;
  if (!QuenDialogOf(control, &c) || !c) return -1;
  return c->index;
}

// Asks through the event chain, so a callback can supply the value, unlike quenCtlGetText, which
// reads the window directly.
int quenGetItem(QuenCtl control, int index, char* buffer, int size) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c || !buffer || size <= 0) return -1;
  std::memset(buffer, 0, static_cast<size_t>(size));
  // One byte is held back because QE_GETVALUE may fill its whole length without a terminator. With
  // size 8 and a 10 character value, 7 bytes are written, the answer 10 is lowered to 7 and
  // buffer[7] ends the text.
  int32_t n = QuenSend(c, QE_GETVALUE, size - 1, buffer);
  if (n < 0) n = 0;
  if (n > size - 1) n = size - 1;
  buffer[n] = 0;
  buffer[size - 1] = 0;
  return static_cast<int>(std::strlen(buffer));
}

int quenSetAccess(QuenCtl control, int index, int flags) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c) return 0;
  c->access = flags;
  if (c->head.dialog->initialised) ApplyState(c);
  return 1;
}

// Each level of an item has one block of its own, so a callback and its parent procedure do not
// share data. A second call returns the same block with its contents; the block has 256 bytes
// whatever size was asked, which is why larger sizes are refused. Outside a callback level 0 is
// used.
void* quenCtlMemAlloc(QuenCtl control, int size) {
  QuenControl* c;
  if (!QuenDialogOf(control, &c) || !c || size < 1 || size > 256) return nullptr;
  int level = c->depth > 0 ? c->levels[c->depth - 1] : 0;
  if (!c->memory[level]) c->memory[level] = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 256);
  return c->memory[level];
}

void* quenCtlMemRetrieve(QuenCtl control) {
  QuenControl* c;
  if (!QuenDialogOf(control, &c) || !c) return nullptr;
  int level = c->depth > 0 ? c->levels[c->depth - 1] : 0;
  return c->memory[level];
}

int quenCtlSetParentProc(QuenCtl control, const char* name, int) {
  QuenControl* c;
  if (!QuenDialogOf(control, &c) || !c || !name) return 0;
  if (*name == '=') ++name;
  FARPROC p = GetProcAddress(GetModuleHandleA(nullptr), name);
  if (!p) return 0;
  // Replaces the parent procedure at once: an event that is still in procs[0] reaches the new one
  // if it is passed on afterwards. An unknown name returns 0 and keeps the old procedure.
  c->procs[1] = reinterpret_cast<QuenCallback>(reinterpret_cast<void*>(p));
  return 1;
}

int quenCtlGetText(QuenCtl control, char* buffer, int size) {
  QuenControl* c;
  if (!QuenDialogOf(control, &c) || !c || !buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (c->window) {
    GetWindowTextA(c->window, buffer, size);
  } else {
    Copy(buffer, static_cast<size_t>(size), c->shown);
  }
  buffer[size - 1] = 0;
  return static_cast<int>(std::strlen(buffer));
}

int quenTableFindField(QuenCtl control, int index, const char* text, int length, int reserved1, int reserved2) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c || !c->desc.tag[0]) return -1;
  return varnTableFindField(c->head.dialog->panel, c->desc.tag, text, length, reserved1, reserved2);
}

int quenTableGetSelection(QuenCtl control, int index) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c || !c->window || c->desc.kind != QUEN_KIND_TABLE) return -1;
  LRESULT r = SendMessageA(c->window, LB_GETCURSEL, 0, 0);
  return r < 0 ? -1 : static_cast<int>(r);
}

int quenTableGetField(QuenCtl control, int index, int row, int column, char* buffer, int size) {
  QuenControl* c = QuenItemOf(control, index);
  if (!c || !c->desc.tag[0]) return -1;
  return varnTableGetCell(c->head.dialog->panel, c->desc.tag, row, column, buffer, size);
}

int quenGetIndexFromId(QuenCtl context, int id) {
  QuenDialog* d = QuenDialogOf(context, nullptr);
  if (!d) return -1;
  QuenControl* c = FindById(d, id);
  return c ? c->index : -1;
}

int quenSetItem(QuenCtl context, int index, const char* text, int length) {
  QuenControl* c = QuenItemOf(context, index);
  if (!c || !text || length < 0) return 0;
  char value[kQuenValueSize];
  size_t n = 0;
  while (n < static_cast<size_t>(length) && n < sizeof value - 1 && text[n]) ++n;
  std::memcpy(value, text, n);
  value[n] = 0;
  QuenDialog* d = c->head.dialog;
  // The store is written first, then the control. The posted refresh compares the field with
  // c->shown, which Deliver has set, and so sends no second QE_SETVALUE for it.
  if (c->desc.tag[0]) varnSetString(d->panel, c->desc.tag, value);
  Deliver(c, value);
  return 1;
}

// ---- running a dialog ----

int quenEndDialog(HWND window, int code) {
  QuenDialog* d = FromWindow(window);
  if (!d) return 0;
  // The first end code stays; later calls change nothing. The window is not destroyed here, so
  // callbacks still on the stack keep a valid dialog.
  if (!d->ended) {
    d->ended = true;
    d->endCode = code;
  }
  // GetMessageA would otherwise go on waiting for input; the empty message wakes the loop so that
  // it sees d->ended.
  PostMessageA(d->window, WM_NULL, 0, 0);
  return 1;
}

int quenDoDialog(HWND parent, const char* tag, VarnStore presentation, VarnStore panel) {
  if (!tag || liveCount == kMaxLive) return -1;
  const char* bar = std::strchr(tag, '|');
  // The tag is "key|Name" with neither part empty: "main|Login" gives the key "main" and the name
  // "Login", while "|Login" and "main|" return -1.
  if (!bar || bar == tag || !bar[1]) return -1;
  char key[QUEN_NAME_SIZE];
  size_t kn = static_cast<size_t>(bar - tag);
  if (kn >= sizeof key || std::strlen(bar + 1) >= QUEN_NAME_SIZE) return -1;
  std::memcpy(key, tag, kn);
  key[kn] = 0;

  QuenDialog* d = static_cast<QuenDialog*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(QuenDialog)));
  if (!d) return -1;
  Copy(d->name, sizeof d->name, bar + 1);
  d->parent = parent;
  d->panel = panel;
  d->presentation = presentation;
  d->package = QuenLoadPackage(key, d->name);
  const DLGTEMPLATE* templ = nullptr;
  if (!d->package || !LoadDescription(d, d->name, &templ)) {
    Release(d);
    return -1;
  }
  d->context = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(QuenContextBlock));
  if (!d->context) {
    Release(d);
    return -1;
  }
  QuenContextBlock* block = static_cast<QuenContextBlock*>(GlobalLock(d->context));
  block->head.magic = kQuenContextMagic;
  block->head.dialog = d;
  GlobalUnlock(d->context);

  HMODULE exe = GetModuleHandleA(nullptr);
  if (d->desc.accelerators[0]) d->accelerators = LoadAcceleratorsA(exe, d->desc.accelerators);
  if (d->desc.background >= 0) d->background = CreateSolidBrush(static_cast<COLORREF>(d->desc.background));
  for (int i = 0; i < d->desc.count; ++i) {
    QuenControl* c = &d->items[i];
    c->head.magic = kQuenControlMagic;
    c->head.dialog = d;
    c->index = i;
    c->desc = d->desc.items[i];
    c->access = QUEN_ACCESS_FULL;
    c->enabled = -1;
    c->available = 1;
    if (c->desc.callback[0])
      c->procs[0] = reinterpret_cast<QuenCallback>(reinterpret_cast<void*>(GetProcAddress(exe, c->desc.callback)));
    if (c->desc.parent[0])
      c->procs[1] = reinterpret_cast<QuenCallback>(reinterpret_cast<void*>(GetProcAddress(exe, c->desc.parent)));
  }

  live[liveCount++] = d;
  QuenDialog* outer = current;
  d->outer = outer;
  current = d;

  // No window exists yet at QE_CREATE. The dialog already stands in `live`, without which the
  // callbacks' handles would not be recognised.
  for (int i = 0; i < d->desc.count; ++i) QuenSend(&d->items[i], QE_CREATE, 0, nullptr);

  // The parent is disabled only if it was enabled, and the flag records that. An owner that
  // something else had disabled is thus not enabled at the end.
  if (parent && IsWindowEnabled(parent)) {
    EnableWindow(parent, FALSE);
    d->parentDisabled = true;
  }
  HWND window = CreateDialogIndirectParamA(exe, templ, parent, DialogProc, reinterpret_cast<LPARAM>(d));
  int result;
  if (!window) {
    result = -1;
  } else {
    if (!d->ended) {
      ShowWindow(window, SW_SHOW);
      for (int i = 0; i < d->desc.count && !d->ended; ++i) QuenSend(&d->items[i], QE_SHOWN, 0, nullptr);
    }
    MSG msg;
    while (!d->ended) {
      BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      if (got == 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // let the outer loops see it too
        if (!d->ended) {
          d->ended = true;
          d->endCode = IDCANCEL;
        }
        break;
      }
      if (got < 0) break;
      // Accelerators come before IsDialogMessageA, which would otherwise take keys such as Enter,
      // Escape and the arrows for itself.
      if (d->accelerators && TranslateAcceleratorA(window, d->accelerators, &msg)) continue;
      if (IsDialogMessageA(window, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // A failing GetMessageA leaves the loop without an end code and counts as cancelled.
    result = d->ended ? d->endCode : IDCANCEL;
    RememberPlace(d);
    if (d->watchId) varnUnwatch(d->panel, d->watchId);
    d->watchId = 0;
    // Give the owner back its input before this window goes, so the focus returns to it.
    if (d->parentDisabled) EnableWindow(parent, TRUE);
    d->parentDisabled = false;
    DestroyWindow(window);
  }
  // Reached with a watch still set when WM_INITDIALOG ran but the creation failed all the same. On
  // the usual way watchId is 0 by now.
  if (d->watchId) varnUnwatch(d->panel, d->watchId);
  if (d->parentDisabled) EnableWindow(parent, TRUE);
  // Sent even when no window could be created, so that each QE_CREATE has its QE_DESTROY. It must
  // come before the dialog leaves `live`, or the handles would be refused.
  for (int i = 0; i < d->desc.count; ++i) QuenSend(&d->items[i], QE_DESTROY, 0, nullptr);

  current = outer;
  for (int i = 0; i < liveCount; ++i) {
    if (live[i] == d) {
      live[i] = live[--liveCount];
      break;
    }
  }
  Release(d);
  return result;
}
