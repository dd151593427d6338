#include "SpecialFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace fw {

Ref<FolderItem> SpecialFolder::Preferences() {
    String path;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        path = config;
    } else {
        const char* home = std::getenv("HOME");
        String h = (home && home[0] == '/') ? String(home) : String();
        if (h.empty())
            if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
                h = pw->pw_dir;
        if (h.empty()) return nullptr;
        path = h + "/.config";
    }
    auto folder = FolderItem::FromPath(path);
    if (!folder) return nullptr;
    // The configuration folder is private to the user.
    if (!folder->Directory()) {
        if (auto parent = folder->Parent(); parent && !parent->CreateFolder()) return nullptr;
        ::mkdir(folder->NativePath().c_str(), 0700);
    }
    return folder->Directory() ? folder : nullptr;
}

Ref<FolderItem> SpecialFolder::Temporary() {
    const char* tmp = std::getenv("TMPDIR");
    auto folder = FolderItem::FromPath((tmp && tmp[0] == '/') ? String(tmp) : String("/tmp"));
    return folder && folder->Directory() ? folder : nullptr;
}

}  // namespace fw
