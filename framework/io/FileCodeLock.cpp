#include "FileCodeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <utility>

#include "FileCodeStore.h"
#include "LockWait.h"

namespace fw::detail {
namespace {

const char* const kStoreName = ".zorvelo-filecodes";

// A folder, whatever path names it: its device and inode.
using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

struct Held {
    String store;
    int fd = -1;  // -1: taken without a lock
    int depth = 0;
};

// The locks this program holds. Saves run on the main thread (the
// framework's threads take turns with it), so no mutex guards the map.
std::map<FolderKey, Held>& HeldLocks() {
    static std::map<FolderKey, Held> held;
    return held;
}

bool KeyOf(const String& folder, FolderKey& key) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return false;
    key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock is held on the store file itself (made empty when missing).
// Whoever gets it after the store was replaced holds the old file and tries
// again on the new one. Anything but a regular file at the store's name
// (a link, a FIFO) is not ours: it is neither opened through nor locked.
int LockStore(const String& store) {
    for (int tries = 0; tries < 1000; ++tries) {
        const int fd =
            ::open(store.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        struct stat held, now;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
            !LockWithin(fd, LOCK_EX, store)) {
            ::close(fd);
            return -1;
        }
        if (::lstat(store.c_str(), &now) == 0 && SameFile(held, now)) return fd;
        ::close(fd);
    }
    return -1;
}

void Unlock(const Held& held) {
    if (held.fd < 0) return;
    // An empty store is one the lock made, or one left without entries; only
    // the file held is removed, never one that took its name.
    struct stat st, now;
    if (::fstat(held.fd, &st) == 0 && st.st_size == 0 && st.st_nlink > 0 &&
        ::lstat(held.store.c_str(), &now) == 0 && SameFile(st, now))
        ::unlink(held.store.c_str());
    ::close(held.fd);
}

void Take(const String& folder, const FolderKey& key) {
    auto& locks = HeldLocks();
    auto it = locks.find(key);
    if (it == locks.end()) {
        const String store = FileCodeLock::StorePath(folder);
        it = locks.emplace(key, Held{store, LockStore(store), 0}).first;
    }
    ++it->second.depth;
}

void Give(const FolderKey& key) {
    auto& locks = HeldLocks();
    auto it = locks.find(key);
    if (it == locks.end() || --it->second.depth > 0) return;
    Unlock(it->second);
    locks.erase(it);
}

Held* Find(const String& folder) {
    FolderKey key;
    if (!KeyOf(folder, key)) return nullptr;
    auto it = HeldLocks().find(key);
    return it == HeldLocks().end() ? nullptr : &it->second;
}

}  // namespace

String FileCodeLock::StorePath(const String& folder) {
    return (folder == "/" ? String() : folder) + "/" + kStoreName;
}

FileCodeLock::FileCodeLock(const String& path, const String& otherPath) {
    // A folder that is not there has no store to lock.
    String folders[2];
    for (const String& p : {path, otherPath}) {
        if (p.empty()) continue;
        String f, name;
        SplitPath(p, f, name);
        if (!KeyOf(f, keys_[count_])) continue;
        if (count_ == 1 && keys_[1] == keys_[0]) continue;
        folders[count_++] = f;
    }
    // Always in one order, so two programs that lock the same two folders
    // cannot each wait for the other.
    if (count_ == 2 && keys_[1] < keys_[0]) {
        std::swap(keys_[0], keys_[1]);
        std::swap(folders[0], folders[1]);
    }
    for (int i = 0; i < count_; ++i) Take(folders[i], keys_[i]);
}

FileCodeLock::~FileCodeLock() {
    for (int i = count_ - 1; i >= 0; --i) Give(keys_[i]);
}

bool FileCodeLock::Locked(const String& folder) {
    const Held* held = Find(folder);
    return held && held->fd >= 0;
}

void FileCodeLock::StoreReplaced(const String& folder, int newStoreFd) {
    Held* held = Find(folder);
    if (!held || held->fd < 0) {
        ::close(newStoreFd);
        return;
    }
    ::close(held->fd);
    held->fd = newStoreFd;
}

}  // namespace fw::detail
