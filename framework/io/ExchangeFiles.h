#pragma once

#include "FolderItem.h"

namespace fw {

// Swaps the contents of two existing files of one file system atomically
// (each name then holds the other's contents, Mac codes included). Both
// files are synced before the swap and their folders after it, so a crash
// leaves either the old or the new state, never a partial file. False, with
// nothing changed, for a missing file, a folder, or two file systems.
bool ExchangeFiles(const Ref<FolderItem>& a, const Ref<FolderItem>& b);

// Puts an existing file in the place of another of the same file system in
// one atomic step (rename over it), Mac codes included: a crash leaves the
// old file or the new one there, never neither (a symbolic link there is
// replaced, not followed). The file is synced before and the folders after.
// False, with nothing changed, for a missing file, a folder, or two file
// systems.
bool ReplaceFile(const Ref<FolderItem>& source, const Ref<FolderItem>& destination);

// Tests: `hook` is called with a step's name at each point of an exchange or
// replace where a crash could stop it (nil: none), so a test can stop the
// process there; also ("code store ready") when a write of the hidden code
// store has read the store and is about to replace it, so a test can put
// another write in between.
void SetReplaceStepHookForTesting(void (*hook)(const char* step));

}  // namespace fw
