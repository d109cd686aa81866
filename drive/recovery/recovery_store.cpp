// The panel's recovery folder (contract in recovery_store.h).
#include "drive/recovery/recovery_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

struct RecoveryStore {
  std::mutex mutex;
  const RecoveryFiles* files = nullptr;
  std::string folder;
  // The disk in the slot: its description, and its copy once one was written.
  std::string source;
  std::string loadedAt;
  std::string name;     // the current copy's name; empty until its first write
  intptr_t lock = 0;    // the current copy's lock
  // Locks of copies found at start that were not yet adopted, kept aside or left.
  std::map<std::string, intptr_t> foundLocks;
};

namespace {

const char kImageExtension[] = ".bpd";
const char kDescriptionExtension[] = ".txt";
const char kLockExtension[] = ".lock";
const char kKeptFolder[] = "Kept";
const char kNamePrefix[] = "Disk-";

std::string Join(const RecoveryStore* store, const std::string& folder, const std::string& name) {
  return folder + store->files->separator + name;
}
std::string PathOf(const RecoveryStore* store, const std::string& name, const char* extension) {
  return Join(store, store->folder, name + extension);
}

std::string TimeText(const RecoveryTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string Describe(const RecoveryStore* store) {
  return "Tavrin recovery copy\r\nsource=" + store->source + "\r\nloaded=" + store->loadedAt +
         "\r\ncopied=" + TimeText(store->files->now()) + "\r\n";
}

// Reads "key=value" lines of a description; a missing or unreadable one leaves *found as it is.
void ReadDescription(const RecoveryStore* store, RecoveryFound* found) {
  char text[4096];
  uint64_t length = 0;
  std::string why;
  if (!store->files->read(PathOf(store, found->name, kDescriptionExtension).c_str(), text, sizeof text - 1,
                          &length, &why))
    return;
  text[std::min<uint64_t>(length, sizeof text - 1)] = 0;
  for (char* line = text; *line != 0;) {
    char* end = line + std::strcspn(line, "\r\n");
    const bool last = *end == 0;
    *end = 0;
    char* equals = std::strchr(line, '=');
    if (equals != nullptr) {
      *equals = 0;
      const std::string key = line, value = equals + 1;
      if (key == "source") found->source = value;
      if (key == "loaded") found->loadedAt = value;
      if (key == "copied") found->copiedAt = value;
    }
    if (last) break;
    line = end + 1;
  }
}

int WriteCopy(void* context, const DiskImage* image, std::string* why) {
  RecoveryStore* store = static_cast<RecoveryStore*>(context);
  std::lock_guard<std::mutex> guard(store->mutex);
  if (store->name.empty()) {
    if (!store->files->makeFolders(store->folder.c_str(), why)) return 0;
    const RecoveryTime t = store->files->now();
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d%02d%02d-%02d%02d%02d-%u", kNamePrefix, t.year, t.month, t.day, t.hour,
                  t.minute, t.second, static_cast<unsigned>(store->files->processId()));
    const intptr_t lock = store->files->lock(PathOf(store, name, kLockExtension).c_str());
    if (lock == 0) {
      *why = "the safety copy's lock " + PathOf(store, name, kLockExtension) + " could not be made";
      return 0;
    }
    store->name = name;
    store->lock = lock;
  }
  if (!store->files->replace(PathOf(store, store->name, kImageExtension).c_str(), image, kImageSize, why)) return 0;
  const std::string description = Describe(store);
  // The image is safe already; a description that could not be written leaves the older one.
  std::string ignored;
  store->files->replace(PathOf(store, store->name, kDescriptionExtension).c_str(), description.data(),
                        static_cast<uint32_t>(description.size()), &ignored);
  return 1;
}

// Removes the current copy; under the store's lock.
void DiscardLocked(RecoveryStore* store) {
  if (store->name.empty()) return;
  store->files->remove(PathOf(store, store->name, kImageExtension).c_str());
  store->files->remove(PathOf(store, store->name, kDescriptionExtension).c_str());
  store->files->unlock(store->lock, PathOf(store, store->name, kLockExtension).c_str());
  store->name.clear();
  store->lock = 0;
}

void DiscardCopy(void* context) {
  RecoveryStore* store = static_cast<RecoveryStore*>(context);
  std::lock_guard<std::mutex> guard(store->mutex);
  DiscardLocked(store);
}

// Lets go of a found copy's lock; under the store's lock.
void LetGo(RecoveryStore* store, const std::string& name) {
  auto it = store->foundLocks.find(name);
  if (it == store->foundLocks.end()) return;
  store->files->unlock(it->second, PathOf(store, name, kLockExtension).c_str());
  store->foundLocks.erase(it);
}

// "patterns" of "C:\disks\patterns.bpd"; "New disk" for none.
std::string DiskName(const std::string& source) {
  size_t start = source.find_last_of("\\/:");
  std::string name = start == std::string::npos ? source : source.substr(start + 1);
  if (name.size() > 4 && (EndsWith(name, ".bpd") || EndsWith(name, ".BPD"))) name.resize(name.size() - 4);
  if (name.empty()) name = "New disk";
  // Characters that a file name may not hold never come from a file name, but a description can
  // be edited by hand.
  for (char& c : name) {
    if (std::strchr("<>:\"/\\|?*", c) != nullptr || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (name.size() > 100) name.resize(100);
  return name;
}

// "2026-12-18 22:31:40" -> "2026-12-18 22.31.40" (a file name holds no colon); anything else -> the
// copy's own name.
std::string DateForName(const RecoveryFound& found) {
  const std::string& t = found.copiedAt.empty() ? found.loadedAt : found.copiedAt;
  if (t.size() == 19 && t[4] == '-' && t[10] == ' ' && t[13] == ':')
    return t.substr(0, 10) + " " + t.substr(11, 2) + "." + t.substr(14, 2) + "." + t.substr(17, 2);
  return found.name;
}

}  // namespace

RecoveryStore* RecoveryStoreOpen(const char* folder, const RecoveryFiles* files) {
  RecoveryStore* store = new (std::nothrow) RecoveryStore;
  if (store == nullptr) return nullptr;
  store->files = files != nullptr ? files : RecoveryPlatformFiles();
  store->folder = folder != nullptr ? folder : "";
  return store;
}

void RecoveryStoreClose(RecoveryStore* store) {
  if (store == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(store->mutex);
    while (!store->foundLocks.empty()) LetGo(store, store->foundLocks.begin()->first);
    // The current copy stays: it holds changes that were never saved, and is found at the next
    // start. Only its lock goes (as it would with the process).
    if (store->lock != 0) store->files->unlock(store->lock, PathOf(store, store->name, kLockExtension).c_str());
    store->lock = 0;
  }
  delete store;
}

void RecoveryStoreDiskIn(RecoveryStore* store, const char* source) {
  std::lock_guard<std::mutex> guard(store->mutex);
  store->source = source != nullptr ? source : "";
  store->loadedAt = TimeText(store->files->now());
}

RecoveryTarget RecoveryStoreTarget(RecoveryStore* store) {
  RecoveryTarget target{};
  target.context = store;
  target.write = WriteCopy;
  target.discard = DiscardCopy;
  return target;
}

std::string RecoveryStoreCopyPath(RecoveryStore* store) {
  std::lock_guard<std::mutex> guard(store->mutex);
  return store->name.empty() ? std::string() : PathOf(store, store->name, kImageExtension);
}

std::vector<RecoveryFound> RecoveryStoreFindLeft(RecoveryStore* store) {
  std::lock_guard<std::mutex> guard(store->mutex);
  std::vector<std::string> names;
  store->files->list(store->folder.c_str(), &names);
  std::vector<RecoveryFound> found;
  for (const std::string& file : names) {
    if (file.compare(0, std::strlen(kNamePrefix), kNamePrefix) != 0 || !EndsWith(file, kImageExtension)) continue;
    RecoveryFound f;
    f.name = file.substr(0, file.size() - std::strlen(kImageExtension));
    if (f.name == store->name || store->foundLocks.count(f.name) != 0) continue;
    const intptr_t lock = store->files->lock(PathOf(store, f.name, kLockExtension).c_str());
    if (lock == 0) continue;  // a running Tavrin's own copy
    store->foundLocks[f.name] = lock;
    ReadDescription(store, &f);
    found.push_back(f);
  }
  // Temporaries that a Tavrin ended in the middle of a write left beside a copy it no longer holds
  // ("<name>.bpd.saving-..."): the copy itself is whole, old or new, so they hold nothing of value.
  for (const std::string& file : names) {
    const size_t dot = file.find('.');
    if (dot == std::string::npos || file.find(".saving-") == std::string::npos || !EndsWith(file, ".tmp")) continue;
    const std::string owner = file.substr(0, dot);
    if (store->foundLocks.count(owner) != 0) store->files->remove(Join(store, store->folder, file).c_str());
  }
  // Names carry the time the copy was made; the newest first.
  std::sort(found.begin(), found.end(), [](const RecoveryFound& a, const RecoveryFound& b) {
    return a.copiedAt != b.copiedAt ? a.copiedAt > b.copiedAt : a.name > b.name;
  });
  return found;
}

int RecoveryStoreReadBack(RecoveryStore* store, const RecoveryFound& found, DiskImage* image, std::string* why) {
  std::lock_guard<std::mutex> guard(store->mutex);
  const std::string path = PathOf(store, found.name, kImageExtension);
  uint64_t length = 0;
  if (!store->files->read(path.c_str(), image, kImageSize, &length, why)) return RECOVERY_UNREADABLE;
  if (length != kImageSize) {
    *why = path + " holds " + std::to_string(length) + " bytes, not the " + std::to_string(kImageSize) +
           " of a disk";
    return RECOVERY_UNREADABLE;
  }
  return RECOVERY_READ;
}

int RecoveryStoreAdopt(RecoveryStore* store, const RecoveryFound& found) {
  std::lock_guard<std::mutex> guard(store->mutex);
  auto it = store->foundLocks.find(found.name);
  // One copy per store: a copy of its own is never replaced (it may hold changes).
  if (it == store->foundLocks.end() || !store->name.empty()) return 0;
  store->name = found.name;
  store->lock = it->second;
  store->foundLocks.erase(it);
  store->source = found.source;
  store->loadedAt = found.loadedAt;
  return 1;
}

int RecoveryStoreKeep(RecoveryStore* store, const RecoveryFound& found, std::string* keptPath, std::string* why) {
  std::lock_guard<std::mutex> guard(store->mutex);
  const std::string kept = Join(store, store->folder, kKeptFolder);
  if (!store->files->makeFolders(kept.c_str(), why)) {
    LetGo(store, found.name);
    return 0;
  }
  const std::string base = DiskName(found.source) + " " + DateForName(found);
  std::vector<std::string> there;
  store->files->list(kept.c_str(), &there);
  std::string name = base;
  for (int n = 2; std::find(there.begin(), there.end(), name + kImageExtension) != there.end() ||
                  std::find(there.begin(), there.end(), name + kDescriptionExtension) != there.end();
       ++n)
    name = base + " (" + std::to_string(n) + ")";
  const std::string image = Join(store, kept, name + kImageExtension);
  if (!store->files->move(PathOf(store, found.name, kImageExtension).c_str(), image.c_str(), why)) {
    LetGo(store, found.name);
    return 0;
  }
  std::string ignored;
  store->files->move(PathOf(store, found.name, kDescriptionExtension).c_str(),
                     Join(store, kept, name + kDescriptionExtension).c_str(), &ignored);
  LetGo(store, found.name);
  *keptPath = image;
  return 1;
}

void RecoveryStoreLeave(RecoveryStore* store, const RecoveryFound& found) {
  std::lock_guard<std::mutex> guard(store->mutex);
  LetGo(store, found.name);
}
