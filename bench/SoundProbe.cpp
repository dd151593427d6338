// The sink's side of the sound-delay bench (scripts/bench-sound.sh), on SDL2
// alone:
//   sound_probe record FILE          records the default source (the null
//       sink's monitor) until SIGINT/SIGTERM, saying "recording" once the
//       first samples have come in: FILE holds the clock time of its first
//       sample, the number of deliveries and the clock time the recording
//       stopped, then for each delivery the count of samples so far and its
//       arrival time, then 16-bit mono samples at 44.1 kHz; a sample's time
//       is its delivery's arrival;
//   sound_probe play PLAYS OUT       the reference: one output opened at the
//       start and kept open, playing the marker tones of PLAYS (written by
//       sound_game) at the same moments from one second on; writes its own
//       plays to OUT;
//   sound_probe delays PLAYS FILE    each play's delay to its tone's first
//       samples in the recording: "plays N median MS worst MS over_100ms N
//       lost N behind_ms MS behind_at_s S valid yes|no", and one line per
//       play with SOUND_PROBE_VERBOSE set; a recording that fell behind the
//       clock while a play was on its way (BehindClock) is not valid, and
//       its delays mean nothing.
// Times are CLOCK_MONOTONIC seconds, as sound_game writes them.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "SoundMarks.h"

namespace {

using Clock = std::chrono::steady_clock;
double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct Play {
    double time;
    int code;
    long frames;
    int volume;  // 0..100
};

std::vector<Play> ReadPlays(const char* path) {
    std::vector<Play> plays;
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    Play p{};
    while (std::fscanf(f, "%lf %d %ld %d", &p.time, &p.code, &p.frames, &p.volume) == 4) plays.push_back(p);
    std::fclose(f);
    return plays;
}

// --- record

std::atomic<bool> stopRecording{false};
void OnSignal(int) { stopRecording = true; }

struct Recording {
    std::mutex lock;
    std::vector<std::int16_t> samples;
    double firstSample = 1e300;  // the earliest arrival, less the samples before it
    // (samples so far, arrival time) of each delivery: a sample's time is
    // taken from the delivery that brought it, so samples the monitor drops
    // under load do not shift the times of the later ones.
    std::vector<std::pair<long, double>> deliveries;
    double stopped = 0;
};

void Capture(void* user, Uint8* stream, int len) {
    const double t = Now();
    auto& r = *static_cast<Recording*>(user);
    const auto* s = reinterpret_cast<const std::int16_t*>(stream);
    std::lock_guard<std::mutex> guard(r.lock);
    r.samples.insert(r.samples.end(), s, s + len / 2);
    r.firstSample = std::min(r.firstSample, t - static_cast<double>(r.samples.size()) / soundmarks::Rate);
    r.deliveries.emplace_back(static_cast<long>(r.samples.size()), t);
}

int Record(const char* path) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Recording r;
    r.samples.reserve(static_cast<size_t>(soundmarks::Rate) * 600);
    SDL_AudioSpec want{}, have{};
    want.freq = soundmarks::Rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = Capture;
    want.userdata = &r;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (!dev) {
        std::fprintf(stderr, "sound_probe: no recording: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(dev, 0);
    // A server may take a second or two to send the first samples; what
    // is played before then would not be heard.
    for (int waited = 0;; waited += 5) {
        {
            std::lock_guard<std::mutex> guard(r.lock);
            if (!r.deliveries.empty()) break;
        }
        if (stopRecording || waited >= 20000) {
            std::fprintf(stderr, "sound_probe: no samples came from the monitor\n");
            return 1;
        }
        SDL_Delay(5);
    }
    std::printf("recording\n");
    std::fflush(stdout);
    while (!stopRecording) SDL_Delay(5);
    r.stopped = Now();
    SDL_CloseAudioDevice(dev);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    std::fprintf(f, "%.6f %zu %.6f\n", r.firstSample, r.deliveries.size(), r.stopped);
    for (const auto& [count, t] : r.deliveries) std::fprintf(f, "%ld %.6f\n", count, t);
    std::fwrite(r.samples.data(), 2, r.samples.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}

// --- play (the reference)

struct Voice {
    int code;
    long frames;
    long at = 0;
    int volume;
};

struct Mixer {
    std::vector<Voice> voices;
};

void MixOut(void* user, Uint8* stream, int len) {
    auto& m = *static_cast<Mixer*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const long frames = len / 4;
    for (long i = 0; i < frames; ++i) {
        double sum = 0;
        for (Voice& v : m.voices)
            if (v.at < v.frames) sum += soundmarks::Sample(v.code, v.at++) * v.volume / 100.0;
        const auto s = static_cast<std::int16_t>(std::clamp(sum, -32768.0, 32767.0));
        out[2 * i] = out[2 * i + 1] = s;
    }
    std::erase_if(m.voices, [](const Voice& v) { return v.at >= v.frames; });
}

int PlayReference(const char* playsPath, const char* outPath) {
    const std::vector<Play> plays = ReadPlays(playsPath);
    std::FILE* out = std::fopen(outPath, "w");
    if (!out) return 1;
    Mixer mixer;
    SDL_AudioSpec want{}, have{};
    want.freq = soundmarks::Rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // the game's buffer
    want.callback = MixOut;
    want.userdata = &mixer;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) {
        std::fprintf(stderr, "sound_probe: no output: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(dev, 0);
    const double start = Now() + 1.0;
    for (const Play& p : plays) {
        const double due = start + p.time - plays.front().time;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, due - Now())));
        const double t = Now();
        SDL_LockAudioDevice(dev);
        mixer.voices.push_back(Voice{p.code, p.frames, 0, p.volume});
        SDL_UnlockAudioDevice(dev);
        std::fprintf(out, "%.6f %d %ld %d\n", t, p.code, p.frames, p.volume);
    }
    SDL_Delay(1000);
    SDL_CloseAudioDevice(dev);
    return std::fclose(out) == 0 ? 0 : 1;
}

// --- delays

// Whether the recording kept up with the clock. Under load the sink can fall
// behind real time, or the recorder be held up: samples are then lost, or
// handed over late and timed by their late arrival; either way fewer samples
// have come in since some earlier delivery than the clock says went by.
// That shortfall, taken at each delivery against the best lead on the clock
// so far, is how late (or missing) its samples may be: it falls back after
// a hold-up that caught up, and stays after samples that never came. Counting
// against the clock catches a gap in the deliveries and a sink that runs
// slow without one alike. A play is measured truly only if the shortfall
// stayed within BehindLimit from the play to the delivery that brought its
// tone: a few deliveries' worth, the jitter of the server and the scheduler
// (quiet runs stay within 25 ms).
constexpr double BehindLimit = 0.05;

// The shortfall at each delivery, and last at the stop.
std::vector<double> BehindClock(const std::vector<std::pair<long, double>>& deliveries, double stopped) {
    std::vector<double> behind;
    double ahead = -1e300;  // the recording's lead on the clock at its best so far
    auto check = [&](long samples, double t) {
        const double lead = static_cast<double>(samples) / soundmarks::Rate - t;
        ahead = std::max(ahead, lead);
        behind.push_back(ahead - lead);
    };
    for (const auto& [samples, t] : deliveries) check(samples, t);
    check(deliveries.empty() ? 0 : deliveries.back().first, stopped);
    return behind;
}

constexpr int Window = 256;  // 5.8 ms: the eight pitches lie apart by five bins
constexpr int Step = 16;

// The amplitude of a marker pitch in samples [at, at + Window), Hann-windowed.
double Level(const std::vector<std::int16_t>& s, long at, int code) {
    struct Tables {
        double re[soundmarks::Codes][Window], im[soundmarks::Codes][Window], sum = 0;
        Tables() {
            for (int i = 0; i < Window; ++i) {
                const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (Window - 1));
                sum += hann;
                for (int c = 0; c < soundmarks::Codes; ++c) {
                    const double w = 2.0 * M_PI * soundmarks::Frequency(c) / soundmarks::Rate;
                    re[c][i] = hann * std::cos(w * i);
                    im[c][i] = hann * std::sin(w * i);
                }
            }
        }
    };
    static const Tables t;
    double re = 0, im = 0;
    for (int i = 0; i < Window; ++i) {
        const double x = s[static_cast<size_t>(at + i)];
        re += x * t.re[code][i];
        im += x * t.im[code][i];
    }
    return 2.0 * std::hypot(re, im) / t.sum;
}

