// tavrin-wine-drive.exe: the drive's worker serving a blank disk in memory on a COM port, for the
// benchmark of the Windows line under Wine (tavrin-bench --wine-drive). Not shipped.
//
//   tavrin-wine-drive.exe PORT      serves COM<PORT> until it is ended from outside or the port
//                                   hangs up (the worker then ends with the line lost)
//   tavrin-wine-drive.exe           prints its usage and ends (a first run that creates a prefix)
//
// The port is opened as the drive's set-up opens it. Wine refuses the modem status of a
// pseudo-terminal, which fails the set-up at its last step (-109); the port is then opened again
// with the same settings without that step, since the drive itself never needs the modem lines to
// answer (the worker ignores the failures of raising and dropping them).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "drive/service_loop.h"
#include "framework/store/varn.h"
#include "serial/serial_port.h"

namespace {

bool OpenWithoutModemStatus(int port, LineId* line) {
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", port);
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  COMMTIMEOUTS timeouts = {MAXDWORD, 0, 1000, 1, 1000};
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!SetCommMask(h, 0x5FF) || !SetupComm(h, 4096, 4096) || !PurgeComm(h, 0x0F) || !SetCommTimeouts(h, &timeouts) ||
      !GetCommState(h, &dcb)) {
    CloseHandle(h);
    return false;
  }
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.XonLim = 512;
  dcb.XoffLim = 3584;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!SetCommState(h, &dcb)) {
    CloseHandle(h);
    return false;
  }
  *line = static_cast<LineId>(reinterpret_cast<intptr_t>(h));
  LineForget(*line);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: tavrin-wine-drive.exe PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  LineId line = 0;
  int32_t code = OpenSerialPort(port, 9600, 0, &line);
  if (code == -109 && OpenWithoutModemStatus(port, &line)) code = 0;
  if (code != 0) {
    std::fprintf(stderr, "tavrin-wine-drive: COM%d: set-up failed with %d\n", port, static_cast<int>(code));
    return 1;
  }
  std::unique_ptr<DiskImage> image(new DiskImage);
  std::memset(image.get(), 0, sizeof(DiskImage));
  VarnStore store = varnOpen("bench");
  varnSetNumeric(store, "hCom1", line);
  panelDrive.image = image.get();
  panelDrive.diskPresent = 1;
  std::thread worker([store] { DriveWorker(store); });
  powerOn = 1;
  std::printf("serving COM%d\n", port);
  std::fflush(stdout);
  worker.join();
  return 0;
}
