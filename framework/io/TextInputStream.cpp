/*
 * Opens a file only when it is a regular file, then hands out its bytes through ReadAll and Read,
 * which retry reads cut short by a signal and record any other read error in failed_. Close sets
 * fd_ to -1, so later reads answer an empty string and a second Close does nothing.
 */
#include "TextInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fw {

Ref<TextInputStream> TextInputStream::Open(const Ref<FolderItem>& file) {
    if (!file) return nullptr;
    // Opening a FIFO for reading would wait for a writer; without blocking
    // it returns at once, and anything but a regular file is turned away.
    int fd = ::open(file->NativePath().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    int err = 0;
    // The type is checked on the open descriptor, so the file tested is the file kept; the saved
    // error goes back into errno after close.
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return nullptr;
    }
    return New<TextInputStream>(fd);
}

TextInputStream::~TextInputStream() { Close(); }

String TextInputStream::ReadAll() {
    String out;
    if (fd_ < 0) return out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed_ = true;
            break;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

String TextInputStream::Read(Int32 count) {
    String out;
    if (fd_ < 0 || count <= 0) return out;
    // The string is sized to count up front and cut to the bytes read: with count 10 and 4 bytes
    // left, it ends 4 bytes long.
    out.resize(static_cast<size_t>(count));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed_ = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

void TextInputStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace fw