// The first window from `from` on (before `until`) where the pitch rises to
// the threshold, or -1.
long Rise(const std::vector<std::int16_t>& s, long from, long until, int code, double threshold) {
    until = std::min(until, static_cast<long>(s.size()) - Window);
    bool below = false;
    for (long at = std::max(0L, from); at < until; at += Step) {
        const bool above = Level(s, at, code) >= threshold;
        if (above && below) return at;
        below = !above;
    }
    return -1;
}

int Delays(const char* playsPath, const char* recPath) {
    const std::vector<Play> plays = ReadPlays(playsPath);
    std::FILE* f = std::fopen(recPath, "rb");
    if (!f) {
        std::perror(recPath);
        return 1;
    }
    double firstSample = 0, stopped = 0;
    std::size_t count = 0;
    if (std::fscanf(f, "%lf %zu %lf", &firstSample, &count, &stopped) != 3) {
        std::fprintf(stderr, "sound_probe: %s is not a recording\n", recPath);
        return 1;
    }
    std::vector<std::pair<long, double>> deliveries(count);
    for (auto& [samples, t] : deliveries)
        if (std::fscanf(f, "%ld %lf", &samples, &t) != 2) return 1;
    if (std::fgetc(f) != '\n') return 1;
    // The clock time of a sample: the arrival of the delivery that brought
    // it. A server renders ahead of the clock and delivers in bursts, so
    // counting back by the rate would put samples before they were made;
    // this is late by at most the recorder's own delay.
    auto timeOf = [&](long at) {
        const auto d = std::upper_bound(deliveries.begin(), deliveries.end(), at,
                                        [](long i, const std::pair<long, double>& e) { return i < e.first; });
        if (d == deliveries.end()) return firstSample + static_cast<double>(at) / soundmarks::Rate;
        return d->second;
    };
    // Where the recording was at a clock time, by the delivery that came next.
    auto indexOf = [&](double time) {
        const auto d = std::lower_bound(deliveries.begin(), deliveries.end(), time,
                                        [](const std::pair<long, double>& e, double t) { return e.second < t; });
        if (d == deliveries.end()) return std::lround((time - firstSample) * soundmarks::Rate);
        return d->first - std::lround((d->second - time) * soundmarks::Rate);
    };
    std::vector<std::int16_t> s;
    std::int16_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 2, 4096, f)) > 0;) s.insert(s.end(), buffer, buffer + n);
    std::fclose(f);

    // Where a tone that starts at a known sample is found.
    long offset = 0;
    {
        std::vector<std::int16_t> synthetic(4000, 0);
        for (long i = 0; i < 2000; ++i) synthetic[static_cast<size_t>(2000 + i)] = soundmarks::Sample(0, i);
        offset = Rise(synthetic, 0, 4000, 0, soundmarks::Amplitude / 3) - 2000;
    }

    // The worst shortfall from the delivery after a clock time to the one
    // that brought a sample (the stop when none did).
    const std::vector<double> behind = BehindClock(deliveries, stopped);
    double worstBehind = 0, worstBehindAt = 0;
    auto checkClock = [&](double time, long sample) {
        const auto first = std::lower_bound(deliveries.begin(), deliveries.end(), time,
                                            [](const std::pair<long, double>& e, double t) { return e.second < t; });
        const auto last = std::upper_bound(deliveries.begin(), deliveries.end(), sample,
                                           [](long i, const std::pair<long, double>& e) { return i < e.first; });
        const auto a = first - deliveries.begin(), b = last - deliveries.begin();
        for (auto i = std::min(a, b); i <= std::max(a, b); ++i) {
            if (behind[static_cast<size_t>(i)] <= worstBehind) continue;
            worstBehind = behind[static_cast<size_t>(i)];
            worstBehindAt = (static_cast<size_t>(i) < deliveries.size() ? deliveries[static_cast<size_t>(i)].second
                                                                        : stopped) - deliveries.front().second;
        }
    };

    const bool verbose = std::getenv("SOUND_PROBE_VERBOSE") != nullptr;
    std::vector<double> delays;
    long lost = 0;
    std::vector<long> searchFrom(soundmarks::Codes, 0);
    for (const Play& p : plays) {
        const long played = indexOf(p.time);
        const long from = std::max(played - soundmarks::Rate / 20 - Window, searchFrom[static_cast<size_t>(p.code)]);
        const double threshold = soundmarks::Amplitude * p.volume / 100.0 / 3;
        const long until = played + 10L * soundmarks::Rate;
        const long at = Rise(s, from, until, p.code, threshold);
        if (!deliveries.empty()) checkClock(p.time, at < 0 ? until : at - offset);
        if (at < 0) {
            ++lost;
            if (verbose) std::printf("  %.3f code %d lost\n", p.time - plays.front().time, p.code);
            continue;
        }
        searchFrom[static_cast<size_t>(p.code)] = at + p.frames / 2;
        const double delay = timeOf(at - offset) - p.time;
        delays.push_back(delay);
        if (verbose) std::printf("  %.3f code %d delay %.1f ms\n", p.time - plays.front().time, p.code, 1000 * delay);
    }
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    const auto over = std::count_if(delays.begin(), delays.end(), [](double d) { return d > 0.1; });
    char median[32] = "n/a", worst[32] = "n/a";
    if (!sorted.empty()) {
        std::snprintf(median, sizeof median, "%.1f", 1000 * sorted[(sorted.size() - 1) / 2]);
        std::snprintf(worst, sizeof worst, "%.1f", 1000 * sorted.back());
    }
    std::printf("plays %zu median %s worst %s over_100ms %ld lost %ld behind_ms %.1f behind_at_s %.1f valid %s\n",
                plays.size(), median, worst, static_cast<long>(over), lost, 1000 * worstBehind, worstBehindAt,
                !deliveries.empty() && worstBehind <= BehindLimit ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (argc == 3 && !std::strcmp(argv[1], "record")) {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
        const int rc = Record(argv[2]);
        SDL_Quit();
        return rc;
    }
    if (argc == 4 && !std::strcmp(argv[1], "play")) {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
        const int rc = PlayReference(argv[2], argv[3]);
        SDL_Quit();
        return rc;
    }
    if (argc == 4 && !std::strcmp(argv[1], "delays")) return Delays(argv[2], argv[3]);
    std::fprintf(stderr, "usage: sound_probe record FILE | play PLAYS OUT | delays PLAYS FILE\n");
    return 2;
}
