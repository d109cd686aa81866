// The bitmap field; see bitmap_field.h.
#include "Common/BITMAP/bitmap_field.h"

#include <cstring>

#include "Common/BITMAP/bitmap_layout.h"
#include "Common/BITMAP/dib_file.h"

namespace {

// The field's per-control memory: four pointer-sized slots.
struct BitmapFldMemory {
  HBITMAP bitmap;    // current picture; the field deletes it when it is replaced and at destroy
  HPALETTE palette;  // its palette, or null
  HGLOBAL record;    // the BitmapWndRecord block, null until the window is subclassed
  HGLOBAL name;      // the name block
};

// What the subclassed window needs to paint: a copy of the slots, kept equal to them.
struct BitmapWndRecord {
  HBITMAP bitmap;
  HPALETTE palette;
  WNDPROC previous;  // the window procedure before BitmapWndProc
  int32_t kind;      // the framework's item kind
};

static_assert(sizeof(void*) != 4 || sizeof(BitmapFldMemory) == 16, "four 32-bit slots");
static_assert(sizeof(void*) != 4 || sizeof(BitmapWndRecord) == 16, "four 32-bit fields");

const char kRecordProperty[] = "BMSHandle";
const char kNameProperty[] = "FileHandle";
constexpr int kNameSize = 256;       // a name of at most 255 characters and its terminator
constexpr int kParameterSize = 128;  // the parameter text of a description

// ---- the name block ----

void ReadName(HGLOBAL block, char name[kNameSize]) {
  name[0] = '\0';
  const char* text = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (text == nullptr) return;
  std::memcpy(name, text, kNameSize);
  name[kNameSize - 1] = '\0';
  GlobalUnlock(block);
}

void WriteName(HGLOBAL block, const char* name) {
  char* text = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (text == nullptr) return;
  std::memset(text, 0, kNameSize);
  size_t length = std::strlen(name);
  if (length < size_t(kNameSize)) std::memcpy(text, name, length);
  GlobalUnlock(block);
}

// ---- helpers ----

HBITMAP LoadResourceBitmap(const char* name) { return LoadBitmapA(GetModuleHandleA(nullptr), name); }

HBITMAP LoadFallback() { return LoadResourceBitmap(MAKEINTRESOURCEA(BITMAP_FALLBACK_RESOURCE)); }

void DeletePicture(HBITMAP bitmap, HPALETTE palette) {
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
}

// The control window of item `index` (QE_SELF: the caller), or null.
HWND ItemWindow(QuenCtl control, int index) {
  HWND dialog = reinterpret_cast<HWND>(quenGetInfo(control, QUEN_INFO_WINDOW));
  int id = quenGetItemInfo(control, index, QUEN_ITEM_ID);
  if (dialog == nullptr || id == -1) return nullptr;
  return GetDlgItem(dialog, id);
}

bool ReadRecord(HGLOBAL block, BitmapWndRecord* record) {
  const BitmapWndRecord* locked = block ? static_cast<const BitmapWndRecord*>(GlobalLock(block)) : nullptr;
  if (locked == nullptr) return false;
  *record = *locked;
  GlobalUnlock(block);
  return true;
}

void UpdateRecordPicture(HGLOBAL block, HBITMAP bitmap, HPALETTE palette) {
  BitmapWndRecord* locked = block ? static_cast<BitmapWndRecord*>(GlobalLock(block)) : nullptr;
  if (locked == nullptr) return;
  locked->bitmap = bitmap;
  locked->palette = palette;
  GlobalUnlock(block);
}

// Puts the previous window procedure back and removes both properties, when the window is still
// subclassed with this record.
void Unsubclass(HWND window, HGLOBAL recordBlock) {
  if (window == nullptr || !IsWindow(window) || GetPropA(window, kRecordProperty) != recordBlock) return;
  BitmapWndRecord record;
  if (ReadRecord(recordBlock, &record) &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == BitmapWndProc) {
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record.previous));
  }
  RemovePropA(window, kRecordProperty);
  RemovePropA(window, kNameProperty);
}

