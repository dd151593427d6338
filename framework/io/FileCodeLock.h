#pragma once

#include <cstdint>
#include <utility>

#include "Types.h"

namespace fw::detail {

// Keeps the hidden code stores of one or two folders to this program while
// it lives. Every change of a store reads, edits and replaces the whole
// store, so programs that change one store at the same moment must take
// turns or one drops what the other just wrote; a rename that moves codes
// from one name to another holds the lock from storing the codes ahead until
// they are settled, so no one else sees the entries half-moved. Nested locks
// of one folder in one program share the lock. Where the file system gives
// no lock, or another program holds it longer than a few seconds (stopped
// while it saves), the change goes ahead unlocked, as before there was a
// lock: the settings file itself is still replaced whole.
class FileCodeLock {
public:
    // Locks the stores of the folders that hold the items at `path` and
    // `otherPath` (one folder: once).
    explicit FileCodeLock(const String& path, const String& otherPath = String());
    ~FileCodeLock();
    FileCodeLock(const FileCodeLock&) = delete;
    FileCodeLock& operator=(const FileCodeLock&) = delete;

    // The store's path in `folder`.
    static String StorePath(const String& folder);
    // Whether this program holds the lock of `folder`'s store.
    static bool Locked(const String& folder);
    // Called by the store's writer right after it renamed the file open as
    // `newStoreFd` over the store of `folder`: the lock moves to the new
    // file, which keeps the descriptor (closed when the store is not locked).
    static void StoreReplaced(const String& folder, int newStoreFd);

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;  // device and inode of a folder
    Key keys_[2];
    int count_ = 0;
};

}  // namespace fw::detail
