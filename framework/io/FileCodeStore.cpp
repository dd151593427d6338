#include "FileCodeStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <vector>

#include "FileCodeLock.h"

namespace fw::detail {
namespace {

struct Entry {
    std::uint64_t inode = 0;
    String name;
    FileCodes codes;
};

String Hex(const String& bytes) {
    static const char digits[] = "0123456789abcdef";
    String out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? String("-") : out;
}

bool Unhex(const String& text, String& out) {
    out.clear();
    if (text == "-") return true;
    if (text.size() % 2) return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = val(text[i]), lo = val(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

String StorePath(const String& folder) { return FileCodeLock::StorePath(folder); }

// The errno a write of the store fails with for what stands at its name; 0
// when the name is free or holds a file.
int ForeignAtName(const String& folder) {
    int error = 0;
    ForeignStore(folder, error);
    return error;
}

// The whole store, read without following a link or waiting on a FIFO.
String StoreText(const String& folder) {
    String text;
    const int fd = ::open(StorePath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return text;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

std::vector<Entry> ParseStore(const String& text) {
    std::vector<Entry> entries;
    std::istringstream in(text);
    String line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        String ino, name, type, creator;
        if (!(fields >> ino >> name >> type >> creator)) continue;
        Entry e;
        try {
            e.inode = std::stoull(ino);
        } catch (...) {
            continue;
        }
        if (!Unhex(name, e.name) || !Unhex(type, e.codes.type) || !Unhex(creator, e.codes.creator))
            continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

const char* const kTempSuffix = ".new";
// Edits made again on a store that others keep replacing, before giving up.
constexpr int kEditTries = 100;
// Names tried for a temporary before giving up.
constexpr int kTempNames = 1000;

// Whether `name` is one of the store's temporaries: the store's name, ".new"
// and a number (none in earlier versions).
bool TempName(const String& storeName, const String& name) {
    const String prefix = storeName + kTempSuffix;
    return name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == String::npos;
}

// Temporaries that killed writers left beside the store: regular files of
// ours that no writer holds (a writer locks its temporary from the start).
// Only the holder of the store's lock clears them.
void RemoveLeftoverTemps(const String& folder) {
    String storeFolder, storeName;
    SplitPath(StorePath(folder), storeFolder, storeName);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    std::vector<String> names;
    while (const dirent* e = ::readdir(dir))
        if (TempName(storeName, e->d_name)) names.push_back(e->d_name);
    for (const String& name : names) {
        const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(dir), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A temporary of a name of its own, made new (never through a link, never
// one another writer has), open for writing and locked; -1 when none.
int MakeTemp(const String& store, String& temp) {
    for (int n = 1; n <= kTempNames; ++n) {
        temp = store + kTempSuffix + std::to_string(n);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The lock tells others that the file is being written; it
            // becomes the store's lock with the rename. Where the file system
            // gives no lock, the file goes ahead without.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(fd);
                continue;
            }
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Written beside the store and renamed over it, so a crash leaves the old
// store or the new one. Only the holder of the store's lock writes here
// (or a program that gave up waiting for it), and the lock goes over to the
// new store with the rename; an empty store stays until the lock is given
// back. `read` is the store's text that the entries were made from: a
// program that gave up waiting for the lock may have replaced the store
// since, and the store is replaced only while it still holds that text.
// False with `changed` set when it did not.
bool WriteStore(const String& folder, const String& read, const std::vector<Entry>& entries,
                bool& changed) {
    changed = false;
    String path = StorePath(folder);
    if (const int foreign = ForeignAtName(folder)) {
        errno = foreign;
        return false;
    }
    const bool locked = FileCodeLock::Locked(folder);
    if (entries.empty() && !locked) {
        ReplaceStep("code store ready");
        if (StoreText(folder) != read) {
            changed = true;
            return false;
        }
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    String text;
    for (const Entry& e : entries)
        text += std::to_string(e.inode) + " " + Hex(e.name) + " " + Hex(e.codes.type) + " " +
                Hex(e.codes.creator) + "\n";
    if (locked) RemoveLeftoverTemps(folder);
    String temp;
    const int fd = MakeTemp(path, temp);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (ok) {
        ReplaceStep("code store ready");
        // Looked at as late as can be: a rename cannot be made on condition.
        changed = StoreText(folder) != read;
        if (const int foreign = ForeignAtName(folder)) {
            errno = foreign;
            ok = false;
        }
    }
    if (ok && !changed && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok || changed) {
        const int err = errno != 0 ? errno : EIO;
        ::unlink(temp.c_str());
        ::close(fd);
        errno = err;
        return false;
    }
    FileCodeLock::StoreReplaced(folder, fd);
    SyncFolder(folder);
    return true;
}

// What an edit of the store's entries did.
enum class Edit { Unchanged, Changed, Failed };

// Reads the store of `folder`, edits its entries and writes them back. When
// another program replaced the store between the read and the write (one
// that gave up waiting for the lock, or a stopped one that held it and went
// on), the edit is made again on what is there now, so neither loses the
// other's entries.
bool EditStore(const String& folder, const std::function<Edit(std::vector<Entry>&)>& edit) {
    for (int tries = 0; tries < kEditTries; ++tries) {
        const String read = StoreText(folder);
        std::vector<Entry> entries = ParseStore(read);
        switch (edit(entries)) {
            case Edit::Failed: return false;
            case Edit::Unchanged: return true;
            case Edit::Changed: break;
        }
        bool changed = false;
        if (WriteStore(folder, read, entries, changed)) return true;
        if (!changed) return false;
    }
    errno = EAGAIN;
    return false;
}

}  // namespace

String ForeignStore(const String& folder, int& error) {
    error = 0;
    struct stat st;
    if (::lstat(StorePath(folder).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) {
        error = ELOOP;
        return "a symbolic link";
    }
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return "a folder";
    }
    error = EEXIST;
    return S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISSOCK(st.st_mode) ? "a socket" : "a device";
}

void SplitPath(const String& path, String& folder, String& name) {
    auto slash = path.rfind('/');
    if (slash == String::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? String("/") : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool SyncFolder(const String& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncFoldersOf(const String& pathA, const String& pathB) {
    String folderA, folderB, name;
    SplitPath(pathA, folderA, name);
    SplitPath(pathB, folderB, name);
    SyncFolder(folderA);
    if (folderB != folderA) SyncFolder(folderB);
}

FileCodes StoredCodes(const String& path) {
    String folder, name;
    SplitPath(path, folder, name);
    // Read without the lock: every version of the store holds the entry of
    // the file that has the name while it is current, but another program
    // may put a new file there between the look and the read. Only a read
    // during which the name kept its file counts.
    for (int tries = 0; tries < 100; ++tries) {
        struct stat before, after;
        if (::lstat(path.c_str(), &before) != 0) return {};
        const std::vector<Entry> entries = ParseStore(StoreText(folder));
        if (::lstat(path.c_str(), &after) != 0) return {};
        if (after.st_ino != before.st_ino) continue;
        for (const Entry& e : entries)
            if (e.inode == after.st_ino && e.name == name) return e.codes;
        return {};
    }
    return {};
}

bool StoreCodes(const String& path, const FileCodes& codes) {
    String folder, name;
    SplitPath(path, folder, name);
    // Nothing to remove where there is no store (the file system keeps the
    // codes itself): no lock, and no store made for it.
    struct stat store;
    if (codes.Empty() && ::lstat(StorePath(folder).c_str(), &store) != 0 && errno == ENOENT)
        return ::lstat(path.c_str(), &store) == 0;
    FileCodeLock lock(path);
    return EditStore(folder, [&](std::vector<Entry>& entries) {
        // Looked at under the lock: another program may have just renamed a
        // file to this name and stored its entry.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return Edit::Failed;
        std::vector<Entry> kept;
        bool changed = false;
        for (Entry& e : entries) {
            // Drops this name's entry, and entries whose file is gone.
            struct stat other;
            String otherPath = (folder == "/" ? String() : folder) + "/" + e.name;
            bool stale = ::lstat(otherPath.c_str(), &other) != 0 || other.st_ino != e.inode;
            if (e.name == name || stale) {
                changed = true;
                continue;
            }
            kept.push_back(std::move(e));
        }
        if (!codes.Empty()) {
            kept.push_back(Entry{static_cast<std::uint64_t>(st.st_ino), name, codes});
            changed = true;
        }
        entries = std::move(kept);
        return changed ? Edit::Changed : Edit::Unchanged;
    });
}

bool StoreCodesAhead(const String& path, std::uint64_t inode, const FileCodes& codes) {
    if (codes.Empty()) return true;
    String folder, name;
    SplitPath(path, folder, name);
    FileCodeLock lock(path);
    return EditStore(folder, [&](std::vector<Entry>& entries) {
        for (Entry& e : entries) {
            if (e.inode == inode && e.name == name) {
                e.codes = codes;
                return Edit::Changed;
            }
        }
        entries.push_back(Entry{inode, name, codes});
        return Edit::Changed;
    });
}

void DropCodesAhead(const String& path, std::uint64_t inode) {
    String folder, name;
    SplitPath(path, folder, name);
    FileCodeLock lock(path);
    EditStore(folder, [&](std::vector<Entry>& entries) {
        const auto size = entries.size();
        std::erase_if(entries, [&](const Entry& e) { return e.inode == inode && e.name == name; });
        return entries.size() != size ? Edit::Changed : Edit::Unchanged;
    });
}

}  // namespace fw::detail
