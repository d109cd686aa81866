// Loading the disk image file, and writing it back so that it is never half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "cli/disk_file.h"
#include "test_folder.h"

namespace {

// Runs the disk file functions against real files, with a fresh TestFolder for each test. A load
// or a failed look fills a DiskFile, whose path, mode and lock descriptor the later save, create
// and cleanup calls work from, and ReleaseDiskFile ends that session. The results are then judged
// from outside, by reading back bytes, modification times, permissions and folder listings,
// because a return value alone would not show a damaged file or a leftover temporary. Two tests
// point HOME elsewhere, which is state of the whole process, and put it back at their end.
std::vector<unsigned char> ImageBytes(const DiskImage& image) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&image);
  return std::vector<unsigned char>(p, p + kImageSize);
}

// Overwrites the whole image in memory. Tests that save pass a seed other than the one the file
// was written with, so that a save which left the old bytes in place would fail the comparison.
void FillImage(DiskImage* image, unsigned seed) {
  std::vector<unsigned char> bytes = Pattern(kImageSize, seed);
  std::memcpy(image, bytes.data(), kImageSize);
}

TEST(LoadDiskFile, OnlyAFileOfExactly84160BytesIsTakenOthersAreLeftAsTheyAre) {
  TestFolder folder;
  // Both neighbours of the right length, 84159 and 84161, plus empty, a single byte and exactly
  // double. The double length would be accepted by a reader that takes the first 84160 bytes and
  // does not look for more.
  const size_t lengths[] = {0, 1, kImageSize - 1, kImageSize + 1, 2 * kImageSize};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string path = folder / ("disk" + std::to_string(length) + ".bpd");
    std::vector<unsigned char> bytes = Pattern(length, 7);
    ASSERT_TRUE(WriteBytes(path, bytes));
    SetOldTimes(path);
    DiskImage image;
    DiskFile file;
    std::string message;
    EXPECT_EQ(DISK_LOAD_WRONG_LENGTH, LoadDiskFile(path.c_str(), &image, &file, &message));
    EXPECT_NE(std::string::npos, message.find(path)) << message;
    // The leading "is " matters for length 1: without it, a message about 84161 bytes would also
    // contain "1 bytes long".
    EXPECT_NE(std::string::npos, message.find("is " + std::to_string(length) + " bytes long")) << message;
    EXPECT_EQ(bytes, ReadBytes(path));
    // SetOldTimes set this time, in nanoseconds: 946684800 seconds and 123456789 more. Rewriting
    // the file with the same bytes would pass the comparison above but give it a new time, and the
    // odd fraction also exposes a time put back in whole seconds.
    EXPECT_EQ(946684800123456789LL, ModifiedNs(path));
  }

  const std::string good = folder / "good.bpd";
  std::vector<unsigned char> bytes = Pattern(kImageSize, 8);
  ASSERT_TRUE(WriteBytes(good, bytes));
  // chmod sets the bits exactly, whatever the umask was when the file was created.
  ASSERT_EQ(0, chmod(good.c_str(), 0640));
  DiskImage image;
  DiskFile file;
  std::string message;
  ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(good.c_str(), &image, &file, &message)) << message;
  EXPECT_EQ(bytes, ImageBytes(image));
  EXPECT_EQ(good, file.path);
  // The mode holds the permission bits alone. A raw st_mode of a regular file would also carry its
  // type and read 0100640.
  EXPECT_EQ(0640u, file.mode);
  ReleaseDiskFile(&file);
}

