// Texts of the drive for the status line, by string id: 3020 when serving begins, 3021 when a loop
// stops serving, and the status line's words, 3042 to 3059 (status_words.h makes them; app/messages.h
// says what each is filled with). The Windows application reads them from the loaded language
// package; tavrin-drive and the tests link the built-in English table (texts_builtin.cpp), which is
// the English package's own texts.
#pragma once
#include <cstdint>

enum {
  TEXT_SERVING = 3020,
  TEXT_STOPPED = 3021,
  TEXT_WAITING = 3042,
  TEXT_READING_SECTOR = 3043,
  TEXT_WRITING_SECTOR = 3044,
  TEXT_READING_ID = 3045,
  TEXT_WRITING_ID = 3046,
  TEXT_SEARCHING = 3047,
  TEXT_FORMATTING = 3048,
  TEXT_ASKING = 3049,
  TEXT_ACKNOWLEDGING = 3050,
  TEXT_CHANGING_SPEED = 3051,
  TEXT_SKIPPING_LINE = 3052,
  TEXT_NO_DISK = 3053,
  TEXT_NOT_FORMATTED = 3054,
  TEXT_NO_SUCH_SECTOR = 3055,
  TEXT_NOT_A_SECTOR = 3056,
  TEXT_SECTOR_NOT_FOUND = 3057,
  TEXT_NOT_UNDERSTOOD = 3058,
  TEXT_BROKEN_OFF = 3059,
};

// Copies the text of `id` into buffer (at most size bytes, terminator included, cut if longer).
// Returns the number of characters copied; 0 (and an empty buffer, if size > 0) when there is none.
int LoadText(uint32_t id, char* buffer, int size);
