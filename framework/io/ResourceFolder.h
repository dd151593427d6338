#pragma once

#include "FolderItem.h"

namespace fw {

// The game's resource folder: Resources/ beside the executable (the build
// tree, or a copy of the program with its folder), else <prefix>/share/zorvelo
// (installed). Never nil: when no folder is found the item does not exist,
// and its children do not either.
Ref<FolderItem> ResourceFolder();

// The folder ResourceFolder() chooses for a program that lies in
// `executableFolder`.
Ref<FolderItem> ResourceFolderFor(const String& executableFolder);

// Tests: use `folder` instead (nil goes back to the normal search).
void SetResourceFolder(const Ref<FolderItem>& folder);

}  // namespace fw
