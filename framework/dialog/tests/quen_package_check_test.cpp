// The package check on packages built here byte by byte: a small resource DLL with a string block, a
// dialog template in two languages and its description, then damaged in each way a cut, foreign or
// hostile file can be. Every file is checked in a buffer of exactly its size, so that under
// AddressSanitizer a read past its end fails the test.
#include "framework/dialog/quen_package_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- building a package ----

struct Key {
  // Compared exactly by Same, so names that differ in letter case would form separate groups. They
  // are stored in capitals here, as in "EMULATOR".
  std::string name;  // empty: the id
  uint16_t id;
};

struct Resource {
  Key type;
  Key name;
  uint16_t language;
  std::vector<uint8_t> data;
};

// A built package and where its parts lie in the file.
struct Built {
  // The whole file. The positions below are offsets into it rather than pointers, so they stay
  // valid for a copy of the bytes that a test then damages.
  std::vector<uint8_t> bytes;
  size_t optional = 0;        // the optional header
  size_t sectionTable = 0;
  size_t root = 0;            // the root resource directory
  size_t rawEnd = 0;          // where the section's raw data ends
  std::vector<size_t> data;   // each resource's bytes, in the order given
  std::vector<size_t> entry;  // each resource's data entry
  std::vector<size_t> languageEntry;  // the directory entry that points at that data entry
  std::vector<size_t> typeName;       // each resource's type name string (0 for an id)
  std::vector<size_t> typeEntry;      // the root's entry of each resource's type
};

// The section's mapped address and its place in the file differ, so an address has to be
// translated: 0x1000 + x lies at file offset 0x200 + x.
const uint32_t kSectionRva = 0x1000;
const size_t kRawOffset = 0x200;

// Writes the low 16 bits, low byte first, and drops the rest of `v`. The two bytes must already
// exist, because nothing here grows the vector.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// The top byte is widened to unsigned before its shift. As a promoted int, a value of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The id counts only when both names are empty; two equal names match whatever their ids are.
bool Same(const Key& a, const Key& b) { return a.name == b.name && (a.name.empty() ? a.id == b.id : true); }

