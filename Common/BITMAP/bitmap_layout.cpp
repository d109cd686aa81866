// The bitmap field's portable arithmetic; see bitmap_layout.h.
#include "Common/BITMAP/bitmap_layout.h"

#include <cstring>

namespace {

int64_t Smaller(int64_t a, int64_t b) { return a < b ? a : b; }

// The zeroed blit is BITMAP_BLIT_NONE, so a target without area leaves through the first return.
// An owner-drawn button 28 pixels wide gives W - 28 = 0 and draws nothing. The source origin stays
// (0, 0).
BitmapBlit Stretch(int64_t x, int64_t y, int64_t width, int64_t height, int64_t bw, int64_t bh) {
  BitmapBlit blit{};
  if (width <= 0 || height <= 0) return blit;
  blit.how = BITMAP_BLIT_STRETCH;
  blit.x = int32_t(x);
  blit.y = int32_t(y);
  blit.width = int32_t(width);
  blit.height = int32_t(height);
  blit.sourceWidth = int32_t(bw);
  blit.sourceHeight = int32_t(bh);
  return blit;
}

// One axis of the centred layout: target, source and copy length.
struct Axis {
  int64_t target, source, length;
};

// With client 50 and picture 80, d is -30, target -15 becomes 2, source is (4 + 30) / 2 = 17 and
// length is 46, so picture pixels 17 to 62 land on client pixels 2 to 47. The caller clips length
// to the picture.
Axis Centre(int64_t client, int64_t picture) {
  int64_t d = client - picture;
  Axis axis;
  axis.target = d / 2;  // C++ division rounds toward zero
  if (axis.target < 2) axis.target = 2;
  axis.source = d >= 4 ? 0 : (4 - d) / 2;
  axis.length = Smaller(client - 4, 2 * picture);
  return axis;
}

}  // namespace

int BitmapOwnerDrawnStyle(uint32_t style) { return (style & 0xFFFF) == 11; }

BitmapBlit BitmapLayout(int32_t kind, int ownerDrawn, int32_t clientWidth, int32_t clientHeight,
                        int32_t bitmapWidth, int32_t bitmapHeight) {
  const int64_t W = clientWidth, H = clientHeight, bw = bitmapWidth, bh = bitmapHeight;
  if (bw <= 0 || bh <= 0) return BitmapBlit{};
  // The owner-drawn case must come before the plain kind 1 test, which would match it too.
  if (kind == 1 && ownerDrawn) return Stretch(25, 3, W - 28, H - 6, bw, bh);
  if (kind == 1) return Stretch(3, 3, W - 6, H - 6, bw, bh);
  if (kind == 4) return Stretch(14, 2, W - 16, H - 2, bw, bh);

  Axis across = Centre(W, bw), down = Centre(H, bh);
  BitmapBlit blit{};
  blit.x = int32_t(across.target);
  blit.y = int32_t(down.target);
  int64_t width, height;
  // An axis reaches twice the picture only when client - 4 is at least that long, and its source
  // is then 0.
  if (across.length == 2 * bw && down.length == 2 * bh) {
    width = bw;
    height = bh;
  } else {
    // In a tiny control the source can pass the picture's end: client 0 and picture 1 give 5 / 2 =
    // 2, held to 1. The width is then negative and the test below returns an empty blit.
    blit.sourceX = int32_t(Smaller(across.source, bw));
    blit.sourceY = int32_t(Smaller(down.source, bh));
    // Only the part of the w x h rectangle that lies on the picture is copied.
    width = Smaller(across.length, bw - blit.sourceX);
    height = Smaller(down.length, bh - blit.sourceY);
  }
  if (width <= 0 || height <= 0) return BitmapBlit{};
  blit.how = BITMAP_BLIT_COPY;
  blit.width = blit.sourceWidth = int32_t(width);
  blit.height = blit.sourceHeight = int32_t(height);
  return blit;
}

int BitmapParameterFileName(const char* parameter, char* name, size_t size) {
  if (name == nullptr || size == 0) return -1;
  name[0] = '\0';
  if (parameter == nullptr) return 0;
  const char* at = parameter;
  for (int word = 0; word < 2; ++word) {
    while (*at == ' ') ++at;
    if (*at == '\0') return 0;
    const char* end = at;
    while (*end != '\0' && *end != ' ') ++end;
    if (word == 1) {
      size_t length = size_t(end - at);
      // Equality fails too, since the terminator needs a byte: size 256 takes at most 255
      // characters. The name was emptied above and stays so.
      if (length >= size) return -1;
      std::memcpy(name, at, length);
      name[length] = '\0';
      return int(length);
    }
    at = end;
  }
  return 0;
}

int BitmapValueKind(const char* value, const char** tag) {
  if (tag != nullptr) *tag = nullptr;
  if (value == nullptr || value[0] == '\0') return BITMAP_VALUE_NOTHING;
  static const char kTable[] = "_table";
  size_t i = 0;
  // A value shorter than the prefix stops the loop at its own terminator, so nothing beyond it is
  // read.
  for (; kTable[i] != '\0'; ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kTable[i]) break;
  }
  if (kTable[i] != '\0') {
    if (tag != nullptr) *tag = value;
    return BITMAP_VALUE_NAME;
  }
  // "_table", one separator, then at least one character of tag.
  if (value[6] == '\0' || value[7] == '\0') return BITMAP_VALUE_NOTHING;
  // The separator's value is not examined: "_TABLE LIST" yields "LIST".
  if (tag != nullptr) *tag = value + 7;
  return BITMAP_VALUE_TABLE;
}

// For "open.bmp", n = 4 copies "open" without a terminator and returns 4, while n = 20 pads with
// NULs and returns 8.
int32_t BitmapNameValue(const char* name, int32_t n, char* buffer) {
  if (name == nullptr) name = "";
  size_t length = std::strlen(name);
  if (n <= 0) return int32_t(length);
  if (buffer != nullptr) std::strncpy(buffer, name, size_t(n));
  return length > size_t(n) ? n : int32_t(length);
}
