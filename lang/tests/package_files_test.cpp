// The package check on the files themselves: the four language packages as the Windows tree builds
// them, and two DLLs of the tree that are no language packages (the host library TELO32.dll and the
// D2XX stand-in), whole and cut at every 512 bytes. Each cut is checked in a buffer of exactly its
// size, so that under AddressSanitizer a read past its end fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/package_name.h"
#include "framework/dialog/quen_package_check.h"

namespace {

#ifdef TAVRIN_PACKAGE_FILES
std::vector<std::string> Files() {
  std::vector<std::string> out;
  std::string all = TAVRIN_PACKAGE_FILES;
  size_t from = 0;
  for (size_t bar; (bar = all.find('|', from)) != std::string::npos; from = bar + 1) out.push_back(all.substr(from, bar - from));
  out.push_back(all.substr(from));
  return out;
}
const size_t kPackageCount = TAVRIN_PACKAGE_COUNT;
#else
std::vector<std::string> Files() { return {}; }
const size_t kPackageCount = 0;
#endif

std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

QuenPackageVerdict CheckCut(const std::vector<uint8_t>& bytes, size_t size, const QuenPackageNeeds* needs) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), bytes.data(), size);
  return QuenCheckPackage(exact.get(), size, needs);
}

// Where the section table says the sections' data end (read here on its own, as the oracle): a cut
// from there on leaves every section whole and loses only what the loader never reads.
size_t SectionsEnd(const std::vector<uint8_t>& b) {
  auto u16 = [&](size_t at) { return static_cast<size_t>(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  size_t pe = u32(0x3C), sections = u16(pe + 6), table = pe + 24 + u16(pe + 20), end = table + 40 * sections;
  for (size_t i = 0; i < sections; ++i) {
    size_t rawSize = u32(table + 40 * i + 16), rawOffset = u32(table + 40 * i + 20);
    if (rawSize && rawOffset + rawSize > end) end = rawOffset + rawSize;
  }
  return end;
}

TEST(PackageFiles, EachPackageIsRefusedAtEveryCutThatLosesPartOfASection) {
  std::vector<std::string> files = Files();
  if (files.empty()) GTEST_SKIP() << "no Windows build of the packages (the cross compiler is missing)";
  ASSERT_EQ(files.size(), kPackageCount + 2);
  for (size_t i = 0; i < kPackageCount; ++i) {
    SCOPED_TRACE(files[i]);
    std::vector<uint8_t> bytes = Read(files[i]);
    ASSERT_GT(bytes.size(), 8192u);
    EXPECT_EQ(CheckCut(bytes, bytes.size(), &kPanelPackageNeeds), QUEN_PACKAGE_USABLE);
    size_t end = SectionsEnd(bytes);
    ASSERT_LE(end, bytes.size());
    ASSERT_GT(end, 8192u);  // so that the cut of a broken download at 8192 bytes is among those refused
    int refused = 0;
    for (size_t n = 0; n < bytes.size(); n += 512) {
      QuenPackageVerdict expected = n >= end ? QUEN_PACKAGE_USABLE : QUEN_PACKAGE_DAMAGED;
      EXPECT_EQ(CheckCut(bytes, n, &kPanelPackageNeeds), expected) << "cut at " << n;
      EXPECT_EQ(CheckCut(bytes, n, nullptr), expected) << "cut at " << n << ", nothing needed";
      refused += expected == QUEN_PACKAGE_DAMAGED;
    }
    EXPECT_GT(refused, 16);
  }
}

TEST(PackageFiles, DllsThatAreNoPackagesLackWhatThePanelNeedsAtEveryCut) {
  std::vector<std::string> files = Files();
  if (files.empty()) GTEST_SKIP() << "no Windows build of the DLLs (the cross compiler is missing)";
  ASSERT_EQ(files.size(), kPackageCount + 2);
  for (size_t i = kPackageCount; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    std::vector<uint8_t> bytes = Read(files[i]);
    ASSERT_GT(bytes.size(), 4096u);
    // A whole PE file: usable for nothing, lacking for the panel.
    EXPECT_EQ(CheckCut(bytes, bytes.size(), nullptr), QUEN_PACKAGE_USABLE);
    EXPECT_EQ(CheckCut(bytes, bytes.size(), &kPanelPackageNeeds), QUEN_PACKAGE_LACKING);
    size_t end = SectionsEnd(bytes);
    for (size_t n = 0; n < bytes.size(); n += 512) {
      QuenPackageVerdict whole = n >= end ? QUEN_PACKAGE_USABLE : QUEN_PACKAGE_DAMAGED;
      EXPECT_EQ(CheckCut(bytes, n, nullptr), whole) << "cut at " << n;
      EXPECT_EQ(CheckCut(bytes, n, &kPanelPackageNeeds), n >= end ? QUEN_PACKAGE_LACKING : QUEN_PACKAGE_DAMAGED)
          << "cut at " << n;
    }
  }
}

}  // namespace