// Groups the resources by type and name, measures the directories so that every offset into them
// is known in advance, then appends name strings and data, and writes the headers last because
// they need the final sizes. Groups keep the order in which they first appear. `plus` selects the
// PE32+ header layout; the section is the same either way.
Built Build(const std::vector<Resource>& resources, bool plus = false) {
  // `items` holds indices into `resources`, one for each language entry. The same language given
  // twice would simply yield two entries.
  struct NameGroup {
    Key name;
    std::vector<size_t> items;
  };
  struct TypeGroup {
    Key type;
    std::vector<NameGroup> names;
  };
  std::vector<TypeGroup> types;
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    TypeGroup* t = nullptr;
    for (TypeGroup& g : types)
      if (Same(g.type, r.type)) t = &g;
    if (!t) {
      types.push_back({r.type, {}});
      // The push may have moved the groups, so the pointer is taken afresh. It is not kept beyond
      // this resource, since the next push could invalidate it.
      t = &types.back();
    }
    NameGroup* n = nullptr;
    for (NameGroup& g : t->names)
      if (Same(g.name, r.name)) n = &g;
    if (!n) {
      t->names.push_back({r.name, {}});
      n = &t->names.back();
    }
    n->items.push_back(i);
  }

  // The section: directories, then data entries, then name strings, then the data.
  size_t size = 16 + 8 * types.size();
  // A directory is a 16-byte header plus 8 bytes an entry. For Resources() the root takes 40 bytes
  // and the three types with their names take 48, 88 and 80, so the directories end at 256.
  for (const TypeGroup& t : types) {
    size += 16 + 8 * t.names.size();
    for (const NameGroup& n : t.names) size += 16 + 8 * n.items.size();
  }
  // Data entries follow the last directory, 16 bytes each: six of them run from 256 to 352, where
  // the first name string will go.
  size_t entries = size;
  size += 16 * resources.size();
  std::vector<uint8_t> s(size, 0);
  // Until the last loop of this function the recorded positions count from the start of the
  // section, not of the file.
  Built built;
  built.data.resize(resources.size());
  built.entry.resize(resources.size());
  built.languageEntry.resize(resources.size());
  built.typeName.resize(resources.size());
  built.typeEntry.resize(resources.size());

  // Gives the first word of a directory entry: the plain id, or the high bit plus the offset of a
  // string appended to the section. The string is a 16-bit length and then its characters without
  // a terminator, so "OLD" takes 2 + 6 = 8 bytes. Each call appends a new copy, so call it once
  // for each entry.
  auto nameString = [&](const Key& k) -> uint32_t {
    if (k.name.empty()) return k.id;
    size_t at = s.size();
    s.resize(at + 2 + 2 * k.name.size());
    Put16(s, at, static_cast<uint32_t>(k.name.size()));
    // The cast to an unsigned byte keeps a character above 0x7F from being sign-extended into the
    // 16-bit unit.
    for (size_t i = 0; i < k.name.size(); ++i) Put16(s, at + 2 + 2 * i, static_cast<uint8_t>(k.name[i]));
    return 0x80000000u | static_cast<uint32_t>(at);
  };
  // Fills in the two entry counts, named and by id. The rest of the header stays zero.
  auto directory = [&](size_t at, size_t named, size_t ids) {
    Put16(s, at + 12, static_cast<uint32_t>(named));
    Put16(s, at + 14, static_cast<uint32_t>(ids));
  };
  // Hands out directory space in the same nesting as the measuring pass above. If one changes, so
  // must the other, or directories would run into the data entries. With Resources() it goes 40,
  // 64, 88 and so on, and ends at 256, exactly where `entries` begins.
  size_t next = 16 + 8 * types.size();
  size_t nextEntry = entries;
  size_t typeNamed = 0;
  for (const TypeGroup& t : types) typeNamed += t.type.name.empty() ? 0 : 1;
  directory(0, typeNamed, types.size() - typeNamed);
  for (size_t ti = 0; ti < types.size(); ++ti) {
    const TypeGroup& t = types[ti];
    size_t typeAt = 16 + 8 * ti;
    // Kept because the string's offset is needed again for `typeName`; a second call would append
    // another string.
    uint32_t typeKey = nameString(t.type);
    Put32(s, typeAt, typeKey);
    // The high bit marks the target as a further directory. Offsets in the tree count from the
    // root directory, which is the start of the section.
    Put32(s, typeAt + 4, 0x80000000u | static_cast<uint32_t>(next));
    size_t namesAt = next;
    size_t named = 0;
    for (const NameGroup& n : t.names) named += n.name.name.empty() ? 0 : 1;
    directory(namesAt, named, t.names.size() - named);
    next += 16 + 8 * t.names.size();
    for (size_t ni = 0; ni < t.names.size(); ++ni) {
      const NameGroup& n = t.names[ni];
      // nameString may grow the section while the arguments are evaluated. That does no harm, as
      // Put32 takes the vector by reference and indexes it only afterwards.
      Put32(s, namesAt + 16 + 8 * ni, nameString(n.name));
      Put32(s, namesAt + 16 + 8 * ni + 4, 0x80000000u | static_cast<uint32_t>(next));
      size_t languagesAt = next;
      directory(languagesAt, 0, n.items.size());
      next += 16 + 8 * n.items.size();
      for (size_t li = 0; li < n.items.size(); ++li) {
        size_t item = n.items[li];
        Put32(s, languagesAt + 16 + 8 * li, resources[item].language);
        // Without the high bit the target is a data entry, which ends the descent after type, name
        // and language.
        Put32(s, languagesAt + 16 + 8 * li + 4, static_cast<uint32_t>(nextEntry));
        built.languageEntry[item] = languagesAt + 16 + 8 * li;
        built.entry[item] = nextEntry;
        built.typeName[item] = (typeKey & 0x80000000u) ? (typeKey & 0x7FFFFFFF) : 0;
        built.typeEntry[item] = typeAt;
        nextEntry += 16;
      }
    }
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    // Rounds up to a multiple of 8, so the strings ending at 422 put the first resource at 424.
    // Its 44 bytes end at 468 and the next one starts at 472.
    size_t at = (s.size() + 7) & ~size_t{7};
    s.resize(at + resources[i].data.size());
    std::memcpy(s.data() + at, resources[i].data.data(), resources[i].data.size());
    // Unlike the offsets in the tree, a data entry holds an address in the mapped image, hence the
    // section's address is added.
    Put32(s, built.entry[i], kSectionRva + static_cast<uint32_t>(at));
    Put32(s, built.entry[i] + 4, static_cast<uint32_t>(resources[i].data.size()));
    built.data[i] = at;
  }
  // Taken before the padding: Resources() gives 1061 bytes of content, padded to 1536 in the file.
  // The padding therefore belongs to the raw data but to no resource.
  size_t virtualSize = s.size();
  s.resize((s.size() + 511) & ~size_t{511});

  // The headers: DOS header, signature, file header, optional header, one section.
  std::vector<uint8_t>& b = built.bytes;
  // All headers fit in these 0x200 bytes: even with the longer optional header the section table
  // starts at 0x148 and its one 40-byte row ends at 0x170.
  b.assign(kRawOffset, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  size_t fileHeader = 0x44;
  Put16(b, fileHeader, plus ? 0x8664 : 0x14C);
  Put16(b, fileHeader + 2, 1);
  uint32_t optionalSize = plus ? 240 : 224;
  Put16(b, fileHeader + 16, optionalSize);
  Put16(b, fileHeader + 18, 0x2102);
  built.optional = fileHeader + 20;
  Put16(b, built.optional, plus ? 0x20B : 0x10B);
  // The data directories start 16 bytes later in PE32+, and so does their count, written next.
  size_t directories = built.optional + (plus ? 112 : 96);
  Put32(b, built.optional + (plus ? 108 : 92), 16);
  // At 8 bytes each, offset 16 is the entry at index 2, the resource directory. It is given by
  // address, then size.
  Put32(b, directories + 16, kSectionRva);
  Put32(b, directories + 20, static_cast<uint32_t>(virtualSize));
  built.sectionTable = built.optional + optionalSize;
  std::memcpy(b.data() + built.sectionTable, ".rsrc", 5);
  Put32(b, built.sectionTable + 8, static_cast<uint32_t>(virtualSize));
  Put32(b, built.sectionTable + 12, kSectionRva);
  // The padded size, so the raw data ends exactly at the end of the file and even a cut of one
  // byte leaves the section incomplete.
  Put32(b, built.sectionTable + 16, static_cast<uint32_t>(s.size()));
  Put32(b, built.sectionTable + 20, kRawOffset);
  b.insert(b.end(), s.begin(), s.end());

  // Offsets into the section become file offsets.
  built.root = kRawOffset;
  built.rawEnd = b.size();
  for (size_t i = 0; i < resources.size(); ++i) {
    built.data[i] += kRawOffset;
    built.entry[i] += kRawOffset;
    built.languageEntry[i] += kRawOffset;
    built.typeEntry[i] += kRawOffset;
    // Zero means the type is an id and has to stay zero. No real string can be at section offset
    // 0, as the root directory is there.
    if (built.typeName[i]) built.typeName[i] += kRawOffset;
  }
  return built;
}

