#pragma once

#include "FolderItem.h"

namespace fw {

// Reads a file's bytes exactly as stored; no text encoding is applied.
class TextInputStream {
public:
    // nil when the file is missing, a folder, or cannot be opened.
    static Ref<TextInputStream> Open(const Ref<FolderItem>& file);

    explicit TextInputStream(int fd) : fd_(fd) {}
    ~TextInputStream();
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;

    // Everything from the current position to the end. After a read error
    // it answers what was read before it, and Failed() turns True.
    String ReadAll();
    void Close();
    bool Failed() const { return failed_; }

private:
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace fw
