/*
 * Checks how a package name becomes a file name: PackageNameIsBare refuses names that carry a
 * path, drive or stream, and PackageFileName appends ".dll" to a bare name when the result fits
 * the buffer. Comparing names is separate and ignores the case of ASCII letters only.
 */
#include "app/package_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PackageName, OnlyBareNamesInTheExecutablesFolder) {
  struct Case {
    std::string name;
    int bare;
  } cases[] = {
      {"TavrinEn", 1},     {"TavrinNl", 1},        {"Tavrin.En", 1},      {"Tavrin En", 1},
      {"", 0},             {"..", 0},              {"..\\TavrinEn", 0},   {"lang\\TavrinEn", 0},
      {"lang/TavrinEn", 0}, {"C:TavrinEn", 0},     {"C:\\Tavrin\\TavrinEn", 0}, {"\\\\server\\share\\x", 0},
      {"Tavrin..En", 0},   {"TavrinEn:stream", 0},
  };
  // Both functions must agree on each name. One dot inside a name is accepted, as in "Tavrin.En",
  // but two in a row are refused.
  for (const Case& c : cases) {
    EXPECT_EQ(PackageNameIsBare(c.name.c_str()), c.bare) << c.name;
    // Filled beforehand to show that a refusal leaves an empty string, not the old content.
    char file[PACKAGE_FILE_NAME_SIZE] = "old";
    EXPECT_EQ(PackageFileName(c.name.c_str(), file, sizeof file), c.bare) << c.name;
    EXPECT_EQ(std::string(file), c.bare ? c.name + ".dll" : "") << c.name;
  }
  EXPECT_EQ(PackageNameIsBare(nullptr), 0);
}

TEST(PackageName, AFileNameThatDoesNotFitIsRefused) {
  const int longest = PACKAGE_FILE_NAME_SIZE - 5;  // ".dll" and the terminator
  char file[PACKAGE_FILE_NAME_SIZE];
  std::string fits(longest, 'n');
  ASSERT_EQ(PackageFileName(fits.c_str(), file, sizeof file), 1);
  EXPECT_EQ(std::string(file), fits + ".dll");
  std::string tooLong(longest + 1, 'n');
  EXPECT_EQ(PackageFileName(tooLong.c_str(), file, sizeof file), 0);
  EXPECT_STREQ(file, "");
  std::string profileValue(1023, 'n');  // the longest value a profile read gives
  EXPECT_EQ(PackageFileName(profileValue.c_str(), file, sizeof file), 0);

  // Nine bytes fit "Abcd" exactly: four letters, four for ".dll" and the terminator. "Abcde" would
  // need ten.
  char small[9];
  EXPECT_EQ(PackageFileName("Abcd", small, sizeof small), 1);
  EXPECT_STREQ(small, "Abcd.dll");
  EXPECT_EQ(PackageFileName("Abcde", small, sizeof small), 0);
  EXPECT_EQ(PackageFileName("Abcd", nullptr, 10), 0);
  EXPECT_EQ(PackageFileName("Abcd", small, 0), 0);
}

TEST(PackageName, NamesCompareWithoutLetterCase) {
  EXPECT_EQ(PackageNamesEqual("TavrinEn", "tavrinen"), 1);
  EXPECT_EQ(PackageNamesEqual("TAVRINNL", "TavrinNl"), 1);
  // A trailing space counts as a difference; nothing is trimmed.
  EXPECT_EQ(PackageNamesEqual("TavrinEn", "TavrinEn "), 0);
  EXPECT_EQ(PackageNamesEqual("TavrinEn", "TavrinNl"), 0);
  EXPECT_EQ(PackageNamesEqual("", ""), 1);
  EXPECT_EQ(PackageNamesEqual("\xc9", "\xe9"), 0);  // only ASCII letters fold
  EXPECT_EQ(PackageNamesEqual(nullptr, "x"), 0);
}

}  // namespace
