/*
 * Runs child processes and waits on them with time limits. Each wait turns its millisecond timeout
 * into a steady-clock deadline and recomputes the time left through MsLeft on every retry, so a
 * call interrupted by a signal (EINTR) resumes without stretching the limit. RunChild forks the
 * child, which applies the environment changes, sends stdout to /dev/null and stderr into a pipe
 * before exec. The parent drains that pipe until end of file or the deadline, then waits for the
 * child with only the time that is left. A child that has not ended by then is killed with SIGKILL
 * and reaped, and the result keeps finished false.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The result is clamped at zero because a negative poll timeout would mean waiting without limit,
// while zero makes poll return at once.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool ReadByteWithin(int fd, char& byte, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // A ready count of zero means the deadline passed, and a negative count other than EINTR
        // is an error; both end in false.
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        // A read of zero bytes is end of file, so it also gives false.
        return n == 1;
    }
}

std::optional<int> WaitChildWithin(pid_t child, int timeoutMs, int options) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return at once, so the loop checks every 5 ms until the deadline
        // instead of blocking on a hung child.
        const pid_t done = ::waitpid(child, &status, WNOHANG | options);
        if (done == child) return status;
        // Any waitpid error other than EINTR, such as a pid that is not this process's child,
        // gives nullopt just as a timeout does.
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<EnvChange>& env, int timeoutMs) {
    ChildRun run;
    int errPipe[2];
    // O_CLOEXEC closes both original pipe ends at exec; only the copy that dup2 places on
    // descriptor 2 survives in the new program.
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return run;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return run;
    }
    if (child == 0) {
        // An entry with a value sets the variable, overwriting any old one; an entry of nullopt
        // removes it.
        for (const auto& [name, value] : env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null-terminated array and takes argv[0] as the program's path, with no
        // PATH search.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        pollfd p{errPipe[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // time is up
        const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes only once the child and any process it started have closed the pipe.
        if (n <= 0) break;  // every writer has closed stderr
        run.err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(errPipe[0]);
    // The drain loop and this wait share one deadline, so the whole call takes about timeoutMs at
    // most.
    std::optional<int> status = WaitChildWithin(child, MsLeft(deadline));
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return run;
    }
    run.finished = true;
    // A child can end by exit or by a signal, so only one of exitStatus and signal is filled.
    run.exited = WIFEXITED(*status);
    if (run.exited) run.exitStatus = WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) run.signal = WTERMSIG(*status);
    return run;
}
