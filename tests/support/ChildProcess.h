#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Child processes with bounded waits: a child that hangs fails its test
// instead of stopping the whole run.

// Reads one byte from fd, waiting at most timeoutMs. False on timeout, end
// of file or error.
bool ReadByteWithin(int fd, char& byte, int timeoutMs);

// Waits at most timeoutMs for the child to end (with WUNTRACED in
// `options`: or to stop); its wait status on success.
std::optional<int> WaitChildWithin(pid_t child, int timeoutMs, int options = 0);

struct ChildRun {
    bool finished = false;  // false: killed after the time limit
    bool exited = false;    // ended by exit (not by a signal)
    int exitStatus = -1;    // when exited
    int signal = 0;         // when ended by a signal
    std::string err;        // everything written on stderr
};

// Runs the program with the given arguments (argv[0] included) and
// environment changes (a value of nullopt removes the variable), stdout
// discarded, stderr collected. A child still running after timeoutMs is
// killed.
using EnvChange = std::pair<std::string, std::optional<std::string>>;
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<EnvChange>& env, int timeoutMs);
