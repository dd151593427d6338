#pragma once

#include <cstdint>
#include <optional>

#include "Ref.h"
#include "Types.h"

namespace fw {

class Picture;
class Sound;

// Which file an item is: its device and inode.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

// A file or folder named by its path, which need not exist. Paths and names
// are UTF-8 bytes, passed to the file system unchanged. No call throws:
// failures answer nil, False or an empty value.
class FolderItem {
public:
    // `path` is made absolute (against the working folder) and loses
    // trailing slashes; it is not resolved further.
    explicit FolderItem(const String& path);
    static Ref<FolderItem> FromPath(const String& path);

    // The item named `name` inside this folder; nil for a name that cannot
    // be one entry ("", ".", "..", or one holding '/' or NUL).
    Ref<FolderItem> Child(const String& name) const;
    // The folder that holds the item; nil for the root.
    Ref<FolderItem> Parent() const;

    bool Exists() const;     // something (a symbolic link too) has this name
    bool Directory() const;  // an existing folder (links followed)
    // Empty when the item, links followed, is a regular file; else why it is
    // none: "it is a folder", "... a FIFO", "... a socket", "... a device",
    // "it is a symbolic link to a missing file", or "it cannot be reached: "
    // and the system's reason (a link loop, a folder that may not be read).
    String WhyNotAFile() const;
    // Size in bytes, links followed; -1 when unknown.
    std::int64_t Length() const;
    // The item itself, or, when it is a symbolic link, the item it leads to
    // now, every link on the way followed; nil for a link that leads nowhere
    // (to a missing item, or in a loop), errno saying why.
    Ref<FolderItem> Resolved() const;
    // The file at this name itself (a link is not followed); none when the
    // name is free or cannot be reached.
    std::optional<FileId> Id() const;
    String Name() const;     // the last component
    const String& NativePath() const { return path_; }

    // Removes a file, or an empty folder. True on success.
    bool Delete() const;
    // Makes this folder (and missing parents). True when it is a folder afterwards.
    bool CreateFolder() const;
    // Moves this file to `destination`, which names the target folder and the
    // new name. Never replaces an existing item; one file system only.
    // The destination's folder is synced, so the move is durable.
    bool MoveFileTo(const Ref<FolderItem>& destination) const;

    // The four-character Mac type and creator codes: empty when none is set.
    // Kept in the extended attributes user.mac.type / user.mac.creator; where
    // the file system refuses them, in a hidden store in the item's folder,
    // so codes set on an item always read back as set. An empty code clears.
    String MacType() const;
    String MacCreator() const;
    bool SetMacType(const String& code) const;
    bool SetMacCreator(const String& code) const;
    // Explains a failure with errno `error` that came from the hidden code
    // store in the item's folder: something the game never writes through or
    // replaces stands at the store's name, named with what it is ("the
    // file-code store /path/.zorvelo-filecodes is a symbolic link", "... a
    // FIFO", "... a folder"). Empty when the store's name is free or holds a
    // file, or when such a store does not fail with `error`.
    String WhyNoCodeStore(int error) const;

    // A folder on the same mount as the item, so that files can be renamed
    // and exchanged between the two, made when missing; nil when none can be
    // had.
    Ref<FolderItem> TemporaryFolder() const;
    // Stand-ins for the volume and parent folder numbers: the device id of
    // the item's file system and the inode of its parent folder (0 when
    // unknown), cut to 32 bits.
    Int32 MacVRefNum() const;
    Int32 MacDirID() const;

    // nil when the item is missing or no PNG picture / WAV sound.
    Ref<Picture> OpenAsPicture() const;
    Ref<Sound> OpenAsSound() const;

    // Tests: keep the codes in the hidden store only, as on a file system
    // without extended attributes.
    static void SetForceCodeStore(bool force);

private:
    String path_;
};

}  // namespace fw
