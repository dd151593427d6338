// Kept apart from FolderItem.cpp so that programs which never open a picture
// do not pull in the picture code.
#include "FolderItem.h"
#include "Picture.h"

namespace fw {

Ref<Picture> FolderItem::OpenAsPicture() const {
    if (!Exists() || Directory()) return nullptr;
    return Picture::Load(path_);
}

}  // namespace fw
