// The portable arithmetic of the bitmap field (bitmap_field.h): where a picture is drawn in its
// control, which word of the parameter text names the picture, what a value names, and how the name
// is handed out. No platform calls, no state, nothing allocated.
#pragma once
#include <cstddef>
#include <cstdint>

// How the picture is copied into the control's client area. Coordinates are client pixels; the
// source rectangle lies inside the picture (0, 0, picture width, picture height).
enum { BITMAP_BLIT_NONE = 0, BITMAP_BLIT_COPY = 1, BITMAP_BLIT_STRETCH = 2 };
struct BitmapBlit {
  int how;  // BITMAP_BLIT_NONE: nothing to draw; COPY: unscaled (source size = target size); STRETCH
  int32_t x, y, width, height;                              // target
  int32_t sourceX, sourceY, sourceWidth, sourceHeight;      // source
};

// The owner-drawn button style: the low 16 bits of the window style are exactly 11.
int BitmapOwnerDrawnStyle(uint32_t style);

// The layout for the item kind (1 button, 4 table, any other: centred), with ownerDrawn from
// BitmapOwnerDrawnStyle, a client area of W x H and a picture of bw x bh:
//   kind 1, owner-drawn   the whole picture stretched onto (25, 3, W - 28, H - 6)
//   kind 1                the whole picture stretched onto (3, 3, W - 6, H - 6)
//   kind 4                the whole picture stretched onto (14, 2, W - 16, H - 2)
//   any other             never scaled: dx = W - bw, dy = H - bh; target (dx / 2, dy / 2), each
//                         rounded toward zero and at least 2; source x 0 when dx >= 4, else
//                         (4 - dx) / 2, and y likewise; copy size min(W - 4, 2 bw) x min(H - 4, 2 bh),
//                         or the picture at its own size from (0, 0) when that is 2 bw x 2 bh. The copy
//                         is clipped to the picture, so nothing beyond its right or bottom edge is
//                         drawn.
// A target or copy of no width or height (a control too small for the margins, an empty picture)
// draws nothing (BITMAP_BLIT_NONE) rather than a mirrored or empty blit.
BitmapBlit BitmapLayout(int32_t kind, int ownerDrawn, int32_t clientWidth, int32_t clientHeight,
                        int32_t bitmapWidth, int32_t bitmapHeight);

// The picture named by a field's parameter text: its words are separated by one or more spaces; the
// first is skipped and the second, if any, is the name. Copies the name into `name` (size bytes,
// terminated) and returns its length; 0 with an empty name when there is no second word; -1 with an
// empty name when it does not fit (or name is null or size is 0, then nothing is written).
int BitmapParameterFileName(const char* parameter, char* name, size_t size);

// What a value given to the field names:
//   BITMAP_VALUE_NOTHING  a null or empty value, or a table reference too short to hold a tag: the
//                         value changes nothing
//   BITMAP_VALUE_TABLE    it begins with "_table" in any case; *tag receives the text from its 8th
//                         character on (after one separator), the tag of a table control whose
//                         selected row's first column is the name
//   BITMAP_VALUE_NAME     any other value is itself the name (*tag receives the value)
enum { BITMAP_VALUE_NOTHING = 0, BITMAP_VALUE_TABLE = 1, BITMAP_VALUE_NAME = 2 };
int BitmapValueKind(const char* value, const char** tag);

// The field's answer to a value query with buffer length n: n <= 0 copies nothing and returns the
// name's length; otherwise, when buffer is not null, a bounded copy of n bytes (a shorter name padded
// with NUL bytes, a name of n characters or more filling the buffer without a terminator), and the
// result is n when the name is longer than n, else the name's length. A null name reads as empty.
int32_t BitmapNameValue(const char* name, int32_t n, char* buffer);
