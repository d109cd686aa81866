// The application's messages: the string ids of the language package, what each message's text is
// filled with, and the message function every part of the application shows its messages through.
//
// Every message box has the caption MSG_CAPTION. The texts belong to the language packages; the
// executable carries English texts of its own only for the caption and MSG_NO_PACKAGE, which are shown
// when no package could be loaded.
#pragma once
#include <cstdint>

enum {
  MSG_CAPTION = 3001,             // caption of every message box
  MSG_NO_PACKAGE = 3002,          // style 0: no language package could be loaded
  MSG_PLATFORM = 3003,            // style 0: the platform check failed
  MSG_HELP_EN_MISSING = 3004,     // style 0
  MSG_NEW_DISK_WRITE = 3005,      // style 16, path: writing a new disk file failed
  MSG_NEW_DISK_CREATE = 3006,     // style 16, path: creating a new disk file failed
  MSG_PORT_OPEN = 3007,           // style 16, number: the port layer's result code
  MSG_WORKER_START = 3008,        // style 16, number: the system's error code
  MSG_DISK_IN_SLOT = 3009,        // style 48: no power off while a disk is in the slot
  MSG_WORKER_STOP = 3010,         // style 48: the worker did not stop within 5000 ms
  MSG_NOT_DISK_IMAGE = 3011,      // style 16, path: not a disk image of the right size
  MSG_READ_FAILED = 3012,         // style 16, path
  MSG_OPEN_FAILED = 3013,         // style 16, path: opening a disk image file failed
  MSG_SAVE_FAILED = 3014,         // style 16, path: writing the changed disk image failed
  MSG_DISCARD_CHANGES = 3015,     // style 260 (Yes/No, No default): Yes discards the changes. No longer
                                  // shown: Eject asks MSG_SAVE_BEFORE_EJECT instead; the packages keep it
  MSG_DRIVE_ON = 3016,            // style 48: the panel cannot be closed while the drive is on
  MSG_HELP_NL_MISSING = 3017,     // style 0
  MSG_HELP_FR_MISSING = 3018,     // style 0
  MSG_HELP_GE_MISSING = 3019,     // style 0
  MSG_STATUS_SERVING = 3020,      // status line text (not a message)
  MSG_STATUS_STOPPED = 3021,      // status line text
  MSG_TITLE_SAVE_DISK = 3022,     // title of the dialog that saves a disk image file
  MSG_TITLE_OPEN_DISK = 3023,     // title of the dialog that opens a disk image file
  MSG_REPLACE_WITH_BLANK = 3024,  // style 260, path: a new disk would replace an existing file
  MSG_REPLACE_WITH_DISK = 3025,   // style 260, path: saving the disk would replace another existing file
  MSG_ABOUT = 3026,               // style 64 (information), text: the product version
  MSG_RECOVER_QUESTION = 3027,    // style 36 (Yes/No, Yes default), two texts: the disk (its file, or
                                  // text 3028), the time of its last copy: put a left disk back?
  MSG_RECOVER_NEW_DISK = 3028,    // words for a disk that has no file yet (an argument of 3027)
  MSG_RECOVER_KEPT = 3029,        // style 64, path: the disk not put back was kept there
  MSG_RECOVER_UNREADABLE = 3030,  // style 48, path: a copy that could not be read was put aside there
  MSG_RECOVER_FAILING = 3031,     // style 48, text: the reason why the safety copy cannot be written
  MSG_DRIVE_BUSY = 3032,          // style 48: Eject found a command of the machine still running
  MSG_SAVE_NOT_THERE = 3033,      // style 16, two texts: the path, the system's reason: no file
                                  // could be made in that folder for the changed disk
  MSG_CHOOSE_PORT = 3034,         // style 48: On with no port chosen: choose the cable's port in the list
  MSG_NOT_A_PORT = 3035,          // style 48, text: what was typed in the port field, which names no port
  MSG_PORT_NO_CABLE = 3036,       // style 48, text: a port typed in the port field ("Com4") on which no
                                  // cable of the knitting machine was found
  MSG_STATUS_CABLE_LOST = 3037,   // status line text: the cable was pulled while the drive was on; the
                                  // drive is off, the disk stays in the slot
  MSG_CABLE_STILL_MISSING = 3038, // style 48: Try again of "Cable not found" found no cable either
  // The status line in words (not messages; 64-byte buffers like 3020): what the machine is doing,
  // each with the command as it came after it (a text of at most 7 characters), and the sector
  // number before it where the id says "number and text" (drive/status_words.h makes them).
  MSG_STATUS_WAITING = 3042,           // none: about 2 s without a command
  MSG_STATUS_READING_SECTOR = 3043,    // number and text: R
  MSG_STATUS_WRITING_SECTOR = 3044,    // number and text: W, X
  MSG_STATUS_READING_ID = 3045,        // number and text: A
  MSG_STATUS_WRITING_ID = 3046,        // number and text: B, C
  MSG_STATUS_SEARCHING = 3047,         // text: S
  MSG_STATUS_FORMATTING = 3048,        // text: F, G
  MSG_STATUS_ASKING = 3049,            // text: D, the machine asks whether a disk is in
  MSG_STATUS_ACKNOWLEDGING = 3050,     // text: M
  MSG_STATUS_CHANGING_SPEED = 3051,    // text: Q
  MSG_STATUS_SKIPPING_LINE = 3052,     // text: Z
  MSG_STATUS_NO_DISK = 3053,           // text: refused, no disk (D1FF0000, D1000000, D8FF0000)
  MSG_STATUS_NOT_FORMATTED = 3054,     // text: refused, a blank disk (A0FF0000, A5FF0000, D9FF0000)
  MSG_STATUS_NO_SUCH_SECTOR = 3055,    // number and text: refused, sector 80 or more (13FF0400)
  MSG_STATUS_NOT_A_SECTOR = 3056,      // text: refused, no sector number (21FF0400)
  MSG_STATUS_SECTOR_NOT_FOUND = 3057,  // text: refused, no sector carries the ID (3CFF0400)
  MSG_STATUS_NOT_UNDERSTOOD = 3058,    // text: refused, what follows the letter is wrong (33000000,
                                       // 37000000, 38000000, 3D000000, C1000000 from A)
  MSG_STATUS_BROKEN_OFF = 3059,        // text: a data phase that brought the wrong count
  MSG_STATUS_FIRST_WORDS = MSG_STATUS_WAITING,
  MSG_STATUS_LAST_WORDS = MSG_STATUS_BROKEN_OFF,
  MSG_SAVE_BEFORE_EJECT = 3060,   // style 35 (Yes/No/Cancel, Yes default, question): the disk that is
                                  // coming out is changed: save the changes first? Yes: the save
                                  // dialog; No: the changes go; Cancel: the disk stays in the drive
  MSG_STATUS_SAVED = 3061,        // status line text, path: where the disk was just saved
  MSG_NEW_DISK_NOT_IN = 3062,     // style 64, path: the new disk was saved there but is not in the
                                  // drive, because another disk is in it
  MSG_FILTER_DISKS = 3063,        // the name of the file type in the file dialogs' filter (the
                                  // pattern "*.BPD" is the program's own)
  MSG_RECENT_GONE = 3064,         // style 48, path: a recent disk's file is no longer there; it left
                                  // the list
  // The texts of the executable's menu, set in place whenever the panel is built (app/menu_texts.h):
  // "&" before the access key; after a tab, the shortcut key's name in the package's language.
  MSG_MENU_FILE = 3070,           // the pop-up File
  MSG_MENU_NEW_DISK = 3071,       // File's New disk, with its shortcut Ctrl+N
  MSG_MENU_EXIT = 3072,           // File's Exit, with its shortcut Alt+F4
  MSG_MENU_HELP = 3073,           // the pop-up Help
  MSG_MENU_CONTENTS = 3074,       // Help's Contents
  MSG_MENU_ABOUT = 3075,          // Help's About
  MSG_MENU_FIRST = MSG_MENU_FILE,
  MSG_MENU_LAST = MSG_MENU_ABOUT,
  // The highest id the application reads. Not every id up to it is in use: MessageIdKnown says
  // which are, and every id it knows has a text in every package.
  MSG_LAST = MSG_MENU_LAST,
};

