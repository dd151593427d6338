#pragma once

#include "FolderItem.h"

namespace fw {

// The game's resource folder: Resources/ beside the executable (the build
// tree), else <prefix>/share/zorvelo (installed). Never nil: when no folder
// is found the item does not exist, and its children do not either.
Ref<FolderItem> ResourceFolder();

// Tests: use `folder` instead (nil goes back to the normal search).
void SetResourceFolder(const Ref<FolderItem>& folder);

}  // namespace fw
