#include "ExchangeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "FileCodeLock.h"
#include "FileCodeStore.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace fw {
namespace {

void (*gStepHook)(const char* step) = nullptr;

void Step(const char* step) { detail::ReplaceStep(step); }

bool SyncFile(const String& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool ExchangeFiles(const Ref<FolderItem>& a, const Ref<FolderItem>& b) {
    if (!a || !b) return false;
    const String& pa = a->NativePath();
    const String& pb = b->NativePath();
    struct stat sa, sb;
    if (pa == pb || ::lstat(pa.c_str(), &sa) != 0 || ::lstat(pb.c_str(), &sb) != 0) return false;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_dev != sb.st_dev) return false;
    if (!SyncFile(pa) || !SyncFile(pb)) return false;

    // Stored codes follow the contents, as extended attributes do. The store
    // learns the swapped state before the swap, so that a crash on either
    // side of it leaves each name with the codes of the contents it holds;
    // other programs wait until the swap is settled. Codes read before the
    // lock only tell whether to take it; they are read again under it.
    detail::FileCodes codesA = detail::StoredCodes(pa);
    detail::FileCodes codesB = detail::StoredCodes(pb);
    std::optional<detail::FileCodeLock> lock;
    if (!codesA.Empty() || !codesB.Empty()) {
        lock.emplace(pa, pb);
        codesA = detail::StoredCodes(pa);
        codesB = detail::StoredCodes(pb);
    }
    const bool stored = !codesA.Empty() || !codesB.Empty();
    auto dropAhead = [&] {
        const int err = errno;
        detail::DropCodesAhead(pa, sb.st_ino);
        detail::DropCodesAhead(pb, sa.st_ino);
        errno = err;
    };
    if (stored && (!detail::StoreCodesAhead(pa, sb.st_ino, codesB) ||
                   !detail::StoreCodesAhead(pb, sa.st_ino, codesA))) {
        dropAhead();
        return false;
    }
    Step("codes stored ahead");
    if (::syscall(SYS_renameat2, AT_FDCWD, pa.c_str(), AT_FDCWD, pb.c_str(), RENAME_EXCHANGE) != 0) {
        if (stored) dropAhead();
        return false;
    }
    Step("swapped");

    detail::SyncFoldersOf(pa, pb);
    if (stored) {
        // Drops the entries of the state before the swap.
        detail::StoreCodes(pa, codesB);
        detail::StoreCodes(pb, codesA);
    }
    Step("codes settled");
    return true;
}

bool ReplaceFile(const Ref<FolderItem>& source, const Ref<FolderItem>& destination) {
    if (!source || !destination) return false;
    const String& from = source->NativePath();
    const String& to = destination->NativePath();
    struct stat sf, st;
    if (from == to || ::lstat(from.c_str(), &sf) != 0 || !S_ISREG(sf.st_mode)) return false;
    // A symbolic link in the way is replaced itself, as deleting it and
    // moving the file there would, but in one step.
    if (::lstat(to.c_str(), &st) == 0 &&
        (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || st.st_dev != sf.st_dev))
        return false;
    if (!SyncFile(from)) return false;

    // Stored codes follow the file, as extended attributes do; the new name's
    // entry is there before the rename (see ExchangeFiles).
    detail::FileCodes codes = detail::StoredCodes(from);
    std::optional<detail::FileCodeLock> lock;
    if (!codes.Empty()) {
        lock.emplace(from, to);
        codes = detail::StoredCodes(from);
    }
    if (!detail::StoreCodesAhead(to, sf.st_ino, codes)) return false;
    Step("codes stored ahead");
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        if (!codes.Empty()) detail::DropCodesAhead(to, sf.st_ino);
        errno = err;
        return false;
    }
    Step("renamed");

    detail::SyncFoldersOf(to, from);
    detail::StoreCodes(to, codes);
    Step("codes settled");
    return true;
}

void SetReplaceStepHookForTesting(void (*hook)(const char* step)) { gStepHook = hook; }

namespace detail {

void ReplaceStep(const char* step) {
    if (gStepHook) gStepHook(step);
}

}  // namespace detail

}  // namespace fw
