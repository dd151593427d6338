#include "SpecialFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fw {

namespace {

// Makes the folder and any missing parents (the folder itself with `mode`).
// On failure `why` names the first folder that could not be made or used.
bool MakeFolder(const String& path, mode_t mode, String& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        why = "cannot make or use the folder " + path + ": " + std::strerror(ENOTDIR);
        return false;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        why = "cannot make or use the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    // Missing, or below something that is no folder: the parent tells which.
    if (auto parent = FolderItem(path).Parent(); parent && !MakeFolder(parent->NativePath(), 0777, why))
        return false;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        why = "cannot make or use the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    why = "cannot make or use the folder " + path + ": " + std::strerror(ENOTDIR);
    return false;
}

}  // namespace

Ref<FolderItem> SpecialFolder::Preferences(String* whyNot) {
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
        if (h.empty()) {
            if (whyNot) *whyNot = "no home folder is known";
            return nullptr;
        }
        path = h + "/.config";
    }
    auto folder = FolderItem::FromPath(path);
    if (!folder) {
        if (whyNot) *whyNot = "no folder can have the name " + path;
        return nullptr;
    }
    // The configuration folder is private to the user.
    String why;
    if (!MakeFolder(folder->NativePath(), 0700, why)) {
        if (whyNot) *whyNot = why;
        return nullptr;
    }
    return folder;
}

Ref<FolderItem> SpecialFolder::Temporary() {
    const char* tmp = std::getenv("TMPDIR");
    auto folder = FolderItem::FromPath((tmp && tmp[0] == '/') ? String(tmp) : String("/tmp"));
    return folder && folder->Directory() ? folder : nullptr;
}

}  // namespace fw
