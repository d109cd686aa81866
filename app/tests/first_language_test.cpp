/*
 * Checks FirstStartLanguage against a table of cases, without reading a registry value or system
 * setting itself: both languages are passed in. The loop hands each row's three inputs to the
 * function and compares the two names it gives back. The rows expect a flagged installer value to
 * win when it names Dutch, French, German or English, the display language to decide otherwise,
 * and English when neither names one of the four.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/first_language.h"

namespace {

// Language identifiers as Windows gives them: the primary language and its sublanguage.
enum : uint32_t {
  // The low ten bits hold the primary language, the bits above them the sublanguage: 0x0813 is
  // primary 0x13 with sublanguage 2, so it must give the same package as 0x0413.
  DUTCH = 0x0413, FLEMISH = 0x0813, ENGLISH_US = 0x0409, ENGLISH_UK = 0x0809, FRENCH = 0x040C,
  FRENCH_SWISS = 0x100C, GERMAN = 0x0407, GERMAN_AUSTRIA = 0x0C07, GERMAN_SWISS = 0x0807,
  SPANISH = 0x0C0A, NORWEGIAN = 0x0414, JAPANESE = 0x0411, NEUTRAL = 0x0000,
};

TEST(FirstLanguage, TheInstallersLanguageFirstThenTheDisplayLanguage) {
  struct Case {
    const char* what;
    bool hasInstall;
    // Wider than display so that a value beyond 16 bits arrives whole: 0x10407 cut to 16 bits
    // would be 0x0407, German, and that row would no longer get its TavrinFr.
    uint32_t install;
    uint16_t display;
    const char* package;
    const char* language;
  } cases[] = {
      // No installer value: the display language.
      {"Dutch display", false, 0, DUTCH, "TavrinNl", "Dutch"},
      {"Flemish display", false, 0, FLEMISH, "TavrinNl", "Dutch"},
      {"French display", false, 0, FRENCH, "TavrinFr", "French"},
      {"Swiss French display", false, 0, FRENCH_SWISS, "TavrinFr", "French"},
      {"German display", false, 0, GERMAN, "TavrinGe", "German"},
      {"Austrian German display", false, 0, GERMAN_AUSTRIA, "TavrinGe", "German"},
      {"Swiss German display", false, 0, GERMAN_SWISS, "TavrinGe", "German"},
      {"English display", false, 0, ENGLISH_UK, "TavrinEn", "English"},
      {"Spanish display", false, 0, SPANISH, "TavrinEn", "English"},
      {"Norwegian display (0x14, beside Dutch's 0x13)", false, 0, NORWEGIAN, "TavrinEn", "English"},
      {"Japanese display", false, 0, JAPANESE, "TavrinEn", "English"},
      {"neutral display", false, 0, NEUTRAL, "TavrinEn", "English"},
      // The installer's value wins over the display language, English too.
      {"Dutch install, German display", true, DUTCH, GERMAN, "TavrinNl", "Dutch"},
      {"German install, French display", true, GERMAN, FRENCH, "TavrinGe", "German"},
      {"French install, English display", true, FRENCH, ENGLISH_US, "TavrinFr", "French"},
      {"English install, German display", true, ENGLISH_US, GERMAN, "TavrinEn", "English"},
      {"Dutch install, Spanish display", true, DUTCH, SPANISH, "TavrinNl", "Dutch"},
      // An installer value that names none of the four is passed over.
      {"Spanish install, German display", true, SPANISH, GERMAN, "TavrinGe", "German"},
      {"zero install, Dutch display", true, 0, DUTCH, "TavrinNl", "Dutch"},
      {"install beyond 16 bits (German's low bits), French display", true, 0x10407, FRENCH, "TavrinFr", "French"},
      {"install all ones, Japanese display", true, 0xFFFFFFFFu, JAPANESE, "TavrinEn", "English"},
      // Without the flag, a value is not looked at.
      {"value without the flag", false, GERMAN, DUTCH, "TavrinNl", "Dutch"},
  };
  for (const Case& c : cases) {
    const FirstLanguage& got = FirstStartLanguage(c.hasInstall, c.install, c.display);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_STREQ(got.package, c.package) << c.what;
    EXPECT_STREQ(got.language, c.language) << c.what;
  }
}

}  // namespace
