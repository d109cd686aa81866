// The recovery folder on the platform's own files: a copy and its description, held by the store
// that writes it; found again by the next one when it was left; read back, put aside into "Kept",
// or found unreadable; a failed write leaves the copy there was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "drive/recovery/recovery_store.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The tests plant and check files through this same table, and the fault test copies it to swap
// single functions. Join and Names read it as well, so it has to be set before the first test
// runs.
const RecoveryFiles* files = RecoveryPlatformFiles();

std::string Join(const std::string& folder, const std::string& name) { return folder + files->separator + name; }

// Gives a path and creates nothing. The process id keeps test runs going on side by side apart,
// and each test passes a name of its own, so none meets the files of another.
std::string FreshFolder(const char* name) {
#ifdef _WIN32
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string base = std::string(temp) + "tavrin-recovery-" + std::to_string(GetCurrentProcessId());
#else
  std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tavrin-recovery-" +
                     std::to_string(getpid());
#endif
  return Join(base, name);
}

std::string Contents(const std::string& path) {
  std::string text(200000, '\0');
  uint64_t length = 0;
  std::string why;
  if (!files->read(path.c_str(), &text[0], static_cast<uint32_t>(text.size()), &length, &why)) return "<none>";
  text.resize(length);
  return text;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // The result of the listing is ignored: a folder that cannot be listed looks the same as an
  // empty one, which the checks before the first write rely on.
  files->list(folder.c_str(), &names);
  // Sorted, so that tests can compare whole lists and pick a file by its index.
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<DiskImage> Image(int seed) {
  std::unique_ptr<DiskImage> image(new DiskImage);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(image.get());
  // The cast keeps the low eight bits: with seed 1, byte 37 is 259 + 1 = 260, stored as 4. Two
  // different seeds below 256 give images that differ in each byte, so even a small part of the
  // wrong image shows up in a comparison.
  for (uint32_t i = 0; i < kImageSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  return image;
}

std::string Bytes(const DiskImage* image) { return std::string(reinterpret_cast<const char*>(image), kImageSize); }

// Writes through the target's function pointer and context, the way the recovery copier does, so
// the tests cover that path too.
int Write(RecoveryStore* store, const DiskImage* image, std::string* why) {
  RecoveryTarget target = RecoveryStoreTarget(store);
  return target.write(target.context, image, why);
}

TEST(RecoveryStore, ACopyIsHeldByItsStoreAndGoesAwayWhenTheDiskLeavesTheSlot) {
  const std::string folder = FreshFolder("held");
  RecoveryStore* store = RecoveryStoreOpen(folder.c_str());
  RecoveryStoreDiskIn(store, "C:\\Knitting\\patterns.bpd");
  EXPECT_EQ(RecoveryStoreCopyPath(store), "") << "no copy before the first write";
  EXPECT_TRUE(Names(folder).empty());

  std::string why;
  auto first = Image(1), second = Image(2);
  ASSERT_EQ(Write(store, first.get(), &why), 1) << why;
  const std::string copy = RecoveryStoreCopyPath(store);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(Contents(copy), Bytes(first.get()));
  ASSERT_EQ(Write(store, second.get(), &why), 1) << why;
  EXPECT_EQ(RecoveryStoreCopyPath(store), copy) << "one copy, brought up to date";
  EXPECT_EQ(Contents(copy), Bytes(second.get()));
  // The path is the folder, one separator, the name and ".bpd". With a folder of 10 characters and
  // a name of 20 it has 35, and 35 - 10 - 5 leaves the 20 of the name.
  const std::string name = copy.substr(folder.size() + 1, copy.size() - folder.size() - 5);
  EXPECT_EQ(name.compare(0, 5, "Disk-"), 0) << name;
  EXPECT_EQ(Names(folder), (std::vector<std::string>{name + ".bpd", name + ".lock", name + ".txt"}));
  const std::string description = Contents(Join(folder, name + ".txt"));
  EXPECT_NE(description.find("source=C:\\Knitting\\patterns.bpd\r\n"), std::string::npos) << description;
  // Matching just the first two digits of the year keeps the check independent of the clock's
  // exact time.
  EXPECT_NE(description.find("loaded=20"), std::string::npos) << description;
  EXPECT_NE(description.find("copied=20"), std::string::npos) << description;

  // Another Tavrin beside it neither finds nor touches it.
  RecoveryStore* other = RecoveryStoreOpen(folder.c_str());
  // The first store is still open and holds its copy, so the second one must not offer it as left
  // behind.
  EXPECT_TRUE(RecoveryStoreFindLeft(other).empty());
  RecoveryStoreClose(other);
  EXPECT_EQ(Contents(copy), Bytes(second.get()));

  // Saved, unchanged or thrown away: the copy goes, all of it.
  RecoveryTarget target = RecoveryStoreTarget(store);
  target.discard(target.context);
  EXPECT_TRUE(Names(folder).empty());
  EXPECT_EQ(RecoveryStoreCopyPath(store), "");
  // The next disk gets a copy of its own.
  RecoveryStoreDiskIn(store, nullptr);
  ASSERT_EQ(Write(store, first.get(), &why), 1) << why;
  // Sorted by name, the three files are .bpd, .lock and .txt, so index 2 is the description. The
  // line end right after "source=" shows that the previous disk's path was not carried over.
  EXPECT_NE(Contents(Join(folder, Names(folder)[2])).find("source=\r\n"), std::string::npos) << "a new disk";
  target.discard(target.context);
  RecoveryStoreClose(store);
}

TEST(RecoveryStore, ALeftCopyIsFoundReadBackAndThenHeldByItsNewStore) {
  const std::string folder = FreshFolder("left");
  RecoveryStore* killed = RecoveryStoreOpen(folder.c_str());
  RecoveryStoreDiskIn(killed, "D:\\disks\\winter.BPD");
  std::string why;
  auto image = Image(3);
  ASSERT_EQ(Write(killed, image.get(), &why), 1) << why;
  const std::string copy = RecoveryStoreCopyPath(killed);
  RecoveryStoreClose(killed);  // what a killed Tavrin leaves: the copy, no lock held
  // ... and what it leaves when it was killed in the middle of a write.
  const std::string unfinished = copy + ".saving-77-0.tmp";
  // The platform's replace serves here just to plant the leftover file next to the copy.
  ASSERT_EQ(files->replace(unfinished.c_str(), "part", 4, &why), 1) << why;

  RecoveryStore* next = RecoveryStoreOpen(folder.c_str());
  std::vector<RecoveryFound> found = RecoveryStoreFindLeft(next);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Contents(unfinished), "<none>") << "the unfinished write's temporary is gone";
  EXPECT_EQ(Contents(copy), Bytes(image.get())) << "the copy itself stays";
  EXPECT_EQ(found[0].source, "D:\\disks\\winter.BPD");
  // A time such as "2026-12-18 10:00:00" has 19 characters.
  EXPECT_EQ(found[0].loadedAt.size(), 19u) << found[0].loadedAt;
  EXPECT_EQ(found[0].copiedAt.size(), 19u) << found[0].copiedAt;
  // Found and held: a third Tavrin starting meanwhile does not offer it too.
  RecoveryStore* third = RecoveryStoreOpen(folder.c_str());
  EXPECT_TRUE(RecoveryStoreFindLeft(third).empty());

  DiskImage back;
  ASSERT_EQ(RecoveryStoreReadBack(next, found[0], &back, &why), RECOVERY_READ) << why;
  EXPECT_EQ(Bytes(&back), Bytes(image.get()));
  EXPECT_EQ(RecoveryStoreAdopt(third, found[0]), 0) << "only the store that found it takes it";
  ASSERT_EQ(RecoveryStoreAdopt(next, found[0]), 1);
  EXPECT_EQ(RecoveryStoreCopyPath(next), copy) << "the disk is in the slot again, with the same copy";
  auto later = Image(4);
  // No disk is announced to this store first: adopting the copy is enough for the write to land in
  // the same file.
  ASSERT_EQ(Write(next, later.get(), &why), 1) << why;
  EXPECT_EQ(Contents(copy), Bytes(later.get()));
  // The four characters cut off are ".bpd". The source must survive the rewrite, or a second crash
  // would lose where the disk came from.
  EXPECT_NE(Contents(copy.substr(0, copy.size() - 4) + ".txt").find("source=D:\\disks\\winter.BPD"), std::string::npos);
  EXPECT_TRUE(RecoveryStoreFindLeft(third).empty()) << "held by the store that took it back";
  RecoveryStoreClose(third);
  RecoveryTarget target = RecoveryStoreTarget(next);
  target.discard(target.context);
  RecoveryStoreClose(next);
}

TEST(RecoveryStore, CopiesPutAsideGoIntoKeptUnderTheirDisksNameAndAreNeverReplaced) {
  const std::string folder = FreshFolder("kept");
  std::string why;
  // Two copies of the same disk made in the same second by two killed Tavrins, and a file that is
  // no disk at all.
  ASSERT_EQ(files->makeFolders(folder.c_str(), &why), 1) << why;
  // The number goes into both the file name and the image's seed, so the contents show later which
  // copy ended up under which name.
  for (int i = 11; i <= 12; ++i) {
    const std::string name = Join(folder, "Disk-20261218-100000-" + std::to_string(i));
    auto image = Image(i);
    const std::string description = "source=C:\\Knitting\\patterns.bpd\r\ncopied=2026-12-18 10:00:00\r\n";
    ASSERT_EQ(files->replace((name + ".bpd").c_str(), image.get(), kImageSize, &why), 1) << why;
    ASSERT_EQ(files->replace((name + ".txt").c_str(), description.data(), description.size(), &why), 1) << why;
  }
  const std::string broken = Join(folder, "Disk-20260101-000000-1.bpd");
  ASSERT_EQ(files->replace(broken.c_str(), "short", 5, &why), 1) << why;
  RecoveryStore* store = RecoveryStoreOpen(folder.c_str());
  std::vector<RecoveryFound> found = RecoveryStoreFindLeft(store);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found.back().name, "Disk-20260101-000000-1") << "newest first; the undescribed one last";
  DiskImage back;
  // The broken file is still listed as found; it is the reading back that rejects it and names its
  // size.
  EXPECT_EQ(RecoveryStoreReadBack(store, found.back(), &back, &why), RECOVERY_UNREADABLE);
  EXPECT_NE(why.find("5 bytes"), std::string::npos) << why;

  std::vector<std::string> kept;
  for (const RecoveryFound& f : found) {
    std::string path;
    ASSERT_EQ(RecoveryStoreKeep(store, f, &path, &why), 1) << why;
    kept.push_back(path);
  }
  // "Kept" lies inside this folder, so the check also needs the listing to leave subfolders out.
  EXPECT_TRUE(Names(folder).empty()) << "nothing left to offer";
  const std::string keptFolder = Join(folder, "Kept");
  std::vector<std::string> names = Names(keptFolder);
  ASSERT_EQ(names.size(), 5u);  // two images with descriptions, and the broken one alone
  // The name joins the source's file name without its extension and the time of the copy, with
  // dots for the colons, which Windows does not allow in file names.
  EXPECT_EQ(kept[0], Join(keptFolder, "patterns 2026-12-18 10.00.00.bpd"));
  EXPECT_EQ(kept[1], Join(keptFolder, "patterns 2026-12-18 10.00.00 (2).bpd")) << "never replaced";
  // Of the two equal times, the copy numbered 12 is found before 11, so it is kept first and gets
  // the plain name; 11 gets the "(2)".
  EXPECT_EQ(Contents(kept[0]), Bytes(Image(12).get()));
  EXPECT_EQ(Contents(kept[1]), Bytes(Image(11).get()));
  EXPECT_NE(Contents(Join(keptFolder, "patterns 2026-12-18 10.00.00 (2).txt")).find("patterns.bpd"), std::string::npos);
  EXPECT_EQ(Contents(kept[2]), "short");
  RecoveryStoreClose(store);
}

