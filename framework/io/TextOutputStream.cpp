/*
 * Opens a descriptor for writing, either emptying an existing file or refusing any existing name,
 * and keeps the path so Close can sync the containing folder after the file. Any failed write,
 * including one on a closed stream, stays in failed_ until Close reports it.
 */
#include "TextOutputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileCodeStore.h"

namespace fw {

Ref<TextOutputStream> TextOutputStream::Create(const Ref<FolderItem>& file) {
    if (!file) return nullptr;
    int fd = ::open(file->NativePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return New<TextOutputStream>(fd, file->NativePath());
}

Ref<TextOutputStream> TextOutputStream::CreateNew(const Ref<FolderItem>& file) {
    if (!file) return nullptr;
    int fd = ::open(file->NativePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return New<TextOutputStream>(fd, file->NativePath());
}

TextOutputStream::~TextOutputStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool TextOutputStream::Write(const String& bytes) {
    if (fd_ < 0) {
        failed_ = true;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // A short write leaves the rest for the next pass; a zero return counts as failure, so the
        // loop cannot spin.
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TextOutputStream::Close() {
    if (fd_ < 0) return false;
    // On disk before anyone lets this file take another's place.
    if (::fsync(fd_) != 0) failed_ = true;
    if (::close(fd_) != 0) failed_ = true;
    // fd_ becomes -1 even when close fails, so a second Close answers false without closing again.
    fd_ = -1;
    String folder, name;
    detail::SplitPath(path_, folder, name);
    detail::SyncFolder(folder);
    return !failed_;
}

}  // namespace fw
