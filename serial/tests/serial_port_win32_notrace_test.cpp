// A trace file that cannot be created beside the program never keeps the port shut: the trace goes
// to the user's own folder %LOCALAPPDATA%\Tavrin, and where that cannot be written either the
// opening goes on without a trace. "DuzEvi.txt" is made a folder where it must not be written.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "serial/serial_port.h"
#include "serial/serial_port_trace.h"
#include "serial/tests/win32_test_util.h"

namespace {

const LineId kUntouched = 0x5A5A5A5A;

std::string UserFolder() {
  char base[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK)
    return "";
  return std::string(base) + "\\Tavrin";
}

void MakeFolder(const std::string& path) {
  DeleteFileA(path.c_str());
  CreateDirectoryA(path.c_str(), nullptr);
}

void Remove(const std::string& path) {
  DeleteFileA(path.c_str());
  RemoveDirectoryA(path.c_str());
}

class NoTraceBesideTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SerialTraceClose();
    MakeFolder(TracePath());
    ASSERT_NE(0u, GetFileAttributesA(TracePath().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    user = UserFolder();
    ASSERT_NE("", user);
    CreateDirectoryA(user.c_str(), nullptr);
    userTrace = user + "\\DuzEvi.txt";
    Remove(userTrace);
  }
  void TearDown() override {
    SerialTraceClose();
    Remove(userTrace);
    Remove(TracePath());
  }
  std::string user, userTrace;
};

// Port 77 does not exist: -102 shows that the port was tried, with or without a trace.
TEST_F(NoTraceBesideTheProgram, TheTraceGoesToTheUsersFolderAndThePortIsTried) {
  // The user's folder is made when it is not there yet.
  RemoveDirectoryA(user.c_str());
  std::string expect;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    LineId h = kUntouched;
    EXPECT_EQ(-102, OpenSerialPort(77, 9600, 1, &h));
    EXPECT_EQ(kUntouched, h);
    expect += TraceHeader(77) + "Could not open port com77, error: 00000002\n";
    EXPECT_EQ(userTrace, SerialTracePath());
    EXPECT_EQ(expect, ReadWhole(userTrace)) << "a later opening appends to the same trace";
  }
  EXPECT_NE(0u, GetFileAttributesA(TracePath().c_str()) & FILE_ATTRIBUTE_DIRECTORY) << "nothing beside the program";
}

TEST_F(NoTraceBesideTheProgram, WithNoTraceAnywhereTheOpeningGoesOnWithoutOne) {
  MakeFolder(userTrace);
  for (uint32_t flags : {1u, 0u}) {
    SCOPED_TRACE(flags);
    LineId h = kUntouched;
    EXPECT_EQ(-102, OpenSerialPort(77, 9600, flags, &h)) << "not -101: the port was tried";
    EXPECT_EQ(kUntouched, h);
    EXPECT_EQ(std::string(), SerialTracePath());
  }
  RemoveDirectoryA(userTrace.c_str());
  // Once a trace can be made again, the next traced opening makes it.
  LineId h = kUntouched;
  EXPECT_EQ(-102, OpenSerialPort(77, 9600, 1, &h));
  EXPECT_EQ(userTrace, SerialTracePath());
  EXPECT_EQ(TraceHeader(77) + "Could not open port com77, error: 00000002\n", ReadWhole(userTrace));
}

}  // namespace
