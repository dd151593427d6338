#pragma once

#include <functional>

#include "FolderItem.h"

namespace fw {

// A shared hold on a folder of working files (shadows being written and
// put in place), kept from before the first file is made until the last is
// gone. Only a program that finds no one else holding the folder removes
// what earlier runs left behind there, or the folder itself when it is
// empty, so a file another program is still at work on is never touched.
class FolderHold {
public:
    // Holds `folder`. When no other program holds it, first removes the
    // files in it whose names `isLeftover` accepts (regular files of this
    // user only). Nil when the folder is not there (another program's
    // release may just have removed it: ask for the folder again). Where no
    // lock can be had, or another program keeps the folder to itself beyond
    // a few seconds (stopped while it clears it), the hold holds nothing and
    // nothing is removed.
    static Ref<FolderHold> Take(const Ref<FolderItem>& folder,
                                const std::function<bool(const String& name)>& isLeftover);

    FolderHold(int fd, String path);
    // Gives the hold back and removes the folder when it is empty and no one
    // else holds it.
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

private:
    int fd_ = -1;  // -1: no lock to hold
    String path_;
};

}  // namespace fw