// Message box styles used with these messages.
enum {
  MSG_STYLE_PLAIN = 0,
  MSG_STYLE_ERROR = 16,
  MSG_STYLE_WARNING = 48,
  MSG_STYLE_INFORMATION = 64,
  MSG_STYLE_YES_NO_NO = 260,
  MSG_STYLE_QUESTION_YES_NO = 36,  // MB_YESNO | MB_ICONQUESTION, Yes the default
  MSG_STYLE_QUESTION_YES_NO_CANCEL = 35,  // MB_YESNOCANCEL | MB_ICONQUESTION, Yes the default
};

// What a message's text is filled with, by text id.
enum MessageArguments {
  MESSAGE_ARGUMENTS_NONE = 0,    // no argument: the text has no conversion
  MESSAGE_ARGUMENTS_PATH = 1,    // one text (const char*): the full path of the file concerned, or
                                 // the product version (3026)
  MESSAGE_ARGUMENTS_NUMBER = 2,  // one 32-bit integer
  MESSAGE_ARGUMENTS_TWO_TEXTS = 3,  // two texts (const char*), in this order
  MESSAGE_ARGUMENTS_NUMBER_AND_TEXT = 4,  // a 32-bit integer, then a text (const char*), in this order
  MESSAGE_ARGUMENTS_TEXT = MESSAGE_ARGUMENTS_PATH,  // one text: the same kind, named for status texts
};