// ---- events ----

int32_t Create(QuenCtl control, int32_t event, int32_t length, char* text) {
  // The shared store "BitmapInfo" is looked up but nothing of it is used: the handle is not kept.
  VarnStore info = varnOpenShared("BitmapInfo");
  if (info) varnClose(info);

  BitmapFldMemory* memory = static_cast<BitmapFldMemory*>(quenCtlMemAlloc(control, sizeof(BitmapFldMemory)));
  if (memory == nullptr) return 1;
  *memory = BitmapFldMemory{};

  char parameter[kParameterSize] = "";
  quenGetProperty(control, quenGetIndexFromHandle(control), QUEN_PROP_PARAMETER, parameter, sizeof parameter);
  char name[kNameSize];
  if (BitmapParameterFileName(parameter, name, sizeof name) < 0) name[0] = '\0';

  memory->name = GlobalAlloc(GHND, kNameSize);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  if (name[0] != '\0') {
    bitmap = LoadPictureFile(name, &palette);
    WriteName(memory->name, name);  // kept even when the file did not load
  }
  if (bitmap == nullptr) {
    palette = nullptr;
    if (name[0] != '\0') bitmap = LoadResourceBitmap(name);
    if (bitmap == nullptr) bitmap = LoadFallback();
    if (bitmap == nullptr) {
      if (memory->name) GlobalFree(memory->name);
      *memory = BitmapFldMemory{};
      return 1;
    }
  }
  memory->bitmap = bitmap;
  memory->palette = palette;
  return quenCtlDefProc(control, event, length, text);
}

int32_t Destroy(QuenCtl control, int32_t event, int32_t length, char* text) {
  BitmapFldMemory* memory = static_cast<BitmapFldMemory*>(quenCtlMemRetrieve(control));
  if (memory != nullptr) {
    if (memory->record) Unsubclass(ItemWindow(control, QE_SELF), memory->record);
    DeletePicture(memory->bitmap, memory->palette);
    if (memory->name) GlobalFree(memory->name);
    if (memory->record) GlobalFree(memory->record);
    *memory = BitmapFldMemory{};
  }
  return quenCtlDefProc(control, event, length, text);
}

int32_t Init(QuenCtl control, int32_t event, int32_t length, char* text) {
  BitmapFldMemory* memory = static_cast<BitmapFldMemory*>(quenCtlMemRetrieve(control));
  if (memory == nullptr || memory->record != nullptr) return quenCtlDefProc(control, event, length, text);

  int self = quenGetIndexFromHandle(control);
  HWND window = ItemWindow(control, self);
  HGLOBAL block = window ? GlobalAlloc(GHND, sizeof(BitmapWndRecord)) : nullptr;
  BitmapWndRecord* record = block ? static_cast<BitmapWndRecord*>(GlobalLock(block)) : nullptr;
  if (record != nullptr) {
    record->bitmap = memory->bitmap;
    record->palette = memory->palette;
    record->kind = quenGetItemInfo(control, self, QUEN_ITEM_KIND);
    record->previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    GlobalUnlock(block);
    // The record must be there before the first message reaches BitmapWndProc.
    if (SetPropA(window, kRecordProperty, block) && SetPropA(window, kNameProperty, memory->name)) {
      memory->record = block;
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BitmapWndProc));
      block = nullptr;
    } else {
      RemovePropA(window, kRecordProperty);
      RemovePropA(window, kNameProperty);
    }
  }
  if (block) GlobalFree(block);
  return quenCtlDefProc(control, event, length, text);
}

int32_t Repaint(QuenCtl control, int32_t event, int32_t length, char* text) {
  int32_t result = quenCtlDefProc(control, event, length, text);
  HWND window = ItemWindow(control, QE_SELF);
  if (window) InvalidateRect(window, nullptr, TRUE);
  return result;
}

