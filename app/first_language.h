// The language of a first start (portable): the package the panel opens in while no language has
// been chosen yet, that is while "quen.ini" maps no package (app/main_procedure.h).
//
// The installer records the language it spoke, as a Windows language identifier (LANGID: the
// primary language in the low 10 bits, the sublanguage above), in the REG_DWORD value
// kInstallLanguageValue beside the remembered port (HKCU\Software\Velmarsh\Tavrin\Settings). That
// language is the knitter's own choice and comes first; without it, the user's display language
// (GetUserDefaultUILanguage) decides. Each is taken by its primary language only:
//   Dutch (0x13)    TavrinNl  "Dutch"
//   English (0x09)  TavrinEn  "English"
//   French (0x0C)   TavrinFr  "French"
//   German (0x07)   TavrinGe  "German"
// An installer value of any other language (which the installer never writes) is passed over for
// the display language; a display language of any other language gives English.
#pragma once
#include <cstdint>

extern const char kInstallLanguageValue[];  // "InstallLanguage"

struct FirstLanguage {
  const char* package;   // the language package's name, as "quen.ini" maps it
  const char* language;  // the language's name, as the language choice sets the field Language
};

// The first start's language. hasInstallLanguage false: the installer recorded none.
const FirstLanguage& FirstStartLanguage(bool hasInstallLanguage, uint32_t installLanguage, uint16_t displayLanguage);
