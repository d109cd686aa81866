// A COM port without modem lines (a pseudo-terminal under Wine, served by tools/ptyhost, named by
// TAVRIN_TEST_COM): Wine opens and configures it but refuses its modem status, so the opening fails
// at its last step, and must let the port go.
#include <gtest/gtest.h>

#include <cstdlib>

#include "serial/serial_port.h"
#include "serial/tests/win32_test_util.h"

namespace {

const LineId kUntouched = 0x5A5A5A5A;

TEST(SerialPortWin32, APortWhoseModemStatusIsRefusedFailsWithMinus109AndIsClosed) {
  const char* com = std::getenv("TAVRIN_TEST_COM");
  ASSERT_NE(nullptr, com);
  const int port = std::atoi(com);
  const std::string trace = TracePath();

  // A port that does not exist; this first traced opening also opens the trace file.
  LineId h = kUntouched;
  EXPECT_EQ(-102, OpenSerialPort(78, 9600, 1, &h));
  std::string expect = TraceHeader(78) + "Could not open port com78, error: 00000002\n";

  const int charHandles = OpenCharDeviceHandles();
  // The count sees a port handle: while one is open it is one higher.
  std::string device = "\\\\.\\COM" + std::to_string(port);
  HANDLE probe = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, probe);
  EXPECT_EQ(charHandles + 1, OpenCharDeviceHandles());
  CloseHandle(probe);

  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    h = kUntouched;
    EXPECT_EQ(-109, OpenSerialPort(port, 9600, 1, &h));
    EXPECT_EQ(kUntouched, h);
    // The port handle the opening took is closed again.
    EXPECT_EQ(charHandles, OpenCharDeviceHandles());
    // ERROR_NOT_SUPPORTED (50) is Wine's answer to the modem status of a pseudo-terminal.
    expect += TraceHeader(port) + "GetCommModemStatus #1 failed, error: 00000032\n";
    EXPECT_EQ(expect, ReadWhole(trace));
  }
}

}  // namespace
