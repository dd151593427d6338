#include "LockWait.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "FolderItem.h"

namespace fw {
namespace {

// Long enough for any save of another copy of the game to finish on a slow
// disk, short enough that a quit does not seem to hang.
constexpr int kLockWaitMs = 5000;

std::atomic<int> gLockWaitMs{-1};

// Files whose lock made us give up: the program holding them is stuck, so
// later saves of this run do not wait for it again.
std::mutex gGivenUpMutex;
std::set<FileId>& GivenUp() {
    static std::set<FileId> files;
    return files;
}

bool TryLock(int fd, int how) {
    int rc;
    while ((rc = ::flock(fd, how | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

}  // namespace

void SetLockWaitForTesting(int milliseconds) { gLockWaitMs = milliseconds; }

namespace detail {

bool LockWithin(int fd, int how, const String& what) {
    if (TryLock(fd, how)) return true;
    if (errno != EWOULDBLOCK) return false;
    struct stat st;
    FileId key;
    const bool known = ::fstat(fd, &st) == 0;
    if (known) key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    {
        std::lock_guard<std::mutex> guard(gGivenUpMutex);
        if (known && GivenUp().count(key)) {
            errno = EWOULDBLOCK;
            return false;
        }
    }
    // Polled: a blocking flock cannot be given a deadline.
    const int waitMs = gLockWaitMs >= 0 ? gLockWaitMs.load() : kLockWaitMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::chrono::milliseconds pause(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        if (TryLock(fd, how)) return true;
        if (errno != EWOULDBLOCK) return false;
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    {
        std::lock_guard<std::mutex> guard(gGivenUpMutex);
        if (known) GivenUp().insert(key);
    }
    std::fprintf(stderr, "zorvelo: another program holds %s and does not let go; going on without waiting for it\n",
                 what.c_str());
    errno = EWOULDBLOCK;
    return false;
}

}  // namespace detail
}  // namespace fw
