#include "FolderHold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "LockWait.h"

namespace fw {
namespace {

int Lock(int fd, int how) {
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc;
}

// Whether the open folder still has its name (and was not removed meanwhile).
bool StillThere(int fd, const String& path) {
    struct stat held, now;
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && S_ISDIR(now.st_mode) &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

void RemoveLeftovers(int fd, const Ref<FolderItem>& folder,
                     const std::function<bool(const String&)>& isLeftover) {
    const int listFd = ::dup(fd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<String> names;
    while (const dirent* e = ::readdir(dir)) {
        const String name = e->d_name;
        if (name != "." && name != ".." && isLeftover(name)) names.push_back(name);
    }
    ::closedir(dir);
    for (const String& name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (Ref<FolderItem> file = folder->Child(name)) file->Delete();
    }
}

}  // namespace

Ref<FolderHold> FolderHold::Take(const Ref<FolderItem>& folder,
                                 const std::function<bool(const String& name)>& isLeftover) {
    if (!folder) return nullptr;
    const String& path = folder->NativePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that is there but cannot be opened is used without a hold.
    if (fd < 0) return errno == ENOENT ? nullptr : New<FolderHold>(-1, path);
    // Another program has the folder to itself only while it clears it; one
    // stopped meanwhile is waited for a few seconds, then the folder is used
    // without a hold (a shadow's name is always one no file has).
    bool shared;
    if (Lock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (StillThere(fd, path)) RemoveLeftovers(fd, folder, isLeftover);
        // From alone to shared: someone may get the folder to themselves in
        // between, and even remove it, which the look below finds.
        shared = detail::LockWithin(fd, LOCK_SH, path);
    } else {
        shared = errno == EWOULDBLOCK && detail::LockWithin(fd, LOCK_SH, path);
    }
    const bool there = StillThere(fd, path);
    if (shared && there) return New<FolderHold>(fd, path);
    ::close(fd);
    return there ? New<FolderHold>(-1, path) : nullptr;
}

FolderHold::FolderHold(int fd, String path) : fd_(fd), path_(std::move(path)) {}

FolderHold::~FolderHold() {
    if (fd_ < 0) return;
    // Only when no one else is at work here; an rmdir of a folder that is
    // not empty changes nothing.
    if (Lock(fd_, LOCK_EX | LOCK_NB) == 0 && StillThere(fd_, path_)) ::rmdir(path_.c_str());
    ::close(fd_);
}

}  // namespace fw