// The platform's files, with a replace that fails as a full disk or a folder without rights does.
int failingReplace(const char*, const void*, uint32_t, std::string* why) {
  *why = "there is no room left on the disk";
  return 0;
}
int failingFolders(const char*, std::string* why) {
  *why = "the folder could not be made: access is denied";
  return 0;
}

TEST(RecoveryStore, AFailedWriteSaysWhyAndLeavesTheCopyThereWas) {
  const std::string folder = FreshFolder("faults");
  // The store must keep using this table by its address, since the test swaps replace after
  // opening. The table therefore has to outlive the store.
  RecoveryFiles full = *files;
  RecoveryStore* store = RecoveryStoreOpen(folder.c_str(), &full);
  RecoveryStoreDiskIn(store, "C:\\a.bpd");
  std::string why;
  auto first = Image(20), second = Image(21);
  ASSERT_EQ(Write(store, first.get(), &why), 1) << why;
  const std::string copy = RecoveryStoreCopyPath(store);
  full.replace = failingReplace;
  EXPECT_EQ(Write(store, second.get(), &why), 0);
  EXPECT_EQ(why, "there is no room left on the disk");
  EXPECT_EQ(Contents(copy), Bytes(first.get()));
  full.replace = files->replace;
  ASSERT_EQ(Write(store, second.get(), &why), 1) << why;
  EXPECT_EQ(Contents(copy), Bytes(second.get()));
  RecoveryTarget target = RecoveryStoreTarget(store);
  target.discard(target.context);
  RecoveryStoreClose(store);

  RecoveryFiles noFolder = *files;
  noFolder.makeFolders = failingFolders;
  RecoveryStore* nowhere = RecoveryStoreOpen(Join(folder, "none").c_str(), &noFolder);
  // Emptied so that the text found below can come just from this write and not from the failure
  // before.
  why.clear();
  EXPECT_EQ(Write(nowhere, first.get(), &why), 0);
  EXPECT_NE(why.find("access is denied"), std::string::npos);
  // A first write that failed must not leave a path to a copy that does not exist.
  EXPECT_EQ(RecoveryStoreCopyPath(nowhere), "");
  RecoveryStoreClose(nowhere);
}

}  // namespace