TEST(LoadDiskFile, MissingFoldersAndPipesAreRefusedWithTheirReason) {
  TestFolder folder;
  ASSERT_EQ(0, mkdir((folder / "a-folder.bpd").c_str(), 0755));
  ASSERT_EQ(0, mkfifo((folder / "pipe.bpd").c_str(), 0644));
  struct Case {
    std::string name;
    int result;
    const char* says;
  };
  const Case cases[] = {
      {folder / "missing.bpd", DISK_LOAD_MISSING, "no such disk image file"},
      {folder / "a-folder.bpd", DISK_LOAD_UNREADABLE, "not a regular file but a folder"},
      // Opening a named pipe must not wait for a writer.
      {folder / "pipe.bpd", DISK_LOAD_UNREADABLE, "not a regular file"},
      {folder / "no-such-folder/missing.bpd", DISK_LOAD_MISSING, "no such disk image file"},
  };
  // Copied into a vector because the last case can only be added when the process is not root.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() != 0) {
    // Permission bits do not stop root, so this case only runs for other users.
    ASSERT_TRUE(WriteBytes(folder / "locked.bpd", Pattern(kImageSize, 9)));
    ASSERT_EQ(0, chmod((folder / "locked.bpd").c_str(), 0));
    all.push_back({folder / "locked.bpd", DISK_LOAD_UNREADABLE, "cannot open the disk image: Permission denied"});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    DiskImage image;
    DiskFile file;
    std::string message;
    EXPECT_EQ(c.result, LoadDiskFile(c.name.c_str(), &image, &file, &message));
    // Position 0, not merely found: the message has to begin with the name as the caller gave it.
    EXPECT_EQ(0u, message.find(c.name)) << message;
    EXPECT_NE(std::string::npos, message.find(c.says)) << message;
  }
  // A missing file tells where a new disk would go: the same name, with the process's umask.
  DiskImage image;
  DiskFile file;
  std::string message;
  LoadDiskFile((folder / "missing.bpd").c_str(), &image, &file, &message);
  EXPECT_EQ(folder / "missing.bpd", file.path);
  // With a umask of 022, for example, a new disk would get 0666 & ~022 = 0644.
  EXPECT_EQ(0666u & ~ProcessUmask(), file.mode);
  // ... unless its folder does not exist either.
  DiskFile none;
  LoadDiskFile((folder / "no-such-folder/missing.bpd").c_str(), &image, &none, &message);
  // Both kinds of missing file return DISK_LOAD_MISSING, so the empty path is what tells a caller
  // that no disk can be created there.
  EXPECT_EQ("", none.path);
}

TEST(SaveDiskFile, ReplacesTheFileKeepsItsPermissionsAndLeavesNothingBehind) {
  TestFolder folder;
  // Four modes, so that no single default can pass for keeping the old one. Under a umask of 022,
  // a new file opened with 0664 would come out as 0644, so the mode has to be set apart from the
  // creation.
  for (mode_t mode : {0600, 0640, 0604, 0664}) {
    // The trace prints the mode in decimal: 0600 shows as 384.
    SCOPED_TRACE(mode);
    const std::string path = folder / "disk.bpd";
    ASSERT_TRUE(WriteBytes(path, Pattern(kImageSize, 1)));
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    DiskImage image;
    DiskFile file;
    std::string message, warning;
    ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(path.c_str(), &image, &file, &message));
    FillImage(&image, mode);
    ASSERT_EQ(1, SaveDiskFile(&file, &image, &message, &warning)) << message;
    EXPECT_EQ(ImageBytes(image), ReadBytes(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask drops the file type but keeps the set-id and sticky bits, so one of those appearing
    // would fail too.
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"disk.bpd"}, FolderEntries(folder.path));
    ReleaseDiskFile(&file);
    unlink(path.c_str());
  }
}

TEST(SaveDiskFile, ADiskReachedThroughALinkIsSavedIntoTheLinkedFile) {
  TestFolder folder;
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  const std::string target = folder / "disks/real.bpd";
  const std::string link = folder / "link.bpd";
  ASSERT_TRUE(WriteBytes(target, Pattern(kImageSize, 2)));
  // A relative target counts from the folder of the link, not from the working directory of the
  // process, so the save has to resolve it that way.
  ASSERT_EQ(0, symlink("disks/real.bpd", link.c_str()));
  DiskImage image;
  DiskFile file;
  std::string message, warning;
  ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(link.c_str(), &image, &file, &message));
  FillImage(&image, 3);
  ASSERT_EQ(1, SaveDiskFile(&file, &image, &message, &warning)) << message;
  struct stat st;
  // lstat looks at the link itself, while stat would follow it and report a regular file. A save
  // that renamed its new file over the link would be caught here.
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ImageBytes(image), ReadBytes(target));
  ReleaseDiskFile(&file);
}

