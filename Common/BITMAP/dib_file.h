// Picture files read into screen bitmaps (Windows): the panel's pictures are bitmap files, usually
// named without a directory. Reports nothing to the user; every failure simply yields no bitmap, for
// the caller to fall back on a picture of its own. Panel's thread only; no state between calls.
//
// Ownership: a bitmap and a palette handed out belong to the caller, who deletes both
// (DeleteObject). The packed DIB read from a file lives only during the call.
//
// The file is not trusted: the packed DIB after its file header is checked with DibCheck (dib.h)
// before the platform sees it, so a header, colour table or pixel data that does not fit in the
// bytes read gives no bitmap, never a read outside them.
#pragma once
#include <windows.h>

// A logical palette holding the colour table of the packed DIB in the movable memory block `dib`
// (nothing past the block's size, GlobalSize, is read), or null when the DIB has no colour table, is
// refused by DibCheck, or memory runs out. The block is locked while it is read and unlocked before
// the call returns, on every path.
HPALETTE DibCreatePalette(HGLOBAL dib);

// Reads the bitmap file at `path` and returns a bitmap compatible with the screen, or null: for a
// null or empty path; a file that cannot be opened (a path without a directory part is searched for
// beside the executable, then in the current directory, the system directories, the Windows
// directory and the PATH directories); a file of 4 GB or more; a file whose first two bytes are not
// "BM", shorter than its headers, or whose packed DIB DibCheck refuses; out of memory; no screen
// context; or a bitmap the platform refuses to make. The file is opened for reading with others
// denied write access, and closed before the call returns. The file header's pixel offset is not
// used: the pixel data is taken from right after the colour table.
// `palette` (may be null) receives the palette built from the file when a bitmap is returned (null
// when the file has no colour table), and null whenever no bitmap is returned.
HBITMAP DibReadFile(const char* path, HPALETTE* palette);

// The entry point of the bitmap field: a path whose extension (the text after its last ".") is "bmp",
// "bpt" or "tmp" in any case is read with DibReadFile; any other path (or a null one) returns null at
// once, without opening the file or touching `palette`.
HBITMAP LoadPictureFile(const char* path, HPALETTE* palette);
