#pragma once

#include "FolderItem.h"

namespace fw {

// Reads a file's bytes exactly as stored; no text encoding is applied.
class TextInputStream {
public:
    // nil when the file is missing, no regular file (a folder, FIFO, socket
    // or device, which are never opened in a way that could block), or
    // cannot be opened; errno then tells why.
    static Ref<TextInputStream> Open(const Ref<FolderItem>& file);

    explicit TextInputStream(int fd) : fd_(fd) {}
    ~TextInputStream();
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;

    // Everything from the current position to the end. After a read error
    // it answers what was read before it, and Failed() turns True.
    String ReadAll();
    // At most `count` bytes from the current position, fewer only at the end
    // or after a read error (Failed() then turns True).
    String Read(Int32 count);
    void Close();
    bool Failed() const { return failed_; }

private:
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace fw