// ---- the resources ----

struct Writer {
  // Little-endian output that grows as it is written. W and D append 16 and 32 bits, and W drops
  // anything above its 16.
  std::vector<uint8_t> b;
  void W(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void D(uint32_t v) {
    W(v & 0xFFFF);
    W(v >> 16);
  }
  // Widens each byte to a 16-bit unit and ends with a zero unit, unlike the counted strings in a
  // string block or a directory.
  void Text(const char* t) {
    for (; *t; ++t) W(static_cast<uint8_t>(*t));
    W(0);
  }
  // Counts from the start of `b`, so `b` must hold one template from its first byte. Build places
  // resources at multiples of 8, which keeps the alignment true in the file as well.
  void Align() {
    while (b.size() % 4) b.push_back(0);
  }
};

// A string block: string i of `texts` at index i, the rest empty.
std::vector<uint8_t> StringBlock(const std::vector<std::string>& texts) {
  Writer w;
  // A block has 16 strings whatever the size of `texts`; further texts are ignored.
  for (size_t i = 0; i < 16; ++i) {
    std::string t = i < texts.size() ? texts[i] : "";
    // An empty string is just a zero length. With "Tavrin" at index 9 the block is 16 * 2 + 6 * 2
    // = 44 bytes and that length sits at bytes 18 and 19, so the damage case that shortens the
    // block to 20 bytes leaves a length of 6 with no text behind it.
    w.W(static_cast<uint32_t>(t.size()));
    for (char c : t) w.W(static_cast<uint8_t>(c));
  }
  return w.b;
}

// A template with a font and `items` statics (extended: DIALOGEX, else DIALOG).
std::vector<uint8_t> Template(bool extended, int items) {
  Writer w;
  const uint32_t style = 0x80000000u | 0x40;  // WS_POPUP | DS_SETFONT
  // The words 1 and 0xFFFF are what marks the extended form. The older form begins directly with
  // its style.
  if (extended) {
    w.W(1);
    w.W(0xFFFF);
    w.D(0);
    w.D(0);
    w.D(style);
  } else {
    w.D(style);
    w.D(0);
  }
  // This count is at byte 16 in the extended form and byte 8 in the older one. The damage cases
  // overwrite it at those offsets, so a change to the fields above must be carried over to them.
  w.W(static_cast<uint32_t>(items));
  for (int i = 0; i < 4; ++i) w.W(40);
  w.W(0);  // no menu
  w.W(0);  // the dialog class
  // In the extended form the title begins at byte 30, where one of the damage cases ends the
  // template.
  w.Text("Test panel");
  w.W(8);
  // Only the extended form has the font's weight, italic and character set between the size and
  // the face name.
  if (extended) {
    w.W(400);
    w.b.push_back(0);
    w.b.push_back(1);
  }
  w.Text("MS Shell Dlg");
  for (int i = 0; i < items; ++i) {
    // Each item starts on a 4-byte boundary. In the extended form the first starts at 84 and ends
    // at 126, so two zero bytes go before the second at 128, and the template ends at 170.
    w.Align();
    if (extended) {
      // The extended form puts a help id and the extended style before the style; the older form
      // has the style first and no help id.
      w.D(0);
      w.D(0);
      w.D(0x50000000);
    } else {
      w.D(0x50000000);
      w.D(0);
    }
    for (int k = 0; k < 4; ++k) w.W(10);
    // The control id is 32 bits wide in the extended form and 16 in the other. The ids 100 and 101
    // are the ones that the lines of kDescription start with.
    if (extended) {
      w.D(static_cast<uint32_t>(100 + i));
    } else {
      w.W(static_cast<uint32_t>(100 + i));
    }
    w.W(0xFFFF);
    w.W(0x0082);  // Static
    w.Text("label");
    // These are the last two bytes of the template. One damage case writes 8 here, so that the
    // last item claims creation data beyond the end.
    w.W(0);  // no creation data
  }
  return w.b;
}

// Goes through std::string, so the terminating zero of a literal is not part of the resource.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

const char kDescription[] = "quendesc 1\n100|2||||0|label\n101|2||||0|other\n";

// Resource 0: the string block of 3001 (index 9, "Tavrin"; 3002 empty); 1 and 2: the template
// "Emulator" in two languages; 3: its description; 4: an old-style template "Old"; 5: its description.
std::vector<Resource> Resources() {
  // Text ids map to blocks of 16: 3001 = 187 * 16 + 9, which is block 188, index 9. Id 3002 falls
  // in the same block at index 10, which is empty.
  std::vector<std::string> block(10);
  block[9] = "Tavrin";
  return {
      {{"", 6}, {"", 3001 / 16 + 1}, 0x409, StringBlock(block)},
      {{"", 5}, {"EMULATOR", 0}, 0x409, Template(true, 2)},
      {{"", 5}, {"EMULATOR", 0}, 0x413, Template(true, 2)},
      {{"QUENDESC", 0}, {"EMULATOR", 0}, 0x409, Bytes(kDescription)},
      {{"", 5}, {"OLD", 0}, 0x409, Template(false, 2)},
      {{"QUENDESC", 0}, {"OLD", 0}, 0x409, Bytes(kDescription)},
  };
}
// Indices into Resources() and into the vectors of Built, so they must follow the order of that
// list.
enum { kBlock = 0, kTemplate = 1, kTemplateNl = 2, kDescriptionAt = 3, kOldTemplate = 4 };

// Written in another letter case than the stored "EMULATOR", so every check for the panel also
// relies on names matching regardless of case.
const char* const kEmulator[] = {"Emulator"};
const uint32_t kCaption[] = {3001};
const QuenPackageNeeds kPanel = {kEmulator, 1, kCaption, 1};
const char* const kOldDialog[] = {"Old"};
const QuenPackageNeeds kOld = {kOldDialog, 1, nullptr, 0};

// Checks `bytes` in a heap block of exactly their size.
QuenPackageVerdict Check(const std::vector<uint8_t>& bytes, size_t size, const QuenPackageNeeds* needs) {
  // A size of 0 still gets a one-byte block and a real pointer. The null pointer is tried
  // separately, at the end of the test of cuts.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), bytes.data(), size);
  return QuenCheckPackage(exact.get(), size, needs);
}
QuenPackageVerdict Check(const std::vector<uint8_t>& bytes, const QuenPackageNeeds* needs = &kPanel) {
  return Check(bytes, bytes.size(), needs);
}

// ---- the tests ----

TEST(PackageCheck, AWholePackageHoldsWhatItIsAskedFor) {
  const char* const emulatorLower[] = {"emulator"};
  const char* const old[] = {"Old"};
  const char* const missing[] = {"Emulator", "Missing"};
  const char* const prefix[] = {"Emul"};
  const char* const nullName[] = {nullptr};
  const uint32_t empty[] = {3002};
  const uint32_t noBlock[] = {4000};
  struct Case {
    const char* name;
    QuenPackageNeeds needs;
    QuenPackageVerdict verdict;
  } cases[] = {
      {"nothing", {nullptr, 0, nullptr, 0}, QUEN_PACKAGE_USABLE},
      {"the panel and the caption", kPanel, QUEN_PACKAGE_USABLE},
      {"a name in another letter case", {emulatorLower, 1, nullptr, 0}, QUEN_PACKAGE_USABLE},
      {"an old-style template", {old, 1, nullptr, 0}, QUEN_PACKAGE_USABLE},
      {"a dialog it lacks", {missing, 2, nullptr, 0}, QUEN_PACKAGE_LACKING},
      {"only the start of a dialog's name", {prefix, 1, nullptr, 0}, QUEN_PACKAGE_LACKING},
      {"a null name", {nullName, 1, nullptr, 0}, QUEN_PACKAGE_LACKING},
      {"an empty text of a block it has", {nullptr, 0, empty, 1}, QUEN_PACKAGE_LACKING},
      {"a text of a block it lacks", {nullptr, 0, noBlock, 1}, QUEN_PACKAGE_LACKING},
  };
  // The verdicts must not depend on the header layout, so the whole table runs on both.
  for (bool plus : {false, true}) {
    Built b = Build(Resources(), plus);
    for (const Case& c : cases) EXPECT_EQ(Check(b.bytes, &c.needs), c.verdict) << c.name << (plus ? " (PE32+)" : "");
    EXPECT_EQ(Check(b.bytes, nullptr), QUEN_PACKAGE_USABLE);
  }

  // A dialog needs both of its resources.
  std::vector<Resource> onlyTemplate = Resources(), onlyDescription = Resources();
  // Erasing shifts the later resources down, so the enum's indices no longer fit these two lists.
  onlyTemplate.erase(onlyTemplate.begin() + kDescriptionAt);
  // Both languages of the template go, leaving the description alone. The end of the range is
  // exclusive, hence the + 1.
  onlyDescription.erase(onlyDescription.begin() + kTemplate, onlyDescription.begin() + kTemplateNl + 1);
  EXPECT_EQ(Check(Build(onlyTemplate).bytes), QUEN_PACKAGE_LACKING);
  EXPECT_EQ(Check(Build(onlyDescription).bytes), QUEN_PACKAGE_LACKING);

  // No resources at all: whole, but holding nothing.
  Built none = Build(Resources());
  // The count drops from 16 to 2, which puts the resource directory at index 2 out of range
  // although its bytes are still there.
  Put32(none.bytes, none.optional + 92, 2);  // no resource directory among the data directories
  EXPECT_EQ(Check(none.bytes, nullptr), QUEN_PACKAGE_USABLE);
  EXPECT_EQ(Check(none.bytes), QUEN_PACKAGE_LACKING);
}

TEST(PackageCheck, DamagedHeadersTreesAndResources) {
  // Each damage works on a finished package through the positions in Built. `needs` comes last so
  // that cases about the panel can leave it out.
  struct Case {
    const char* name;
    std::function<void(Built&)> damage;
    QuenPackageVerdict verdict;
    const QuenPackageNeeds* needs = &kPanel;
  };
  // These repeat the fixed header positions used in Build and must change with them.
  const size_t peAt = 0x40, fileHeader = 0x44;
  const Case cases[] = {
      {"no DOS signature", [](Built& b) { b.bytes[0] = 'X'; }, QUEN_PACKAGE_DAMAGED},
      {"the PE header past the end", [](Built& b) { Put32(b.bytes, 0x3C, static_cast<uint32_t>(b.bytes.size() - 8)); },
       QUEN_PACKAGE_DAMAGED},
      {"the PE header offset wrapping", [](Built& b) { Put32(b.bytes, 0x3C, 0xFFFFFFF0u); }, QUEN_PACKAGE_DAMAGED},
      {"no PE signature", [&](Built& b) { b.bytes[peAt + 1] = 'X'; }, QUEN_PACKAGE_DAMAGED},
      {"an unknown optional header", [](Built& b) { Put16(b.bytes, b.optional, 0x107); }, QUEN_PACKAGE_DAMAGED},
      {"an optional header larger than the file", [&](Built& b) { Put16(b.bytes, fileHeader + 16, 0xFFFF); },
       QUEN_PACKAGE_DAMAGED},
      {"more sections than the file holds", [&](Built& b) { Put16(b.bytes, fileHeader + 2, 0xFFFF); },
       QUEN_PACKAGE_DAMAGED},
      {"a section's data past the end",
       [](Built& b) { Put32(b.bytes, b.sectionTable + 16, static_cast<uint32_t>(b.bytes.size())); },
       QUEN_PACKAGE_DAMAGED},
      {"a section's data offset wrapping", [](Built& b) { Put32(b.bytes, b.sectionTable + 20, 0xFFFFFF00u); },
       QUEN_PACKAGE_DAMAGED},
      {"the resource directory in no section", [](Built& b) { Put32(b.bytes, b.optional + 96 + 16, 0x9000); },
       QUEN_PACKAGE_DAMAGED},
      {"more root entries than the section holds", [](Built& b) { Put16(b.bytes, b.root + 14, 0xFFFF); },
       QUEN_PACKAGE_DAMAGED},
      {"a type's directory outside the section",
       [](Built& b) { Put32(b.bytes, b.typeEntry[kBlock] + 4, 0x80000000u | 0x7FFFFFF0u); }, QUEN_PACKAGE_DAMAGED},
      {"a type entry that is no directory",
       [](Built& b) { Put32(b.bytes, b.typeEntry[kBlock] + 4, Get32(b.bytes, b.typeEntry[kBlock] + 4) & 0x7FFFFFFF); },
       QUEN_PACKAGE_DAMAGED},
      {"a language entry that is a directory",
       [](Built& b) { Put32(b.bytes, b.languageEntry[kTemplate] + 4, 0x80000000u); }, QUEN_PACKAGE_DAMAGED},
      {"a data entry outside the section",
       [](Built& b) { Put32(b.bytes, b.languageEntry[kTemplate] + 4, 0x7FFFFFF0u); }, QUEN_PACKAGE_DAMAGED},
      {"a resource's bytes past the section",
       [](Built& b) {
         // The data now starts 4 bytes before the end of the raw data while its size stays 170, so
         // looking at the start alone would not reveal the damage.
         Put32(b.bytes, b.entry[kTemplate], kSectionRva + static_cast<uint32_t>(b.rawEnd - b.root) - 4);
       },
       QUEN_PACKAGE_DAMAGED},
      {"a resource's size wrapping", [](Built& b) { Put32(b.bytes, b.entry[kTemplate] + 4, 0xFFFFFFFFu); },
       QUEN_PACKAGE_DAMAGED},
      {"a resource before every section", [](Built& b) { Put32(b.bytes, b.entry[kTemplate], 0x10); },
       QUEN_PACKAGE_DAMAGED},
      {"a type name longer than the section",
       [](Built& b) { Put16(b.bytes, b.typeName[kDescriptionAt], 0xFFFF); }, QUEN_PACKAGE_DAMAGED},
      {"an id with high bits", [](Built& b) { Put32(b.bytes, b.typeEntry[kBlock], 0x00010006); },
       QUEN_PACKAGE_DAMAGED},
      {"a string running past its block", [](Built& b) { Put16(b.bytes, b.data[kBlock], 0x7FFF); },
       QUEN_PACKAGE_DAMAGED},
      {"a string block cut short", [](Built& b) { Put32(b.bytes, b.entry[kBlock] + 4, 20); }, QUEN_PACKAGE_DAMAGED},
      // Whole files whose needed dialog is broken.
      {"a template with more items than it holds", [](Built& b) { Put16(b.bytes, b.data[kTemplate] + 16, 40); },
       QUEN_PACKAGE_LACKING},
      {"a template cut inside its title", [](Built& b) { Put32(b.bytes, b.entry[kTemplate] + 4, 30); },
       QUEN_PACKAGE_LACKING},
      {"a template cut inside its last item's creation data",
       [](Built& b) { Put16(b.bytes, b.data[kTemplate] + Template(true, 2).size() - 2, 8); }, QUEN_PACKAGE_LACKING},
      {"the template of the other language broken", [](Built& b) { Put32(b.bytes, b.entry[kTemplateNl] + 4, 24); },
       QUEN_PACKAGE_LACKING},
      {"an old-style template cut", [](Built& b) { Put32(b.bytes, b.entry[kOldTemplate] + 4, 12); },
       QUEN_PACKAGE_LACKING, &kOld},
      {"an old-style template with more items than it holds",
       [](Built& b) { Put16(b.bytes, b.data[kOldTemplate] + 8, 3); }, QUEN_PACKAGE_LACKING, &kOld},
      {"a description that does not read", [](Built& b) { b.bytes[b.data[kDescriptionAt]] = 'x'; },
       QUEN_PACKAGE_LACKING},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that damage does not add up, and first checked whole, so that
    // the verdict afterwards can come only from the damage.
    Built b = Build(Resources());
    ASSERT_EQ(Check(b.bytes, c.needs), QUEN_PACKAGE_USABLE);
    c.damage(b);
    EXPECT_EQ(Check(b.bytes, c.needs), c.verdict) << c.name;
  }
}

TEST(PackageCheck, EveryCutOfAPackageIsRefused) {
  for (bool plus : {false, true}) {
    Built b = Build(Resources(), plus);
    // Starts with the empty file and goes up to one byte short of the whole, so it also covers
    // cuts that lose nothing but padding.
    for (size_t n = 0; n < b.bytes.size(); ++n) {
      ASSERT_EQ(Check(b.bytes, n, &kPanel), QUEN_PACKAGE_DAMAGED) << n << " of " << b.bytes.size();
      // With nothing asked for, a cut must still be refused: the file's structure is judged apart
      // from what the caller needs.
      ASSERT_EQ(Check(b.bytes, n, nullptr), QUEN_PACKAGE_DAMAGED) << n;
    }
    EXPECT_EQ(Check(b.bytes, b.bytes.size(), &kPanel), QUEN_PACKAGE_USABLE);
  }
  EXPECT_EQ(QuenCheckPackage(nullptr, 0, &kPanel), QUEN_PACKAGE_DAMAGED);
}

TEST(PackageCheck, EveryByteChangedIsReadWithinTheFile) {
  // Each byte in turn given other values: whatever the verdict, nothing outside the file is read
  // (AddressSanitizer), and a byte that nothing points at changes nothing.
  Built b = Build(Resources());
  // The end of the last resource, the description of "Old". The - 1 leaves out the literal's
  // terminating zero, which Bytes did not store. Here it is 512 + 1016 + 45 = 1573 in a file of
  // 2048 bytes.
  size_t lastData = b.data.back() + sizeof kDescription - 1;
  int damaged = 0, lacking = 0;
  for (size_t at = 0; at < b.bytes.size(); ++at) {
    for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> changed = b.bytes;
      // A byte that already has the value would only repeat the check of the whole package.
      if (changed[at] == value) continue;
      changed[at] = value;
      QuenPackageVerdict v = Check(changed);
      damaged += v == QUEN_PACKAGE_DAMAGED;
      lacking += v == QUEN_PACKAGE_LACKING;
      if (at >= lastData) {
        ASSERT_EQ(v, QUEN_PACKAGE_USABLE) << at;  // the section's padding
      }
    }
  }
  // Shows that the sweep reached both kinds of refusal; without this it could pass with a checker
  // that accepts everything.
  EXPECT_GT(damaged, 0);
  EXPECT_GT(lacking, 0);
}

