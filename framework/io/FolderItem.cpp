/*
 * Maps a path onto POSIX calls: each query runs a fresh stat, lstat or xattr call, so nothing
 * about the file is cached. Mac codes are read from extended attributes unless `gForceCodeStore`
 * is set, and otherwise come from the hidden per-folder store in FileCodeStore.h. MoveFileTo keeps
 * the two in step in a fixed order: it takes a lock, writes the new name's entry ahead, renames
 * without replacing, syncs both folders, then stores the codes under the new name.
 */
#include "FolderItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "FileCodeLock.h"
#include "FileCodeStore.h"
#include "Sound.h"

#ifndef RENAME_NOREPLACE
// Used below with the raw renameat2 syscall, so it is defined here when the system headers lack
// it.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace fw {
namespace {

// Process-wide and read by ReadCode and WriteCode; when true, attributes are neither read nor
// written, so codes live only in the store.
std::atomic<bool> gForceCodeStore{false};

const char* const kTypeAttr = "user.mac.type";
const char* const kCreatorAttr = "user.mac.creator";

// A relative path is joined to the working folder, and "/" is used when getcwd fails; with cwd
// "/home", "a/b/" becomes "/home/a/b" and "" becomes "/home". Segments such as "." or ".." are
// kept as they are.
String Normalize(const String& path) {
    String p = path;
    if (p.empty() || p[0] != '/') {
        char buf[4096];
        String cwd = ::getcwd(buf, sizeof buf) ? String(buf) : String("/");
        p = p.empty() ? cwd : (cwd == "/" ? "/" + p : cwd + "/" + p);
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

String Join(const String& folder, const String& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool ValidName(const String& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == String::npos &&
           name.find('\0') == String::npos;
}

// The attribute's value; False when the file system has none for it.
bool GetAttr(const String& path, const char* attr, String& value) {
    // A value longer than 256 bytes makes getxattr fail, which reads as no attribute.
    char buf[256];
    ssize_t n = ::getxattr(path.c_str(), attr, buf, sizeof buf);
    if (n < 0) return false;
    value.assign(buf, static_cast<size_t>(n));
    return true;
}

String ReadCode(const String& path, const char* attr, bool type) {
    String value;
    // An attribute that is present wins, even when it is empty; the store is consulted only when
    // getxattr fails.
    if (!gForceCodeStore && GetAttr(path, attr, value)) return value;
    detail::FileCodes codes = detail::StoredCodes(path);
    return type ? codes.type : codes.creator;
}

bool WriteCode(const String& path, const char* attr, bool type, const String& code) {
    struct stat st;
    // A missing item fails here, before any attribute or store entry is written.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!gForceCodeStore) {
        int rc = code.empty() ? ::removexattr(path.c_str(), attr)
                              : ::setxattr(path.c_str(), attr, code.data(), code.size(), 0);
        // Removing an attribute that is already absent (ENODATA) still counts as cleared.
        if (rc == 0 || (code.empty() && errno == ENODATA)) {
            // A code left in the store from before must not come back.
            detail::FileCodes stored = detail::StoredCodes(path);
            if (!(type ? stored.type : stored.creator).empty()) {
                (type ? stored.type : stored.creator).clear();
                detail::StoreCodes(path, stored);
            }
            return true;
        }
    }
    // Reached when forced, or when the file system refused the attribute call: the code is merged
    // into the stored pair and the other code is kept.
    detail::FileCodes codes = detail::StoredCodes(path);
    (type ? codes.type : codes.creator) = code;
    return detail::StoreCodes(path, codes);
}

bool DeviceOf(const String& path, dev_t& dev) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    dev = st.st_dev;
    return true;
}

}  // namespace

// Every stored path is absolute and has no trailing slash, which Join, SplitPath and the `"/"`
// checks rely on.
FolderItem::FolderItem(const String& path) : path_(Normalize(path)) {}

Ref<FolderItem> FolderItem::FromPath(const String& path) {
    // An empty path is refused here, although the constructor would turn it into the working
    // folder.
    if (path.empty() || path.find('\0') != String::npos) return nullptr;
    return New<FolderItem>(path);
}

void FolderItem::SetForceCodeStore(bool force) { gForceCodeStore = force; }

Ref<FolderItem> FolderItem::Child(const String& name) const {
    if (!ValidName(name)) return nullptr;
    return New<FolderItem>(Join(path_, name));
}

Ref<FolderItem> FolderItem::Parent() const {
    if (path_ == "/") return nullptr;
    String folder, name;
    detail::SplitPath(path_, folder, name);
    return New<FolderItem>(folder);
}

bool FolderItem::Exists() const {
    struct stat st;
    return ::lstat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

String FolderItem::WhyNotAFile() const {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) {
        const int err = errno;
        struct stat link;
        // stat fails with ENOENT while lstat finds a link: the name is a link whose target is
        // missing.
        if (err == ENOENT && ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "it is a symbolic link to a missing file";
        return "it cannot be reached: " + String(std::strerror(err));
    }
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
    return "it is no regular file";
}

std::int64_t FolderItem::Length() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

Ref<FolderItem> FolderItem::Resolved() const {
    struct stat st;
    // A missing item, or one that is not a link, is returned as it stands; only a link goes
    // through realpath.
    if (::lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return New<FolderItem>(path_);
    char* real = ::realpath(path_.c_str(), nullptr);
    if (!real) return nullptr;
    Ref<FolderItem> target = New<FolderItem>(real);
    std::free(real);
    return target;
}

std::optional<FileId> FolderItem::Id() const {
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

String FolderItem::Name() const {
    if (path_ == "/") return "/";
    String folder, name;
    detail::SplitPath(path_, folder, name);
    return name;
}

bool FolderItem::Delete() const {
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return ::rmdir(path_.c_str()) == 0;
    // The store entry is cleared before the name goes away. Attribute codes belong to the inode
    // and leave with it.
    detail::StoreCodes(path_, {});
    return ::unlink(path_.c_str()) == 0;
}

bool FolderItem::CreateFolder() const {
    if (Directory()) return true;
    // Missing parents are made first, recursively. The mkdir result is ignored and success is
    // judged by Directory(), so a folder that another process made in the meantime counts.
    if (auto parent = Parent(); parent && !parent->Directory() && !parent->CreateFolder())
        return false;
    ::mkdir(path_.c_str(), 0777);
    return Directory();
}

bool FolderItem::MoveFileTo(const Ref<FolderItem>& destination) const {
    if (!destination) return false;
    const String& to = destination->NativePath();
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0 || to == path_) return false;
    // Stored codes follow the file; the new name's entry is there before the
    // rename, so a crash right after it does not leave the file without them.
    detail::FileCodes codes = detail::StoredCodes(path_);
    // The lock is taken only when there are codes to carry. They are then read again under the
    // lock, because the first read was unlocked.
    std::optional<detail::FileCodeLock> lock;
    if (!codes.Empty()) {
        lock.emplace(path_, to);
        codes = detail::StoredCodes(path_);
    }
    // Written for the new name and keyed by the source inode before the rename, so a crash on
    // either side of it still finds the codes.
    if (!detail::StoreCodesAhead(to, st.st_ino, codes)) return false;
    long rc = ::syscall(SYS_renameat2, AT_FDCWD, path_.c_str(), AT_FDCWD, to.c_str(),
                        RENAME_NOREPLACE);
    // EINVAL or ENOSYS means the flag is unsupported; the move then refuses an existing target
    // itself and uses a plain rename.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // The file system cannot refuse a replacement itself.
        struct stat existing;
        if (::lstat(to.c_str(), &existing) == 0) {
            errno = EEXIST;
            rc = -1;
        } else {
            rc = ::rename(path_.c_str(), to.c_str());
        }
    }
    if (rc != 0) {
        // Saved because DropCodesAhead may change errno, so the caller sees the rename's reason.
        const int err = errno;
        if (!codes.Empty()) detail::DropCodesAhead(to, st.st_ino);
        errno = err;
        return false;
    }
    detail::SyncFoldersOf(to, path_);
    // A final store for the new name drops the stale entry of the file that used to be there.
    if (!codes.Empty()) detail::StoreCodes(to, codes);
    return true;
}

String FolderItem::MacType() const { return ReadCode(path_, kTypeAttr, true); }
String FolderItem::MacCreator() const { return ReadCode(path_, kCreatorAttr, false); }
String FolderItem::WhyNoCodeStore(int error) const {
    String folder, name;
    detail::SplitPath(path_, folder, name);
    int foreignError = 0;
    const String what = detail::ForeignStore(folder, foreignError);
    // Explains only a failure whose errno matches what writing to that foreign object gives; any
    // other error had another cause.
    if (what.empty() || foreignError != error) return {};
    return "the file-code store " + detail::FileCodeLock::StorePath(folder) + " is " + what;
}

bool FolderItem::SetMacType(const String& code) const {
    return WriteCode(path_, kTypeAttr, true, code);
}
bool FolderItem::SetMacCreator(const String& code) const {
    return WriteCode(path_, kCreatorAttr, false, code);
}

Int32 FolderItem::MacVRefNum() const {
    dev_t dev;
    // Links are followed; for a missing item the parent folder's device is used instead.
    if (!DeviceOf(path_, dev)) {
        auto parent = Parent();
        if (!parent || !DeviceOf(parent->NativePath(), dev)) return 0;
    }
    // The device id is cut to its low 32 bits and reinterpreted as signed, so distinct devices can
    // share a number.
    return static_cast<Int32>(static_cast<UInt32>(dev));
}

Int32 FolderItem::MacDirID() const {
    auto parent = Parent();
    struct stat st;
    if (!parent || ::stat(parent->NativePath().c_str(), &st) != 0) return 0;
    return static_cast<Int32>(static_cast<UInt32>(st.st_ino));
}

Ref<Sound> FolderItem::OpenAsSound() const { return Sound::Load(path_); }

}  // namespace fw
