// A trace file that cannot be created stops a traced opening before the port is touched.
// "DuzEvi.txt" beside this program is made a folder, so that it cannot be opened as a file.
#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "serial/tests/win32_test_util.h"

namespace {

const LineId kUntouched = 0x5A5A5A5A;

TEST(SerialPortWin32, ATraceThatCannotBeCreatedGivesMinus101BeforeThePort) {
  const std::string trace = TracePath();
  DeleteFileA(trace.c_str());
  CreateDirectoryA(trace.c_str(), nullptr);
  ASSERT_NE(0u, GetFileAttributesA(trace.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // Port 77 does not exist: -101 rather than -102 shows that the port was never tried.
    LineId h = kUntouched;
    EXPECT_EQ(-101, OpenSerialPort(77, 9600, 1, &h));
    EXPECT_EQ(kUntouched, h);
    // An untraced opening does not need the file and reaches the port.
    EXPECT_EQ(-102, OpenSerialPort(77, 9600, 0, &h));
    EXPECT_EQ(kUntouched, h);
  }
}

}  // namespace
