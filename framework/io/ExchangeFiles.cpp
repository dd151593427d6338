#include "ExchangeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FileCodeStore.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace fw {
namespace {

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

    detail::FileCodes codesA = detail::StoredCodes(pa);
    detail::FileCodes codesB = detail::StoredCodes(pb);
    if (::syscall(SYS_renameat2, AT_FDCWD, pa.c_str(), AT_FDCWD, pb.c_str(), RENAME_EXCHANGE) != 0)
        return false;

    detail::SyncFoldersOf(pa, pb);

    // Stored codes follow the contents, as extended attributes do.
    if (!codesA.Empty() || !codesB.Empty()) {
        detail::StoreCodes(pa, codesB);
        detail::StoreCodes(pb, codesA);
    }
    return true;
}

bool ReplaceFile(const Ref<FolderItem>& source, const Ref<FolderItem>& destination) {
    if (!source || !destination) return false;
    const String& from = source->NativePath();
    const String& to = destination->NativePath();
    struct stat sf, st;
    if (from == to || ::lstat(from.c_str(), &sf) != 0 || !S_ISREG(sf.st_mode)) return false;
    if (::lstat(to.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_dev != sf.st_dev)) return false;
    if (!SyncFile(from)) return false;

    detail::FileCodes codes = detail::StoredCodes(from);
    if (::rename(from.c_str(), to.c_str()) != 0) return false;

    detail::SyncFoldersOf(to, from);

    // Stored codes follow the file, as extended attributes do.
    detail::StoreCodes(from, {});
    detail::StoreCodes(to, codes);
    return true;
}

}  // namespace fw
