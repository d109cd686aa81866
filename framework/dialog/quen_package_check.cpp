// The check of a package file's bytes (contract in quen_package_check.h). Every read goes through a
// bounds test against the file, done in 64-bit arithmetic so that no offset or size can wrap.
#include "framework/dialog/quen_package_check.h"

#include "framework/dialog/quen_description.h"

namespace {

enum : uint32_t {
  kTypeDialog = 5,
  kTypeString = 6,
  kSubdirectory = 0x80000000u,
  kNamed = 0x80000000u,
  kDialogSetFont = 0x40,  // DS_SETFONT: the template carries a font
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The parts of the headers the resource lookup goes through.
struct Image {
  const uint8_t* bytes;
  size_t size;
  const uint8_t* sections;  // the section table, inside the file
  int sectionCount;
  uint32_t resourceRva;     // 0: no resources
};

// The file offset of the `length` bytes at `rva`, when they lie within one section's raw data (which
// lies inside the file); `end` receives where that section's raw data ends.
bool RvaToOffset(const Image& image, uint32_t rva, uint64_t length, uint64_t* offset, uint64_t* end) {
  for (int i = 0; i < image.sectionCount; ++i) {
    const uint8_t* s = image.sections + 40 * i;
    uint32_t address = U32(s + 12), rawSize = U32(s + 16), rawOffset = U32(s + 20);
    if (rawSize == 0 || rva < address) continue;
    if (static_cast<uint64_t>(rva) + length > static_cast<uint64_t>(address) + rawSize) continue;
    *offset = static_cast<uint64_t>(rawOffset) + (rva - address);
    if (end) *end = static_cast<uint64_t>(rawOffset) + rawSize;
    return true;
  }
  return false;
}

bool ReadHeaders(const uint8_t* bytes, size_t size, Image* image) {
  if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint64_t pe = U32(bytes + 0x3C);
  if (pe + 24 > size) return false;
  if (bytes[pe] != 'P' || bytes[pe + 1] != 'E' || bytes[pe + 2] != 0 || bytes[pe + 3] != 0) return false;
  const uint8_t* fileHeader = bytes + pe + 4;
  int sectionCount = U16(fileHeader + 2);
  uint64_t optionalSize = U16(fileHeader + 16);
  uint64_t optional = pe + 24;
  if (optional + optionalSize > size || optionalSize < 2) return false;
  uint16_t magic = U16(bytes + optional);
  uint64_t countAt, directories;
  if (magic == 0x10B) {  // PE32
    countAt = 92;
    directories = 96;
  } else if (magic == 0x20B) {  // PE32+
    countAt = 108;
    directories = 112;
  } else {
    return false;
  }
  uint32_t resourceRva = 0;
  if (countAt + 4 <= optionalSize) {
    uint32_t count = U32(bytes + optional + countAt);
    if (count > 2 && directories + 3 * 8 <= optionalSize) resourceRva = U32(bytes + optional + directories + 16);
  }
  uint64_t table = optional + optionalSize;
  if (table + 40ull * sectionCount > size) return false;
  for (int i = 0; i < sectionCount; ++i) {
    const uint8_t* s = bytes + table + 40 * i;
    uint64_t rawSize = U32(s + 16), rawOffset = U32(s + 20);
    if (rawSize != 0 && rawOffset + rawSize > size) return false;  // the file was cut
  }
  image->bytes = bytes;
  image->size = size;
  image->sections = bytes + table;
  image->sectionCount = sectionCount;
  image->resourceRva = resourceRva;
  return true;
}

// A resource type, name or language: an integer id or a counted UTF-16 name in the file.
struct Key {
  bool named;
  uint32_t id;
  const uint8_t* name;
  uint32_t length;  // characters
};

bool KeyIs(const Key& key, uint32_t id) { return !key.named && key.id == id; }

// Names are compared without regard to ASCII letter case, as the system looks them up.
bool KeyIs(const Key& key, const char* name) {
  if (!key.named) return false;
  uint32_t i = 0;
  for (; i < key.length && name[i] != 0; ++i) {
    uint16_t c = U16(key.name + 2 * i);
    char n = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint16_t>(c - 'a' + 'A');
    if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
    if (c != static_cast<unsigned char>(n)) return false;
  }
  return i == key.length && name[i] == 0;
}

// One resource: its type, name and language, and its bytes (inside the file).
struct Leaf {
  Key type;
  Key name;
  const uint8_t* data;
  uint32_t size;
};

typedef bool (*LeafVisitor)(const Leaf& leaf, void* context);

struct Walk {
  const Image* image;
  uint64_t root;    // file offset of the root directory
  uint64_t limit;   // where the raw data of the root's section ends
  uint64_t budget;  // entries that may still be visited
  LeafVisitor visit;
  void* context;
  Key path[2];
};

bool Inside(const Walk& w, uint64_t offset, uint64_t length) { return w.root + offset + length <= w.limit; }

bool ReadKey(const Walk& w, uint32_t field, Key* key) {
  key->named = (field & kNamed) != 0;
  key->id = field;
  key->name = nullptr;
  key->length = 0;
  if (!key->named) return field <= 0xFFFF;
  uint64_t at = field & ~kNamed;
  if (!Inside(w, at, 2)) return false;
  key->length = U16(w.image->bytes + w.root + at);
  if (!Inside(w, at, 2 + 2ull * key->length)) return false;
  key->name = w.image->bytes + w.root + at + 2;
  return true;
}

// Walks the directory at `offset` (from the root) of level 0 (types), 1 (names) or 2 (languages).
// A well-formed tree visits each entry once, so more entries than the resource data holds means
// directories that point back into the tree.
bool WalkDirectory(Walk& w, uint64_t offset, int level) {
  if (!Inside(w, offset, 16)) return false;
  const uint8_t* directory = w.image->bytes + w.root + offset;
  uint64_t count = static_cast<uint64_t>(U16(directory + 12)) + U16(directory + 14);
  if (!Inside(w, offset, 16 + 8 * count)) return false;
  if (count > w.budget) return false;
  w.budget -= count;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = directory + 16 + 8 * i;
    Key key;
    if (!ReadKey(w, U32(entry), &key)) return false;
    uint32_t target = U32(entry + 4);
    bool subdirectory = (target & kSubdirectory) != 0;
    uint64_t to = target & ~kSubdirectory;
    if (level < 2) {
      if (!subdirectory) return false;
      w.path[level] = key;
      if (!WalkDirectory(w, to, level + 1)) return false;
      continue;
    }
    if (subdirectory || !Inside(w, to, 16)) return false;
    const uint8_t* dataEntry = w.image->bytes + w.root + to;
    uint32_t rva = U32(dataEntry), size = U32(dataEntry + 4);
    uint64_t at = 0;
    if (!RvaToOffset(*w.image, rva, size, &at, nullptr)) return false;
    Leaf leaf = {w.path[0], w.path[1], w.image->bytes + at, size};
    if (w.visit && !w.visit(leaf, w.context)) return false;
  }
  return true;
}

// Visits every resource; false when the tree is malformed or a visit says so.
bool WalkResources(const Image& image, LeafVisitor visit, void* context) {
  if (image.resourceRva == 0) return true;
  Walk w;
  w.image = &image;
  if (!RvaToOffset(image, image.resourceRva, 16, &w.root, &w.limit)) return false;
  w.budget = (w.limit - w.root) / 8;
  w.visit = visit;
  w.context = context;
  return WalkDirectory(w, 0, 0);
}

// ---- string blocks ----

// The length of string `index` (0..15) of a block, or -1 when the block's strings do not lie in it.
int64_t StringLength(const Leaf& block, int index) {
  uint64_t at = 0;
  int64_t found = -1;
  for (int i = 0; i < 16; ++i) {
    if (at + 2 > block.size) return -1;
    uint16_t length = U16(block.data + at);
    at += 2 + 2ull * length;
    if (at > block.size) return -1;
    if (i == index) found = length;
  }
  return found;
}

bool StringBlockIsWhole(const Leaf& leaf, void*) {
  return !KeyIs(leaf.type, kTypeString) || StringLength(leaf, 0) >= 0;
}

// ---- dialog templates ----

// Reads a template within its resource, aligning as the system does: on the address, which in a
// data file's view is the file offset.
struct TemplateReader {
  const uint8_t* file;
  uint64_t at;
  uint64_t end;
  bool ok;

