// The synchronous emulation (contract in emulate.h).
#include "drive/emulate/emulate.h"

#include <cstdlib>
#include <cstring>

#include "Common/opensave/opensave.h"
#include "drive/disk_image.h"
#include "drive/protocol.h"
#include "drive/service_loop.h"
#include "drive/status_words.h"
#include "drive/texts.h"
#include "heap/heap.h"
#include "serial/serial_port.h"

namespace {

enum {
  kTextSize = 64,
  kPortSize = 64,
  kRegistryPortSize = 2048,
  kTextOpenTitle = 3023,
  kTextSaveTitle = 3022,
  kDriveIsOn = -102,
};

const char kSettingsKey[] = "Software\\Velmarsh\\Tavrin\\Settings";

// Has the exact type of EmulateCloseLine, so it can be the default of `closeLine`.
void CloseLine(LineId line) { CloseSerialPort(line); }

// Shared by every call of Emulate and not guarded by a lock, so EmulateUseLine must not run during
// an emulation.
EmulateOpenLine openLine = OpenSerialPort;
EmulateCloseLine closeLine = CloseLine;

void ShowText(VarnStore store, uint32_t id) {
  char text[kTextSize];
  LoadText(id, text, kTextSize);
  varnSetString(store, "_Status", text);
}

void ClearField(VarnStore store, const char* field) { varnSetItem(store, field, nullptr, 0); }

// Serves blocks until the user asks to stop. The status line shows what the machine is doing as
// the worker's does: each command in words, a refusal in words, the waiting words when it is quiet.
void Serve(HWND window, VarnStore store, LineId line, DriveState* state) {
  static_assert(sizeof(ReceiveBuffer::bytes) == kBlockCapacity + 1, "room for the terminator");
  ReceiveBuffer block;
  StatusLine status;
  StatusLineBegin(&status, store);
  for (;;) {
    if (!PumpMessages(window)) return;
    block.count = 0;
    uint32_t dropped = 0;
    ReadBlock(line, block.bytes, kBlockCapacity, &block.count, kFirstByteWaitMs, kSilenceMs, &dropped);
    // What a burst longer than the block brought beyond it is dropped and counted, as the worker does.
    if (dropped > 0) state->droppedBytes.fetch_add(dropped, std::memory_order_relaxed);
    if (block.count == 0) {
      StatusLineQuiet(&status);
      continue;
    }
    for (;;) {
      StatusLineBlock(&status, &block);
      // A stop asked for while the block arrived comes before serving it.
      if (!PumpMessages(window)) return;
      uint32_t rest = 0;
      int result = DispatchCommand(store, state, &block, &rest);
      StatusLineServed(&status, &block, state, result);
      if (rest == 0) break;
      TakeBlockRest(&block, rest);
    }
  }
}

// The changed image goes to a file the user chooses; a save that fails offers the dialog again.
void OfferSave(const DiskImage* image, char path[BPD_PATH_SIZE]) {
  // `path` goes in as the dialog's starting name and keeps the user's choice, so a retry after a
  // failed save starts from that name. The loop ends on a successful save or when the dialog is
  // cancelled.
  char title[kTextSize];
  LoadText(kTextSaveTitle, title, kTextSize);
  while (SaveBpdDialog(title, path)) {
    // The dialog leaves room for the extension, so the rule always fits.
    BpdExtensionRule(path, BPD_PATH_SIZE);
    if (BpdSaveFile(path, image, kImageSize) == BPD_SAVED) return;
  }
}

// Reads Port1 from the store again instead of using Emulate's shorter buffer. If the key cannot be
// opened or created, the setting is skipped and Emulate's result stays as it was.
void RememberPort(VarnStore store) {
  char port[kRegistryPortSize] = "";
  varnGetString(store, "Port1", port, sizeof port);
  HKEY key = nullptr;
  char noClass[] = "";
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // The size of a REG_SZ value includes the terminator: "Com3" is written as 5 bytes.
  RegSetValueExA(key, "Port1", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                 static_cast<DWORD>(std::strlen(port) + 1));
  RegCloseKey(key);
}

}  // namespace

void EmulateUseLine(EmulateOpenLine open, EmulateCloseLine close) {
  openLine = open ? open : OpenSerialPort;
  closeLine = close ? close : CloseLine;
}

