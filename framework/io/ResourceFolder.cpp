#include "ResourceFolder.h"

#include <unistd.h>

namespace fw {
namespace {

Ref<FolderItem>& Override() {
    static Ref<FolderItem> folder;
    return folder;
}

String ExecutableFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    String path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == String::npos ? String() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

Ref<FolderItem> ResourceFolderFor(const String& exe) {
    // Only places that belong to this copy of the program: a folder compiled
    // in from elsewhere would hand a copy the pictures of another tree.
    const String candidates[] = {
        exe.empty() ? String() : exe + "/Resources",
        // An install moved to another prefix still finds its own data.
        exe.empty() ? String() : exe + "/../share/zorvelo",
        ZORVELO_INSTALL_RESOURCE_DIR,
    };
    for (const String& c : candidates) {
        auto folder = c.empty() ? nullptr : FolderItem::FromPath(c);
        if (folder && folder->Directory()) return folder;
    }
    Ref<FolderItem> besideExe = exe.empty() ? nullptr : FolderItem::FromPath(exe + "/Resources");
    return besideExe ? besideExe : New<FolderItem>(String(ZORVELO_INSTALL_RESOURCE_DIR));
}

Ref<FolderItem> ResourceFolder() {
    if (Override()) return Override();
    static Ref<FolderItem> found = ResourceFolderFor(ExecutableFolder());
    return found;
}

void SetResourceFolder(const Ref<FolderItem>& folder) { Override() = folder; }

}  // namespace fw
