#pragma once

#include <cstdint>

#include "Types.h"

namespace fw::detail {

// The hidden per-folder store of Mac type and creator codes, used where a
// file system refuses extended attributes. An entry names the file by name
// and inode, so a file that someone else replaced under the same name does
// not inherit its codes.
struct FileCodes {
    String type;
    String creator;
    bool Empty() const { return type.empty() && creator.empty(); }
};

// The stored codes of the item at `path` (empty when none).
FileCodes StoredCodes(const String& path);
// Stores `codes` for the item at `path` (an empty pair removes the entry).
bool StoreCodes(const String& path, const FileCodes& codes);

// Before a rename or exchange puts the file with `inode` under `path`: adds
// its codes for that name beside the entry of the file there now, so a
// crash on either side of the rename finds the right codes. The entry that
// turns stale is dropped by the next StoreCodes for the name.
bool StoreCodesAhead(const String& path, std::uint64_t inode, const FileCodes& codes);
// Takes back such an entry when the rename did not happen.
void DropCodesAhead(const String& path, std::uint64_t inode);

// Something other than a regular file at the store's name of `folder` (a
// link, a FIFO, a folder) is none the game made: it is never read through,
// replaced or removed, and codes that would go to the store cannot be kept.
// What stands there ("a symbolic link", "a FIFO", "a folder", "a socket",
// "a device"), with the errno that a write of the store then fails with;
// empty, and 0, when the name is free or holds a file.
String ForeignStore(const String& folder, int& error);

// Tells the hook of SetReplaceStepHookForTesting (ExchangeFiles.h) that
// `step` is reached.
void ReplaceStep(const char* step);

// Splits a path into its folder and last name.
void SplitPath(const String& path, String& folder, String& name);
// fsync of a folder, so renames and new names in it are on disk.
bool SyncFolder(const String& folder);
// fsync of the folders that hold two paths (once when they share one), after
// a rename between them.
void SyncFoldersOf(const String& pathA, const String& pathB);

}  // namespace fw::detail
