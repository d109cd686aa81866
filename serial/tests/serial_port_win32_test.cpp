// Openings of ports that do not exist, and the one trace file that all openings of a process share.
// The trace belongs to the process, so this program holds one ordered test.
#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "serial/tests/win32_test_util.h"

namespace {

const LineId kUntouched = 0x5A5A5A5A;

TEST(SerialPortWin32, OpeningsOfMissingPortsFailAtTheDeviceAndShareOneTrace) {
  const std::string trace = TracePath();
  // Left over from an earlier run: the first traced opening empties it.
  WriteWhole(trace, "an earlier run's trace\n");

  // Ports that no device stands behind: two digits, and the 0 of a port name without a number.
  std::string expect;
  for (int port : {77, 10, 0}) {
    SCOPED_TRACE(port);
    LineId h = kUntouched;
    EXPECT_EQ(-102, OpenSerialPort(port, 9600, 1, &h));
    EXPECT_EQ(kUntouched, h);
    expect += TraceHeader(port) + "Could not open port com" + std::to_string(port) +
              ", error: 00000002\n";
    // Without the trace asked for, the opening fails the same and adds no line.
    h = kUntouched;
    EXPECT_EQ(-102, OpenSerialPort(port, 9600, 0, &h));
    EXPECT_EQ(kUntouched, h);
    EXPECT_EQ(expect, ReadWhole(trace));
  }
}

}  // namespace