bool PumpMessages(HWND window) {
  bool go = true;
  MSG msg;
  // A stop request does not end the loop: the remaining messages are still dispatched, and `go`
  // stays false once cleared.
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) go = false;
    if (msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE) go = false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return go;
}

// Every branch falls through to the common ending, which goes by `lineOpen` and `image` to decide
// what to release. An early return would leave the line open or Idle cleared.
extern "C" int32_t __stdcall Emulate(HWND window, int32_t, int32_t, int32_t, VarnStore store) {
  int32_t result = 0;
  bool lineOpen = false;
  LineId line = 0;
  DiskImage* image = nullptr;
  DriveState state;

  if (powerOn.load() != 0 || varnGetNumeric(store, "ZI100Power") != 0) {
    // The panel's drive serves hCom1 and _Status now.
    result = kDriveIsOn;
    varnSetNumeric(store, "Erc", result);
  } else {
    // Only the digits after the first three characters count: "Com12" opens port 12.
    char port[kPortSize] = "";
    varnGetString(store, "Port1", port, sizeof port);
    // The number from the fourth character on; the zeroed buffer reads 0 behind a shorter text.
    int32_t code = openLine(std::atoi(port + 3), 9600, SERIAL_FLAG_TRACE, &line);
    if (code != 0) {
      result = code;
      varnSetNumeric(store, "Erc", code);
    } else {
      lineOpen = true;
      varnSetNumeric(store, "hCom1", line);
      char path[BPD_PATH_SIZE] = "";
      varnGetString(store, "BPDFile", path, sizeof path);
      char title[kTextSize];
      LoadText(kTextOpenTitle, title, kTextSize);
      if (!OpenBpdDialog(title, path)) {
        result = 2;
      } else {
        HANDLE file = BpdOpenForReading(path);
        if (file == INVALID_HANDLE_VALUE) {
          result = 0;
          varnSetNumeric(store, "Erc", static_cast<int32_t>(GetLastError()));
        } else {
          image = static_cast<DiskImage*>(poolAlloc(0, kImageSize, __FILE__, __LINE__));
          // Gives the failure path below an error code to report. With a null image the read is
          // skipped, so no other call would set one.
          if (image == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          bool whole = image != nullptr && BpdReadWhole(file, image, kImageSize) != 0;
          // Taken before the file is closed, because closing may change the thread's last error.
          DWORD error = GetLastError();
          BpdCloseFile(file);
          if (!whole) {
            poolFree(0, image);
            // Keeps the common ending from freeing the buffer a second time.
            image = nullptr;
            result = 0;
            varnSetNumeric(store, "Erc", static_cast<int32_t>(error));
          } else {
            result = 1;
            varnSetString(store, "BPDFile", path);
            ClearField(store, "Idle");
            state.modified = 0;
            state.image = image;
            // Set after `image`, so a disk is never announced while the slot is still empty. DTR
            // and RTS follow only then, when commands can be served.
            state.diskPresent = 1;
            LineEscape(line, LINE_SETDTR);
            LineEscape(line, LINE_SETRTS);
            ShowText(store, TEXT_SERVING);
            // No sleep while the machine may save; the previous state comes back after serving.
            EXECUTION_STATE awake = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
            Serve(window, store, line, &state);
            // The earlier call returned the previous state, or 0 if it failed; in that case
            // ES_CONTINUOUS alone drops the request to stay awake.
            SetThreadExecutionState(awake != 0 ? awake : ES_CONTINUOUS);
            ShowText(store, TEXT_STOPPED);
            // `modified` tells that a command changed the image, not that its bytes now differ
            // from the file.
            if (state.modified.load() != 0) OfferSave(image, path);
            RememberPort(store);
          }
        }
      }
    }
  }

  varnSetNumeric(store, "Idle", 1);
  if (lineOpen) {
    // The signals are dropped while the line is still open, as LineEscape needs it.
    LineEscape(line, LINE_CLRDTR);
    LineEscape(line, LINE_CLRRTS);
    closeLine(line);
    ClearField(store, "hCom1");
  }
  // Commands run on this thread inside Serve, so none can still be using the image here.
  if (image != nullptr) poolFree(0, image);
  return result;
}
