#pragma once

#include <filesystem>
#include <string>

// A new, empty folder under the system's temporary folder, made for one test
// and removed with everything in it when the object goes. Tests that run at
// the same time, or one after another, never share it.
class TempFolder {
public:
    // The folder's name begins with prefix; throws when it cannot be made.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
