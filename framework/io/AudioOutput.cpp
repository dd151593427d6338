/*
 * Waits on the wake eventfd with poll until a deadline, then reads it so the next wait blocks
 * again.
 */
#include "AudioOutput.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fw {

void AudioOutput::WaitForWake(int wakeFd, Clock::time_point deadline) {
    int timeout = -1;
    if (deadline != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A deadline already passed gives 0, which polls without waiting; any wait is cut to 60
        // seconds.
        timeout = int(std::clamp<long long>(left, 0, 60000));
    }
    pollfd p{wakeFd, POLLIN, 0};
    if (::poll(&p, 1, timeout) > 0) DrainWake(wakeFd);
}

void AudioOutput::DrainWake(int wakeFd) {
    std::uint64_t count = 0;
    // One read empties the eventfd's counter, and only an interrupted read is retried.
    while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace fw
