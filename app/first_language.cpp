#include "app/first_language.h"

const char kInstallLanguageValue[] = "InstallLanguage";

namespace {

struct Known {
  uint16_t primary;  // PRIMARYLANGID
  FirstLanguage language;
};

// The names are those the language choice writes (lang/layout/language.desc).
const Known kKnown[] = {
    {0x13, {"TavrinNl", "Dutch"}},
    {0x09, {"TavrinEn", "English"}},
    {0x0C, {"TavrinFr", "French"}},
    {0x07, {"TavrinGe", "German"}},
};
const FirstLanguage& kEnglish = kKnown[1].language;

const FirstLanguage* Of(uint32_t languageId) {
  // A LANGID is 16 bits: a value with more set is none.
  if (languageId > 0xFFFF) return nullptr;
  uint16_t primary = static_cast<uint16_t>(languageId & 0x3FF);
  for (const Known& k : kKnown) {
    if (k.primary == primary) return &k.language;
  }
  return nullptr;
}

}  // namespace

const FirstLanguage& FirstStartLanguage(bool hasInstallLanguage, uint32_t installLanguage, uint16_t displayLanguage) {
  if (hasInstallLanguage) {
    if (const FirstLanguage* chosen = Of(installLanguage)) return *chosen;
  }
  if (const FirstLanguage* shown = Of(displayLanguage)) return *shown;
  return kEnglish;
}