TEST(SaveDiskFile, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  // The folder goes away while the disk is served (a stick pulled, the folder moved): the save
  // cannot create its new file. The file itself, moved along, must be exactly as it was.
  struct Case {
    const char* name;
    bool replaceByFile;
  };
  // The two cases fail differently in the system: in the first the folder's name is gone, in the
  // second a component of the path is not a folder.
  for (const Case& c : {Case{"folder moved away", false}, Case{"folder replaced by a file", true}}) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
    const std::string path = folder / "disks/disk.bpd";
    std::vector<unsigned char> old = Pattern(kImageSize, 4);
    ASSERT_TRUE(WriteBytes(path, old));
    SetOldTimes(path);
    DiskImage image;
    DiskFile file;
    std::string message, warning;
    ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(path.c_str(), &image, &file, &message));
    // The rename comes after the load, so the DiskFile still holds the old path while the disk
    // itself now lies under "moved".
    ASSERT_EQ(0, rename((folder / "disks").c_str(), (folder / "moved").c_str()));
    if (c.replaceByFile) {
      ASSERT_TRUE(WriteBytes(folder / "disks", {1, 2, 3}));
    }
    FillImage(&image, 5);
    EXPECT_EQ(0, SaveDiskFile(&file, &image, &message, &warning));
    EXPECT_NE(std::string::npos, message.find("cannot create a new file in the folder")) << message;
    EXPECT_EQ(old, ReadBytes(folder / "moved/disk.bpd"));
    EXPECT_EQ(946684800123456789LL, ModifiedNs(folder / "moved/disk.bpd"));
    EXPECT_EQ(std::vector<std::string>{"disk.bpd"}, FolderEntries(folder / "moved"));
    ReleaseDiskFile(&file);
  }
}

TEST(SaveDiskFile, ATemporaryThatCannotBePutInPlaceIsRemoved) {
  // The new file is written, but the rename fails: where the disk was there is now a folder with
  // something in it. The temporary must not stay behind.
  TestFolder folder;
  const std::string path = folder / "disk.bpd";
  ASSERT_TRUE(WriteBytes(path, Pattern(kImageSize, 12)));
  DiskImage image;
  DiskFile file;
  std::string message, warning;
  ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(path.c_str(), &image, &file, &message));
  // The name has to be free before mkdir can take it. The session goes on without it, since the
  // load has already filled the image and the DiskFile.
  ASSERT_EQ(0, unlink(path.c_str()));
  ASSERT_EQ(0, mkdir(path.c_str(), 0755));
  ASSERT_TRUE(WriteBytes(folder / "disk.bpd/inside", {9}));
  FillImage(&image, 13);
  EXPECT_EQ(0, SaveDiskFile(&file, &image, &message, &warning));
  EXPECT_NE(std::string::npos, message.find("cannot put the new file in place")) << message;
  // A temporary is made beside the disk, so one left behind would be a second entry here.
  EXPECT_EQ(std::vector<std::string>{"disk.bpd"}, FolderEntries(folder.path));
  EXPECT_EQ(std::vector<std::string>{"inside"}, FolderEntries(path));
  ReleaseDiskFile(&file);
}