  bool Take(uint64_t n) {
    if (!ok || at + n > end) return ok = false;
    at += n;
    return true;
  }
  uint16_t Word() {
    if (!Take(2)) return 0;
    return U16(file + at - 2);
  }
  uint32_t Dword() {
    if (!Take(4)) return 0;
    return U32(file + at - 4);
  }
  void AlignDword() { Take((4 - at % 4) % 4); }
  void Text() {  // a terminated UTF-16 text
    while (ok && Word() != 0) {
    }
  }
  void TextOrOrdinal() {  // empty, 0xFFFF and an ordinal, or a terminated text
    uint16_t first = Word();
    if (first == 0xFFFF) {
      Word();
    } else if (first != 0) {
      Text();
    }
  }
};

bool TemplateIsWhole(const Leaf& leaf, const uint8_t* file) {
  TemplateReader r = {file, static_cast<uint64_t>(leaf.data - file), static_cast<uint64_t>(leaf.data - file) + leaf.size,
                      true};
  uint64_t start = r.at;
  bool extended = leaf.size >= 4 && U16(leaf.data) == 1 && U16(leaf.data + 2) == 0xFFFF;
  uint32_t style;
  int items;
  if (extended) {
    r.Take(4 + 4 + 4);  // version and signature, help id, extended style
    style = r.Dword();
  } else {
    style = r.Dword();
    r.Take(4);  // extended style
  }
  items = r.Word();
  r.Take(8);  // position and size
  r.TextOrOrdinal();  // menu
  r.TextOrOrdinal();  // window class
  r.Text();           // title
  if (style & kDialogSetFont) {
    r.Take(extended ? 6 : 2);  // point size (weight, italic, character set)
    r.Text();                  // typeface
  }
  for (int i = 0; i < items && r.ok; ++i) {
    r.AlignDword();
    r.Take(extended ? 4 + 4 + 4 + 8 + 4 : 4 + 4 + 8 + 2);  // styles, position and size, id
    r.TextOrOrdinal();  // window class
    r.TextOrOrdinal();  // title
    uint16_t extra = r.Word();
    r.Take(extra);      // creation data
  }
  return r.ok && r.at > start;
}

// ---- what a caller needs ----

struct DialogSearch {
  const uint8_t* file;
  const char* name;
  int templates, descriptions;
  bool broken;
};

bool VisitDialog(const Leaf& leaf, void* context) {
  DialogSearch* s = static_cast<DialogSearch*>(context);
  if (!KeyIs(leaf.name, s->name)) return true;
  if (KeyIs(leaf.type, kTypeDialog)) {
    ++s->templates;
    if (!TemplateIsWhole(leaf, s->file)) s->broken = true;
  } else if (KeyIs(leaf.type, "QUENDESC")) {
    ++s->descriptions;
    QuenDescription description;
    if (QuenParseDescription(reinterpret_cast<const char*>(leaf.data), leaf.size, &description, nullptr) != 1)
      s->broken = true;
  }
  return true;
}

struct TextSearch {
  uint32_t id;
  int blocks;
  bool missing;
};

bool VisitText(const Leaf& leaf, void* context) {
  TextSearch* s = static_cast<TextSearch*>(context);
  if (!KeyIs(leaf.type, kTypeString) || !KeyIs(leaf.name, s->id / 16 + 1)) return true;
  ++s->blocks;
  if (StringLength(leaf, static_cast<int>(s->id % 16)) <= 0) s->missing = true;
  return true;
}

}  // namespace

QuenPackageVerdict QuenCheckPackage(const uint8_t* bytes, size_t size, const QuenPackageNeeds* needs) {
  Image image;
  if (bytes == nullptr || !ReadHeaders(bytes, size, &image)) return QUEN_PACKAGE_DAMAGED;
  if (!WalkResources(image, StringBlockIsWhole, nullptr)) return QUEN_PACKAGE_DAMAGED;
  if (needs == nullptr) return QUEN_PACKAGE_USABLE;
  for (int i = 0; i < needs->dialogCount; ++i) {
    DialogSearch s = {bytes, needs->dialogs[i], 0, 0, false};
    if (s.name == nullptr) return QUEN_PACKAGE_LACKING;
    WalkResources(image, VisitDialog, &s);
    if (s.templates == 0 || s.descriptions == 0 || s.broken) return QUEN_PACKAGE_LACKING;
  }
  for (int i = 0; i < needs->textCount; ++i) {
    TextSearch s = {needs->texts[i], 0, false};
    WalkResources(image, VisitText, &s);
    if (s.blocks == 0 || s.missing) return QUEN_PACKAGE_LACKING;
  }
  return QUEN_PACKAGE_USABLE;
}
