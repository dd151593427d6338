#pragma once

#include <utility>

#include "FolderItem.h"

namespace fw {

// Writes bytes exactly as given. Close() puts them on disk (file, then its
// folder) and reports whether every write and the close succeeded, so a
// caller can refuse to let a failed write replace a good file.
class TextOutputStream {
public:
    // Creates the file or empties an existing one; nil on failure (a folder,
    // a read-only place, a missing parent folder).
    static Ref<TextOutputStream> Create(const Ref<FolderItem>& file);
    // Makes a new file only: nil (errno EEXIST) when something already has
    // the name, so that two writers never share one file.
    static Ref<TextOutputStream> CreateNew(const Ref<FolderItem>& file);

    TextOutputStream(int fd, String path) : fd_(fd), path_(std::move(path)) {}
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    // False when the bytes could not all be written (or the stream is closed).
    bool Write(const String& bytes);
    // Syncs and closes. False when this or any earlier write failed.
    bool Close();
    bool Failed() const { return failed_; }

private:
    int fd_ = -1;
    String path_;
    bool failed_ = false;
};

}  // namespace fw