TEST(SaveRescueCopy, GoesBesideTheFileElseIntoHomeAndNeverOverwrites) {
  TestFolder folder;
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  const char* oldHome = getenv("HOME");
  // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards oldHome
  // only tells whether HOME was set at all, which keeps an unset HOME apart from an empty one.
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", (folder / "home").c_str(), 1);

  // Filled by hand instead of by a load: a rescue copy needs the path and the mode, and no file
  // has to exist under that path.
  DiskFile file;
  file.path = folder / "disks/Patterns.BPD";
  file.mode = 0644;
  DiskImage first, second;
  FillImage(&first, 6);
  FillImage(&second, 7);
  std::string rescue1, rescue2, message;
  ASSERT_EQ(1, SaveRescueCopy(file, &first, &rescue1, &message)) << message;
  ASSERT_EQ(1, SaveRescueCopy(file, &second, &rescue2, &message)) << message;
  EXPECT_EQ(0u, rescue1.find(folder / "disks/Patterns-rescue-")) << rescue1;
  // The disk's ending was ".BPD", yet the copy's is in lower case: the old ending is taken off and
  // a fixed one added.
  EXPECT_EQ(".bpd", rescue1.substr(rescue1.size() - 4));
  // Two copies made back to back need names of their own. Both are read back after the second was
  // written, so an overwritten first copy would show.
  EXPECT_NE(rescue1, rescue2);
  EXPECT_EQ(ImageBytes(first), ReadBytes(rescue1));
  EXPECT_EQ(ImageBytes(second), ReadBytes(rescue2));

  // Without the folder the copy goes to the home folder.
  file.path = folder / "gone/Patterns.bpd";
  std::string rescue3;
  ASSERT_EQ(1, SaveRescueCopy(file, &first, &rescue3, &message)) << message;
  EXPECT_EQ(0u, rescue3.find(folder / "home/Patterns-rescue-")) << rescue3;
  EXPECT_EQ(ImageBytes(first), ReadBytes(rescue3));
  std::vector<std::string> home = FolderEntries(folder / "home");
  // Exactly one entry: the two earlier copies went beside the disk and not here as well, and no
  // temporary stayed.
  EXPECT_EQ(1u, home.size());

  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST(DiskSessionLock, HeldFromLoadToReleaseByEveryNameAndCarriedOverBySaves) {
  TestFolder folder;
  const std::string path = folder / "disk.bpd";
  ASSERT_TRUE(WriteBytes(path, Pattern(kImageSize, 20)));
  // A hard link is a second name for the same file and a symbolic link a second path to it, so a
  // lock bound to the name instead of the file would miss them.
  ASSERT_EQ(0, link(path.c_str(), (folder / "hard.bpd").c_str()));
  ASSERT_EQ(0, symlink("disk.bpd", (folder / "soft.bpd").c_str()));
  DiskImage image;
  DiskFile file;
  std::string message, warning;
  ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(path.c_str(), &image, &file, &message)) << message;
  ASSERT_GE(file.lockFd, 0);
  // Tries a second load under the given name and tells whether the lock turned it away. It runs in
  // the same process, so it relies on a lock that conflicts between two openings by one process,
  // as flock does; classic fcntl record locks would not.
  auto refusedBy = [&](const std::string& name) {
    DiskImage other;
    DiskFile second;
    std::string why;
    int result = LoadDiskFile(name.c_str(), &other, &second, &why);
    if (result == DISK_LOAD_IN_USE) {
      EXPECT_EQ(-1, second.lockFd);
      EXPECT_EQ(0u, why.find(name + ": is in use")) << why;
    } else {
      // A probe that got in has taken the lock itself and must give it back, or the next probe
      // would be refused because of this one.
      ReleaseDiskFile(&second);
    }
    return result == DISK_LOAD_IN_USE;
  };
  EXPECT_TRUE(refusedBy(path));
  EXPECT_TRUE(refusedBy(folder / "hard.bpd"));
  EXPECT_TRUE(refusedBy(folder / "soft.bpd"));

  // The save puts a new file in place; the lock goes with it.
  FillImage(&image, 21);
  ASSERT_EQ(1, SaveDiskFile(&file, &image, &message, &warning)) << message;
  EXPECT_TRUE(refusedBy(path));
  EXPECT_TRUE(refusedBy(folder / "soft.bpd"));
  // After the save, disk.bpd names the new file, while hard.bpd still names the old one, whose
  // lock must have been let go.
  EXPECT_FALSE(refusedBy(folder / "hard.bpd")) << "the other link keeps the old file, which is no longer served";
  ReleaseDiskFile(&file);
  EXPECT_FALSE(refusedBy(path));
}

