// The executable's resources (res/Tavrin.rc): what each one is, under which name or identifier it is
// found, and what the program may rely on. This header is read both by the resource compiler and by
// C++ code, so it holds only #define lines.
//
// Which objects carry them:
//   tavrin_resources         everything below; linked into Tavrin.exe, exactly once per program (it
//                            holds the program's manifest)
//   tavrin_bitmap_resources  only the three bitmaps; for test programs of the bitmap field
//
// Named resources (no number is defined for these names, so the compiler stores them by name and
// code finds them by the string):
//   "IDR_MENU"      MENU: pop-up "&File" with "&New Disk..." (TAVRIN_CMD_NEW_DISK), a separator and
//                   "E&xit\tAlt F4" (TAVRIN_CMD_EXIT); pop-up "&Help" with "&Contents"
//                   (TAVRIN_CMD_HELP_CONTENTS) and "&About Tavrin..." (TAVRIN_CMD_ABOUT)
//   "IDR_MENU"      ACCELERATORS: Ctrl+N (virtual key 'N' with Control) for TAVRIN_CMD_NEW_DISK
//   "IDB_QUESTION"  BITMAP: 32 x 32, 16 colours, a question mark over a page
// Numbered resources:
//   IDI_TAVRIN (1)                   ICON: the application's icon, 32 x 32 and 16 x 16
//   TAVRIN_BITMAP_FALLBACK (115)     BITMAP: 1 x 1, 16 colours, one black pixel (colour index 0);
//                                    what a picture field shows when its file cannot be loaded
//   TAVRIN_BITMAP_NOT_FOUND (114)    BITMAP: 55 x 33, 16 colours, "Not" over "Found", black on white
//   1                                VERSIONINFO: one translation, 0x0409 / 0x04E4 (block "040904E4"),
//                                    ProductVersion and FileVersion the project's version
//                                    (tavrin_version.h, generated)
//   1                                RT_MANIFEST: Common Controls 6, no requested execution level
#ifndef TAVRIN_RESOURCES_H
#define TAVRIN_RESOURCES_H

#define IDI_TAVRIN 1

#define TAVRIN_BITMAP_NOT_FOUND 114
#define TAVRIN_BITMAP_FALLBACK 115

#define TAVRIN_CMD_EXIT 2
#define TAVRIN_CMD_ABOUT 1020
#define TAVRIN_CMD_HELP_CONTENTS 1021
#define TAVRIN_CMD_NEW_DISK 57600

#endif
