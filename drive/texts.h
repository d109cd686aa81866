// Texts of the drive for the status line, by string id: 3020 when serving begins, 3021 when a loop
// stops serving. The Windows application reads them from the loaded language package; tavrin-drive
// and the tests link the built-in English table (texts_builtin.cpp).
#pragma once
#include <cstdint>

enum { TEXT_SERVING = 3020, TEXT_STOPPED = 3021 };

// Copies the text of `id` into buffer (at most size bytes, terminator included, cut if longer).
// Returns the number of characters copied; 0 (and an empty buffer, if size > 0) when there is none.
int LoadText(uint32_t id, char* buffer, int size);
