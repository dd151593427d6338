// Measures a running X client from outside, without touching it:
//
//   xprobe watch WINDOW PID SECONDS
//     counts the updates of WINDOW through the X DAMAGE extension for
//     SECONDS and reads the CPU time and resident memory of PID from /proc.
//     One line: frames, frames/s, intervals (mean, median, min, max, count
//     above 1.5 x the median; n/a below two frames), CPU share of one core
//     and resident MB (n/a when PID is gone).
//
//   xprobe start HOLD_SECONDS -- COMMAND [ARGS...]
//     starts COMMAND and reports the time until its first top-level window
//     is mapped; HOLD_SECONDS later it reads the resident memory, then ends
//     the program with SIGTERM. What it could not measure is n/a.
//
// Updates closer than 3 ms together count as one frame: one present may
// reach the server as several requests.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// utime + stime of all threads of pid, in seconds; -1 when it is gone.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The command name may hold spaces; fields restart after its ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// VmRSS of pid in MB (10^6 bytes); -1 when it is gone.
double ResidentMB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) * 1024.0 / 1e6;
    return -1;
}

std::string Number(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

xcb_connection_t* Connect() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xprobe: cannot open the display\n");
        std::exit(2);
    }
    return c;
}

int Watch(xcb_window_t window, pid_t pid, double seconds) {
    xcb_connection_t* c = Connect();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        std::fprintf(stderr, "xprobe: the server has no DAMAGE extension\n");
        return 2;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_void_cookie_t made =
        xcb_damage_create_checked(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    if (xcb_generic_error_t* e = xcb_request_check(c, made)) {
        std::fprintf(stderr, "xprobe: cannot watch window 0x%x (error %d)\n", window, e->error_code);
        free(e);
        return 2;
    }
    // Anything already pending is not counted.
    xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
    xcb_flush(c);

    const Clock::time_point start = Clock::now();
    const double cpu0 = CpuSeconds(pid);
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<Clock::time_point> frames;
    Clock::time_point last{};
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        const int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
        poll(&pfd, 1, waitMs);
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            const Clock::time_point at = Clock::now();
            if ((ev->response_type & 0x7f) == ext->first_event + XCB_DAMAGE_NOTIFY && at < end) {
                if (frames.empty() || Seconds(last, at) > 0.003) frames.push_back(at);
                last = at;
                xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            }
            free(ev);
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c)) break;
    }
    const double cpu1 = CpuSeconds(pid);
    const double elapsed = Seconds(start, Clock::now());
    const double rss = ResidentMB(pid);

    std::vector<double> gaps;
    for (size_t i = 1; i < frames.size(); ++i) gaps.push_back(Seconds(frames[i - 1], frames[i]) * 1000.0);
    std::string intervals = "mean n/a median n/a min n/a max n/a late n/a";
    if (!gaps.empty()) {
        double mean = 0;
        for (double g : gaps) mean += g;
        mean /= double(gaps.size());
        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        int late = 0;
        for (double g : gaps) late += g > 1.5 * median;
        char text[160];
        std::snprintf(text, sizeof text, "mean %.2f median %.2f min %.2f max %.2f late %d", mean, median,
                      sorted.front(), sorted.back(), late);
        intervals = text;
    }
    std::printf("frames %zu fps %.2f interval_ms %s cpu_pct %s rss_mb %s\n", frames.size(),
                double(frames.size()) / elapsed, intervals.c_str(),
                cpu0 < 0 || cpu1 < 0 ? "n/a" : Number(100.0 * (cpu1 - cpu0) / elapsed, 2).c_str(),
                rss < 0 ? "n/a" : Number(rss, 1).c_str());
    xcb_disconnect(c);
    return 0;
}

int Start(double hold, char** command) {
    xcb_connection_t* c = Connect();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask));

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(command[0], command);
        std::perror("xprobe: exec");
        _exit(127);
    }
    double mapped = -1;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (mapped < 0 && Seconds(start, Clock::now()) < 30.0) {
        poll(&pfd, 1, 100);
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                if (!map->override_redirect) mapped = Seconds(start, Clock::now()) * 1000.0;
            }
            free(ev);
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "xprobe: the program ended before mapping a window\n");
            return 1;
        }
    }
    if (hold > 0) usleep(useconds_t(hold * 1e6));
    const double rss = ResidentMB(pid);
    int status = 0;
    const bool endedEarly = waitpid(pid, &status, WNOHANG) == pid;
    if (!endedEarly) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    std::printf("mapped_ms %s rss_mb %s\n", mapped < 0 ? "n/a" : Number(mapped, 1).c_str(),
                rss < 0 ? "n/a" : Number(rss, 1).c_str());
    xcb_disconnect(c);
    // Ended by our SIGTERM: by the signal, or by quitting on it.
    const bool clean = WIFSIGNALED(status) ? WTERMSIG(status) == SIGTERM : WEXITSTATUS(status) == 0;
    if (endedEarly || !clean) {
        if (WIFSIGNALED(status))
            std::fprintf(stderr, "xprobe: the program ended with signal %d (%s)\n", WTERMSIG(status),
                         strsignal(WTERMSIG(status)));
        else
            std::fprintf(stderr, "xprobe: the program ended with status %d\n", WEXITSTATUS(status));
        return 1;
    }
    return mapped < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "watch") == 0)
        return Watch(xcb_window_t(std::strtoul(argv[2], nullptr, 0)), pid_t(std::atoi(argv[3])), std::atof(argv[4]));
    if (argc >= 5 && std::strcmp(argv[1], "start") == 0 && std::strcmp(argv[3], "--") == 0)
        return Start(std::atof(argv[2]), argv + 4);
    std::fprintf(stderr,
                 "usage: xprobe watch WINDOW PID SECONDS\n"
                 "       xprobe start HOLD_SECONDS -- COMMAND [ARGS...]\n");
    return 2;
}