int32_t SetValue(QuenCtl control, const char* value) {
  BitmapFldMemory* memory = static_cast<BitmapFldMemory*>(quenCtlMemRetrieve(control));
  if (memory == nullptr) return 0;

  const char* tag = nullptr;
  char name[kNameSize] = "";
  switch (BitmapValueKind(value, &tag)) {
    case BITMAP_VALUE_TABLE: {
      int table = quenGetIndexFromTag(control, tag);
      if (table < 0) return 0;
      int row = quenTableGetSelection(control, table);
      if (row >= 0 && quenTableGetField(control, table, row, 0, name, sizeof name) < 0) name[0] = '\0';
      break;
    }
    case BITMAP_VALUE_NAME:
      // A name longer than the name block holds cannot be kept, so it is not shown either.
      if (std::strlen(value) < size_t(kNameSize)) std::strcpy(name, value);
      break;
    default:
      return 0;
  }

  HPALETTE palette = nullptr;
  HBITMAP bitmap = name[0] != '\0' ? LoadPictureFile(name, &palette) : nullptr;
  // The name is kept even when its picture does not load: the field's value says what the panel
  // means (the slot "open.bmp"), whatever the picture files beside the program are.
  WriteName(memory->name, name);
  if (bitmap == nullptr) {
    palette = nullptr;
    bitmap = LoadFallback();
  }
  if (bitmap != nullptr) {
    HBITMAP oldBitmap = memory->bitmap;
    HPALETTE oldPalette = memory->palette;
    memory->bitmap = bitmap;
    memory->palette = palette;
    UpdateRecordPicture(memory->record, bitmap, palette);  // the window never paints a deleted picture
    DeletePicture(oldBitmap, oldPalette);
    HWND window = ItemWindow(control, QE_SELF);
    RECT inside;
    if (window && GetClientRect(window, &inside)) {
      InflateRect(&inside, -1, -1);
      InvalidateRect(window, &inside, FALSE);
    }
  }
  return 0;
}

int32_t GetValue(QuenCtl control, int32_t length, char* buffer) {
  BitmapFldMemory* memory = static_cast<BitmapFldMemory*>(quenCtlMemRetrieve(control));
  char name[kNameSize];
  ReadName(memory ? memory->name : nullptr, name);
  return BitmapNameValue(name, length, buffer);
}

// ---- the window procedure ----

LRESULT Paint(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const BitmapWndRecord& record,
              bool ownerDrawn) {
  HDC dc = GetDC(window);
  HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
  // The control paints itself first; the picture goes over it.
  LRESULT result = CallWindowProcA(record.previous, window, message, wParam, lParam);
  if (memory != nullptr) {
    HPALETTE memoryPalette = nullptr, windowPalette = nullptr;
    if (record.palette) {
      memoryPalette = SelectPalette(memory, record.palette, FALSE);
      windowPalette = SelectPalette(dc, record.palette, FALSE);
      RealizePalette(memory);
      RealizePalette(dc);
    }
    BITMAP picture;
    RECT client;
    if (record.bitmap && GetObjectA(record.bitmap, sizeof picture, &picture) && GetClientRect(window, &client)) {
      HGDIOBJ previous = SelectObject(memory, record.bitmap);
      SetStretchBltMode(dc, COLORONCOLOR);
      BitmapBlit blit = BitmapLayout(record.kind, ownerDrawn, client.right - client.left, client.bottom - client.top,
                                     picture.bmWidth, picture.bmHeight);
      if (blit.how == BITMAP_BLIT_COPY) {
        BitBlt(dc, blit.x, blit.y, blit.width, blit.height, memory, blit.sourceX, blit.sourceY, SRCCOPY);
      } else if (blit.how == BITMAP_BLIT_STRETCH) {
        StretchBlt(dc, blit.x, blit.y, blit.width, blit.height, memory, blit.sourceX, blit.sourceY, blit.sourceWidth,
                   blit.sourceHeight, SRCCOPY);
      }
      if (previous) SelectObject(memory, previous);
    }
    if (record.palette) {
      SelectPalette(memory, memoryPalette, FALSE);
      SelectPalette(dc, windowPalette, FALSE);
    }
    DeleteDC(memory);
  }
  if (dc) ReleaseDC(window, dc);
  return result;
}

