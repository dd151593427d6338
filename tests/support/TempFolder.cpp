/*
 * Makes a uniquely named folder through mkdtemp and deletes it with its contents on destruction,
 * ignoring errors there.
 */
#include "TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the unique name in place over the six X's of pattern's buffer, so pattern
    // holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload of remove_all is used so the destructor never throws.
    std::filesystem::remove_all(path_, ec);
}
