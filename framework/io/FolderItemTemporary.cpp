// The temporary folders where shadows are written before they take a file's
// place: private folders of ours, on the file's own mount.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FileCodeStore.h"
#include "FolderItem.h"
#include "SpecialFolder.h"

namespace fw {
namespace {

String Join(const String& folder, const String& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

String HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

// A private folder of ours: made with mode 0700 when missing; accepted only
// when it is a real folder (no link) owned by us.
bool MakePrivateFolder(const String& path) {
    ::mkdir(path.c_str(), 0700);
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Where a file is mounted: its device and, where the kernel tells, the mount.
// Files can only be renamed or exchanged within one mount: the same device
// seen through a second (bind) mount is as far away as another disk.
struct MountPlace {
    dev_t dev = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
    bool operator==(const MountPlace& o) const {
        return dev == o.dev && (!mountKnown || !o.mountKnown || mount == o.mount);
    }
};

bool MountOf(const String& path, MountPlace& place) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return false;
        place = MountPlace{st.st_dev, 0, false};
        return true;
    }
    place.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    place.mountKnown = (sx.stx_mask & STATX_MNT_ID) != 0;
    place.mount = place.mountKnown ? sx.stx_mnt_id : 0;
    return true;
}

}  // namespace

Ref<FolderItem> FolderItem::TemporaryFolder() const {
    // The folder whose file system counts: the item's own when it is a
    // folder, else the one that holds it.
    String base = Directory() ? path_ : (Parent() ? Parent()->NativePath() : String());
    MountPlace place;
    if (base.empty() || !MountOf(base, place)) return nullptr;

    std::vector<String> candidates;
    if (auto tmp = SpecialFolder::Temporary())
        candidates.push_back(Join(tmp->NativePath(), "zorvelo-" + std::to_string(::geteuid())));
    const char* cache = std::getenv("XDG_CACHE_HOME");
    String cacheHome = (cache && cache[0] == '/') ? String(cache)
                       : HomeFolder().empty()     ? String()
                                                  : HomeFolder() + "/.cache";
    if (!cacheHome.empty()) candidates.push_back(cacheHome + "/zorvelo-tmp");
    candidates.push_back(Join(base, ".zorvelo-tmp"));

    for (const String& c : candidates) {
        // Only look at places on our mount before making anything there.
        String parent, name;
        detail::SplitPath(c, parent, name);
        MountPlace parentPlace, folderPlace;
        if (!MountOf(parent, parentPlace) || !(parentPlace == place)) continue;
        if (MakePrivateFolder(c) && MountOf(c, folderPlace) && folderPlace == place)
            return New<FolderItem>(c);
    }
    return nullptr;
}

}  // namespace fw
