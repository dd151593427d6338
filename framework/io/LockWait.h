#pragma once

#include "Types.h"

namespace fw {

// Tests: how long a lock that another program holds is waited for, in
// milliseconds (negative: the normal wait of a few seconds).
void SetLockWaitForTesting(int milliseconds);

namespace detail {

// flock(fd, how), waiting a bounded time for another program to let go: a
// program stopped while it holds the lock (Ctrl+Z, a debugger) must not
// stop ours. When the wait runs out, says once on stderr that `what` is
// passed by and answers False with errno EWOULDBLOCK; a lock on the same
// file that already made us give up is not waited for again.
bool LockWithin(int fd, int how, const String& what);

}  // namespace detail
}  // namespace fw