void Copy(HWND window) {
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  char name[kNameSize];
  ReadName(static_cast<HGLOBAL>(GetPropA(window, kNameProperty)), name);
  HPALETTE palette = nullptr;
  HBITMAP bitmap = LoadPictureFile(name, &palette);
  if (palette) DeleteObject(palette);  // only the bitmap goes on the clipboard
  if (bitmap && !SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
  CloseClipboard();
}

void Paste(HWND window) {
  HANDLE offered = nullptr;
  if (IsClipboardFormatAvailable(CF_BITMAP) && OpenClipboard(window)) {
    offered = GetClipboardData(CF_BITMAP);
    CloseClipboard();
  }
  if (offered == nullptr) return;
  // The field takes its own name again, through the framework, so the store field hears of it.
  char name[kNameSize];
  ReadName(static_cast<HGLOBAL>(GetPropA(window, kNameProperty)), name);
  HWND dialog = GetParent(window);
  HGLOBAL contextBlock = dialog ? reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(dialog, QUEN_DIALOG_CONTEXT_INDEX)) : nullptr;
  QuenCtl context = contextBlock ? static_cast<QuenCtl>(GlobalLock(contextBlock)) : nullptr;
  if (context == nullptr) return;
  int index = quenGetIndexFromId(context, GetDlgCtrlID(window));
  if (index >= 0) quenSetItem(context, index, name, int(std::strlen(name)) + 1);
  GlobalUnlock(contextBlock);
}

}  // namespace

extern "C" int32_t __stdcall BitmapFld(QuenCtl control, int32_t event, int32_t length, char* text) {
  switch (event) {
    case QE_CREATE:
      return Create(control, event, length, text);
    case QE_DESTROY:
      return Destroy(control, event, length, text);
    case QE_INIT:
      return Init(control, event, length, text);
    case QE_ENABLED:
    case QE_SHOWN:
      return Repaint(control, event, length, text);
    case QE_SETVALUE:
      return SetValue(control, text);
    case QE_GETVALUE:
      return GetValue(control, length, text);
    default:
      return quenCtlDefProc(control, event, length, text);
  }
}

extern "C" LRESULT __stdcall BitmapWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL recordBlock = static_cast<HGLOBAL>(GetPropA(window, kRecordProperty));
  BitmapWndRecord record;
  if (!ReadRecord(recordBlock, &record) || record.previous == nullptr) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  bool ownerDrawn = record.kind == 1 && BitmapOwnerDrawnStyle(uint32_t(GetWindowLongA(window, GWL_STYLE)));
  switch (message) {
    case WM_PAINT:
      return Paint(window, message, wParam, lParam, record, ownerDrawn);
    case WM_SETFOCUS:
      if (ownerDrawn) return Paint(window, message, wParam, lParam, record, ownerDrawn);
      break;
    case WM_CTLCOLORBTN:
      if (ownerDrawn) return 0;
      break;
    case WM_CHAR: {
      LRESULT result = CallWindowProcA(record.previous, window, message, wParam, lParam);
      if (wParam == 22) {
        Paste(window);
      } else if (wParam == 3) {
        Copy(window);
      }
      return result;
    }
    case WM_NCDESTROY:
      // The window goes; the record stays with the field until QE_DESTROY frees it.
      Unsubclass(window, recordBlock);
      break;
    default:
      break;
  }
  return CallWindowProcA(record.previous, window, message, wParam, lParam);
}