TEST(CreateDiskFile, CreatesWhereALinkPointsAndNeverReplacesAFileThatAppeared) {
  TestFolder folder;
  ASSERT_EQ(0, mkdir((folder / "disks").c_str(), 0755));
  ASSERT_EQ(0, symlink("disks/new.bpd", (folder / "link.bpd").c_str()));
  ASSERT_EQ(0, symlink("link.bpd", (folder / "link2.bpd").c_str()));
  DiskImage blank;
  std::memset(&blank, 0, sizeof blank);
  DiskFile file;
  std::string message, warning;
  // A load that finds nothing still follows both links and fills in the path, and CreateDiskFile
  // then works from that DiskFile.
  ASSERT_EQ(DISK_LOAD_MISSING, LoadDiskFile((folder / "link2.bpd").c_str(), &blank, &file, &message));
  EXPECT_EQ(folder / "disks/new.bpd", file.path);
  ASSERT_EQ(DISK_CREATE_DONE, CreateDiskFile(&file, &blank, &message, &warning)) << message;
  // The new disk is locked from its creation on, with no second load needed.
  EXPECT_GE(file.lockFd, 0);
  struct stat st;
  ASSERT_EQ(0, lstat((folder / "link.bpd").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ImageBytes(blank), ReadBytes(folder / "disks/new.bpd"));
  EXPECT_EQ(std::vector<std::string>{"new.bpd"}, FolderEntries(folder / "disks"));
  ReleaseDiskFile(&file);

  // Another program creates the file between the look and the creation: it is kept.
  DiskFile late;
  ASSERT_EQ(DISK_LOAD_MISSING, LoadDiskFile((folder / "late.bpd").c_str(), &blank, &late, &message));
  std::vector<unsigned char> theirs = Pattern(100, 22);
  ASSERT_TRUE(WriteBytes(folder / "late.bpd", theirs));
  EXPECT_EQ(DISK_CREATE_EXISTS, CreateDiskFile(&late, &blank, &message, &warning));
  EXPECT_EQ(theirs, ReadBytes(folder / "late.bpd"));
  // A refused creation leaves no lock behind on the other program's file.
  EXPECT_EQ(-1, late.lockFd);
}

TEST(SaveDiskFile, NamesUpToTheLimitAreSavedAndRescuedWithNamesThatFit) {
  TestFolder folder;
  ASSERT_EQ(0, mkdir((folder / "home").c_str(), 0755));
  const char* oldHome = getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", (folder / "home").c_str(), 1);
  // 251 bytes of name before ".bpd": 84 three-byte characters, cut must not split one.
  std::string stem;
  // 83 characters of three bytes make 249, "ab" brings the stem to 251, and ".bpd" the whole name
  // to 255 bytes.
  for (int i = 0; i < 83; ++i) stem += "\xE2\x9C\x82";  // a pair of scissors
  stem += "ab";
  for (const std::string& name : {std::string(251, 'p') + ".bpd", stem + ".bpd"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(255u, name.size());
    const std::string path = folder / name;
    ASSERT_TRUE(WriteBytes(path, Pattern(kImageSize, 23)));
    DiskImage image;
    DiskFile file;
    std::string message, warning, rescue;
    ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(path.c_str(), &image, &file, &message)) << message;
    FillImage(&image, 24);
    // 255 bytes is the usual Linux limit for one name, so a temporary named by adding to the
    // disk's name could not be created.
    ASSERT_EQ(1, SaveDiskFile(&file, &image, &message, &warning)) << message;
    EXPECT_EQ(ImageBytes(image), ReadBytes(path));
    ASSERT_EQ(1, SaveRescueCopy(file, &image, &rescue, &message)) << message;
    const std::string rescueName = rescue.substr(rescue.rfind('/') + 1);
    EXPECT_LE(rescueName.size(), 255u);
    EXPECT_NE(std::string::npos, rescueName.find("-rescue-")) << rescueName;
    // Cut on a character boundary: the name before "-rescue-" is whole characters of the stem.
    const std::string kept = rescueName.substr(0, rescueName.find("-rescue-"));
    EXPECT_EQ(0u, name.find(kept));
    // Within the 249 bytes of scissors, a cut is whole only at a multiple of three: 228 bytes keep
    // 76 characters, while 229 would keep one stray byte of the next. 251 is the stem uncut.
    EXPECT_TRUE(kept.size() == 251 || kept.size() % 3 == 0) << kept.size();
    EXPECT_EQ(ImageBytes(image), ReadBytes(rescue));
    ReleaseDiskFile(&file);
    unlink(path.c_str());
    // Disk and rescue copy both go, so the listing after the loop shows anything else that a save
    // left behind.
    unlink(rescue.c_str());
  }
  EXPECT_EQ(std::vector<std::string>{"home"}, FolderEntries(folder.path));
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

// A temporary is removed when its name is a known beginning plus six letters or digits, it is a
// regular file no longer than an image, and nobody holds a lock on it. Each entry that stays
// breaks one of these: "toolong7" has eight characters, "sh0rt" five, "a1-2c3" a dash, and
// "big000" is one byte too long.
TEST(RemoveStaleTemporaries, RemovesOnlyThisFilesUnheldTemporaries) {
  TestFolder folder;
  const std::string path = folder / "disk.bpd";
  ASSERT_TRUE(WriteBytes(path, Pattern(kImageSize, 25)));
  const std::string prefix = DiskTemporaryPrefix(path);
  const std::string otherPrefix = DiskTemporaryPrefix(folder / "other.bpd");
  ASSERT_NE(prefix, otherPrefix);
  struct Entry {
    std::string name;
    size_t length;  // bytes; SIZE_MAX: a folder
    bool removed;
  };
  const Entry entries[] = {
      {prefix + "a1B2c3", 0, true},
      {prefix + "Zz9900", kImageSize, true},
      {"disk.bpd.tmp.Q1w2E3", 4096, true},  // left by drives of before
      {prefix + "held00", 1000, false},     // a running drive is writing it
      {prefix + "toolong7", 10, false},
      {prefix + "sh0rt", 10, false},
      {prefix + "big000", kImageSize + 1, false},
      {prefix + "fold3r", SIZE_MAX, false},
      {otherPrefix + "a1B2c3", 10, false},
      {"other.bpd.tmp.a1B2c3", 10, false},
      {"disk.bpd.tmp.a1-2c3", 10, false},
      {"notes.txt", 10, false},
  };
  for (const Entry& e : entries) {
    if (e.length == SIZE_MAX) {
      ASSERT_EQ(0, mkdir((folder / e.name).c_str(), 0755));
    } else {
      ASSERT_TRUE(WriteBytes(folder / e.name, Pattern(e.length, 26)));
    }
  }
  int held = open((folder / (prefix + "held00")).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // Stands in for a running drive. A flock belongs to this opening of the file, so the cleanup
  // meets it as a conflict although it runs in the same process.
  ASSERT_EQ(0, flock(held, LOCK_EX));
  DiskImage image;
  DiskFile file;
  std::string message;
  ASSERT_EQ(DISK_LOAD_OK, LoadDiskFile(path.c_str(), &image, &file, &message)) << message;
  std::vector<std::string> removed;
  // Three, for a1B2c3, Zz9900 and Q1w2E3. The count also shows that the load before it had not
  // removed them already.
  EXPECT_EQ(3, RemoveStaleTemporaries(file, &removed));
  // A folder is read in no fixed order, so both lists are sorted before they are compared.
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    struct stat st;
    // lstat failing means that the name itself is gone.
    EXPECT_EQ(e.removed, lstat((folder / e.name).c_str(), &st) != 0);
    if (e.removed) expected.push_back(e.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, removed);
  EXPECT_EQ(std::string(".tavrin-"), prefix.substr(0, 8));
  // Eight bytes of ".tavrin-" and 17 more. With an ending of six, the temporary's name is 31
  // bytes, far below the limit of 255.
  EXPECT_EQ(25u, prefix.size()) << prefix;
  // Closing drops the lock, so it waits until the cleanup has run and been checked.
  close(held);
  ReleaseDiskFile(&file);
}

}  // namespace