// The arguments of text id `id`: PATH for 3005, 3006, 3011 to 3014, 3024 to 3026, 3029 to 3031,
// 3035 and 3036 (there: the text typed, or the port), 3061, 3062 and 3064, NUMBER for 3007 and 3008,
// TWO_TEXTS for 3027 and 3033, NUMBER_AND_TEXT for 3043 to 3046 and 3055, TEXT (= PATH) for 3047 to
// 3054 and 3056 to 3059, NONE for every other id (known or not).
MessageArguments MessageArgumentsOf(int32_t id);

// 1 when the printf format `text` converts exactly the given arguments, so that filling it with them
// is defined: NONE, no conversion at all; PATH, exactly one "%s"; NUMBER, exactly one of "%d", "%i",
// "%u", "%x", "%X", "%o", optionally with "h"; TWO_TEXTS, exactly two "%s"; NUMBER_AND_TEXT, exactly
// one such number conversion followed by one "%s", in that order. Conversions may carry flags ("-+ #0"), a width and a
// precision written as digits; "%%" is a plain percent sign and no conversion. Anything else (a
// second conversion, another conversion letter or length modifier, "*" or "$", "%n", a "%" at the
// end) gives 0. A null text gives 0.
int FormatFitsArguments(const char* text, MessageArguments arguments);

// 1 when the application reads text `id` (3001 to 3038, 3042 to 3064, 3070 to 3075), so that every
// package must have it; 0 for the ids between and around them.
int MessageIdKnown(int32_t id);

// The executable's own English text for `id` (MSG_CAPTION and MSG_NO_PACKAGE), or null for any other id.
const char* BuiltinText(int32_t id);

#ifdef _WIN32
#include <windows.h>

// Shows a message box: the caption and the text are the strings of the loaded language package with
// those ids (at most 255 characters each; a missing string gives an empty one), and the text is filled
// printf-style with the arguments after the text id, which must be those of MessageArgumentsOf(textId).
// A text whose conversions do not fit those arguments (a package's mistake) is shown as it stands,
// unfilled. While no package is loaded the caption and text are BuiltinText's (empty for other ids).
// Returns the button pressed (IDOK 1, IDYES 6, IDNO 7), as quenDoMessageVFmt returns it. Exported
// under its plain name; panel's thread only.
extern "C" int __cdecl quenDoMessageFmtEx(HWND owner, UINT style, int32_t captionId, int32_t textId, ...);
#endif
