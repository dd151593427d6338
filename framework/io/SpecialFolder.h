#pragma once

#include "FolderItem.h"

namespace fw {

class SpecialFolder {
public:
    // $XDG_CONFIG_HOME when set and absolute, else ~/.config; made when
    // missing; nil when it cannot be had, and then `whyNot` (when given)
    // names the folder that could not be made or used and the reason.
    static Ref<FolderItem> Preferences(String* whyNot = nullptr);
    // $TMPDIR when set and absolute, else /tmp; nil when it is no folder.
    static Ref<FolderItem> Temporary();
};

}  // namespace fw
