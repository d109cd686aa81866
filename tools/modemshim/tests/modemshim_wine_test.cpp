// The modem-line library preloaded into 32-bit Wine (LD_PRELOAD, set by the test's environment),
// under a COM port that tools/ptyhost maps to a pseudo-terminal (TAVRIN_TEST_COM): Wine's serial
// code then reports DSR following DTR and CTS low, and the drive's own port set-up succeeds, where
// without the library it fails at the modem status (-109).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "serial/line.h"
#include "serial/serial_port.h"

namespace {

int Port() {
  const char* com = std::getenv("TAVRIN_TEST_COM");
  return com ? std::atoi(com) : 0;
}

// The library's log (a Unix path), as this program reaches it through drive Z:.
std::string LogPath() {
  const char* unixPath = std::getenv("TAVRIN_MODEMSHIM_LOG");
  if (!unixPath || unixPath[0] != '/') return "";
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string ReadWhole(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

HANDLE OpenPort(int port) {
  std::string device = "\\\\.\\COM" + std::to_string(port);
  return CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ModemShimUnderWine, DsrFollowsDtrAndCtsStaysLow) {
  ASSERT_GT(Port(), 0) << "TAVRIN_TEST_COM is not set";
  const std::string log = LogPath();
  ASSERT_FALSE(log.empty()) << "TAVRIN_MODEMSHIM_LOG is not set";
  DeleteFileA(log.c_str());

  HANDLE port = OpenPort(Port());
  ASSERT_NE(INVALID_HANDLE_VALUE, port) << GetLastError();
  struct {
    DWORD escape;
    DWORD status;  // GetCommModemStatus afterwards
  } const steps[] = {
      {CLRDTR, 0},          {SETDTR, MS_DSR_ON}, {SETRTS, MS_DSR_ON}, {CLRDTR, 0},
      {SETDTR, MS_DSR_ON},  {CLRRTS, MS_DSR_ON}, {CLRDTR, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.escape);
    ASSERT_TRUE(EscapeCommFunction(port, s.escape)) << GetLastError();
    DWORD status = 0xFFFF;
    ASSERT_TRUE(GetCommModemStatus(port, &status)) << GetLastError();
    EXPECT_EQ(s.status, status);
  }
  CloseHandle(port);

  // Wine's 32-bit serial code reached the library through the 64-bit-time entry (it changes a line
  // by reading all of them and setting them back).
  const std::string lines = ReadWhole(log);
  EXPECT_NE(std::string::npos, lines.find(" __ioctl_time64 TIOCMSET /dev/pts/")) << lines;
  EXPECT_NE(std::string::npos, lines.find(" __ioctl_time64 TIOCMGET /dev/pts/")) << lines;
}

TEST(ModemShimUnderWine, TheDrivesPortSetUpSucceedsAndTheLineRaisesDsr) {
  ASSERT_GT(Port(), 0);
  LineId line = 0;
  ASSERT_EQ(0, OpenSerialPort(Port(), 9600, 0, &line));
  uint32_t status = 0xFFFF;
  ASSERT_EQ(1, LineModemStatus(line, &status));
  EXPECT_EQ(0u, status);  // the set-up leaves DTR and RTS low
  ASSERT_EQ(1, LineEscape(line, LINE_SETDTR));
  ASSERT_EQ(1, LineEscape(line, LINE_SETRTS));
  ASSERT_EQ(1, LineModemStatus(line, &status));
  EXPECT_EQ(static_cast<uint32_t>(LINE_MS_DSR_ON), status);
  CloseSerialPort(line);
}

}  // namespace
