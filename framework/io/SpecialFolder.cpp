#include "SpecialFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fw {

namespace {

bool CannotUse(const String& path, int error, String& why) {
    why = "cannot make or use the folder " + path + ": " + std::strerror(error);
    return false;
}

// Makes the folder and any missing parents (the folder itself with `mode`).
// On failure `why` names the first folder that could not be made or used.
bool MakeFolder(const String& path, mode_t mode, String& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || CannotUse(path, ENOTDIR, why);
    if (errno != ENOENT && errno != ENOTDIR) return CannotUse(path, errno, why);
    // Missing, or below something that is no folder: the parent tells which.
    if (auto parent = FolderItem(path).Parent(); parent && !MakeFolder(parent->NativePath(), 0777, why))
        return false;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return CannotUse(path, errno, why);
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return CannotUse(path, ENOTDIR, why);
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