TEST(PackageCheck, DirectoriesSharedAcrossTheTreeAreRefused) {
  // Ten types that all point at one directory of ten names that all point at one directory of ten
  // languages of one resource: 1110 entries visited in a section that holds 512. Each entry is in
  // the section, so only counting the visits tells it from a real tree.
  const size_t k = 10;
  std::vector<uint8_t> bytes = Build(Resources()).bytes;
  // Keeps the headers of a normal package and drops its section, which the hand-made one below
  // replaces.
  bytes.resize(kRawOffset);
  std::vector<uint8_t> s(4096, 0);
  // One directory for each level, then one data entry and its data: 96, 192, 288 and 304 from the
  // start of the section.
  size_t names = 16 + 8 * k, languages = names + 16 + 8 * k, entry = languages + 16 + 8 * k, data = entry + 16;
  for (size_t d : {size_t{0}, names, languages}) Put16(s, d + 14, k);
  for (size_t i = 0; i < k; ++i) {
    Put32(s, 16 + 8 * i, static_cast<uint32_t>(100 + i));
    // Every entry of a level points at the same next directory, so the visits multiply: 10 + 100 +
    // 1000 = 1110, against 4096 / 8 = 512 entries that the section could hold.
    Put32(s, 16 + 8 * i + 4, 0x80000000u | static_cast<uint32_t>(names));
    Put32(s, names + 16 + 8 * i, static_cast<uint32_t>(i + 1));
    Put32(s, names + 16 + 8 * i + 4, 0x80000000u | static_cast<uint32_t>(languages));
    Put32(s, languages + 16 + 8 * i, static_cast<uint32_t>(i));
    Put32(s, languages + 16 + 8 * i + 4, static_cast<uint32_t>(entry));
  }
  Put32(s, entry, kSectionRva + static_cast<uint32_t>(data));
  Put32(s, entry + 4, 4);
  bytes.insert(bytes.end(), s.begin(), s.end());
  // 0x58 + 224 is the section table of the PE32 layout. Its virtual and raw sizes must match the
  // new section, or the verdict could come from the sizes instead of the tree.
  Put32(bytes, 0x58 + 224 + 8, 4096);
  Put32(bytes, 0x58 + 224 + 16, 4096);
  EXPECT_EQ(Check(bytes, nullptr), QUEN_PACKAGE_DAMAGED);

  // The same tree with one entry a directory keeps the visits within the section's bound.
  for (size_t d : {size_t{0}, names, languages}) Put16(bytes, kRawOffset + d + 14, 1);
  EXPECT_EQ(Check(bytes, nullptr), QUEN_PACKAGE_USABLE);
}

}  // namespace
