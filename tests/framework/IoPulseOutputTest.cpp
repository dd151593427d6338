// The sound output against a real PulseAudio server: each test starts one
// of its own with a null sink and listens to the sink's monitor, so what is
// checked is what a player would hear, sample for sample.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AudioSystem.h"
#include "PulseOutput.h"
#include "ScopedEnv.h"
#include "Sound.h"
#include "TempFolder.h"

extern char** environ;

using namespace fw;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for what happens on other threads and in the server; generous, as
// on a loaded machine the server may be slow to get its turn.
constexpr auto kEventually = std::chrono::seconds(20);

bool Eventually(const std::function<bool()>& done, Clock::duration limit = kEventually) {
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Connections the process makes to the server's socket, whoever makes them:
// the output, SDL's sound drivers and ALSA's plugins all come through here.
// The test's own listener does not count.
std::mutex watchedLock;
std::string watchedSocket;
std::atomic<int> watchedConnections{0};
thread_local bool uncounted = false;

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    if (!uncounted && address && address->sa_family == AF_UNIX && length > offsetof(sockaddr_un, sun_path)) {
        const auto* local = reinterpret_cast<const sockaddr_un*>(address);
        const std::string path(local->sun_path,
                               strnlen(local->sun_path, std::size_t(length) - offsetof(sockaddr_un, sun_path)));
        std::lock_guard<std::mutex> guard(watchedLock);
        if (!watchedSocket.empty() && path == watchedSocket) ++watchedConnections;
    }
    return real(fd, address, length);
}

namespace {

constexpr const char* kSink = "zorvelo_test";

std::string ReadFile(const std::filesystem::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

// A PulseAudio server of the test's own: a null sink in the output's format,
// its own runtime folder and socket (tests run side by side), clients let
// in without a cookie. It runs in the foreground, so that it can be
// stopped, killed and started again on the same socket; it logs at debug
// level, which tells when a stream underran.
class PulseServer {
public:
    explicit PulseServer(const std::filesystem::path& folder)
        : run_(folder / "run"), home_(folder / "home"), log_(folder / "pulse.log") {
        std::filesystem::create_directories(run_);
        std::filesystem::create_directories(home_);
    }
    ~PulseServer() { Kill(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    std::string Socket() const { return (run_ / "native").string(); }

    // Starts it and waits until its socket is there; false with the reason
    // when it does not come up.
    bool Start(std::string& why) {
        const std::vector<std::string> args = {
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n", "--use-pid-file=false",
            "--realtime=false", "--high-priority=false", "--log-target=stderr", "--log-level=debug",
            std::string("--load=module-null-sink sink_name=") + kSink + " format=s16le rate=44100 channels=2",
            "--load=module-native-protocol-unix socket=" + Socket() + " auth-anonymous=1"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("PULSE_RUNTIME_PATH=", 0) != 0 &&
                entry.rfind("HOME=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("XDG_RUNTIME_DIR=" + run_.string());
        env.push_back("PULSE_RUNTIME_PATH=" + run_.string());
        env.push_back("HOME=" + home_.string());
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::error_code ignored;
        std::filesystem::remove(Socket(), ignored);  // a killed server's would pass for the new one's
        const int failed = posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            pid_ = -1;
            why = "cannot run pulseaudio (" + std::string(std::strerror(failed)) +
                  "); scripts/install-deps.sh installs it";
            return false;
        }
        const bool up = Eventually([this] {
            struct stat st{};
            return Exited() || ::stat(Socket().c_str(), &st) == 0;
        });
        if (!up || Exited()) {
            why = "the sound server did not start:\n" + Log();
            return false;
        }
        return true;
    }

    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void Stop() {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    void Continue() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

    std::string Log() const { return ReadFile(log_); }
    // Times a playback stream ran dry (the game was late with its samples),
    // as the server logs them.
    int Underruns() const {
        const std::string log = Log();
        int count = 0;
        for (std::size_t at = 0; (at = log.find(" underrun of '", at)) != std::string::npos; ++at) ++count;
        return count;
    }

private:
    bool Exited() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }

    std::filesystem::path run_, home_, log_;
    pid_t pid_ = -1;
};

// A client of the server, apart from the game: it records the sink's
// monitor, everything the sink plays, from the moment it connects, and asks
// the server about the playback streams.
class Listener {
public:
    struct Input {
        bool corked = false;
        pa_usec_t bufferUsec = 0;
    };

    ~Listener() { Disconnect(); }
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    template <typename F>
    auto Locked(F f) {
        pa_threaded_mainloop_lock(loop_);
        auto result = f();
        pa_threaded_mainloop_unlock(loop_);
        return result;
    }
    template <typename F>
    bool WaitLocked(F ready) {
        return Eventually([&] { return Locked(ready); });
    }

public:

    bool Connect(const std::string& server, std::string& why) {
        Disconnect();
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            why = "cannot start the listener's loop";
            return false;
        }
        // A server just started may not listen yet.
        const bool connected = Eventually([&] {
            return Locked([&] {
                if (context_) {
                    const pa_context_state_t s = pa_context_get_state(context_);
                    if (s == PA_CONTEXT_READY) return true;
                    if (PA_CONTEXT_IS_GOOD(s)) return false;
                    pa_context_unref(context_);
                }
                context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "listener");
                uncounted = true;
                pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
                uncounted = false;
                return false;
            });
        });
        if (!connected) {
            why = "the listener cannot connect to the sound server";
            return false;
        }

        const pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(AudioSystem::SampleRate), 2};
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        attr.fragsize = 1024;
        bool made = Locked([&] {
            stream_ = pa_stream_new(context_, "monitor", &spec, nullptr);
            if (!stream_) return false;
            pa_stream_set_read_callback(stream_, OnRead, this);
            pa_stream_set_overflow_callback(stream_, OnOverflow, this);
            const std::string source = std::string(kSink) + ".monitor";
            return pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) == 0;
        });
        made = made && WaitLocked([this] {
                   const pa_stream_state_t s = pa_stream_get_state(stream_);
                   return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
               });
        if (!made || !Locked([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; })) {
            why = "the listener cannot record the sink's monitor";
            return false;
        }
        // Listening has begun once samples come.
        if (!Eventually([this] { return Size() > 0; })) {
            why = "nothing comes from the sink's monitor";
            return false;
        }
        return true;
    }

    void Disconnect() {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    // Samples recorded so far (interleaved stereo).
    std::size_t Size() {
        std::lock_guard<std::mutex> guard(lock_);
        return samples_.size();
    }
    std::vector<std::int16_t> Since(std::size_t from) {
        std::lock_guard<std::mutex> guard(lock_);
        if (from >= samples_.size()) return {};
        return {samples_.begin() + std::ptrdiff_t(from), samples_.end()};
    }
    // Whether the last `samples` recorded are silence.
    bool SilentFor(std::size_t samples) {
        std::lock_guard<std::mutex> guard(lock_);
        if (samples_.size() < samples) return false;
        return std::all_of(samples_.end() - std::ptrdiff_t(samples), samples_.end(),
                           [](std::int16_t v) { return v == 0; });
    }
    bool Overflowed() const { return overflowed_; }

    // The sink's playback streams as the server sees them; nullopt when it
    // does not answer.
    std::optional<std::vector<Input>> Inputs() {
        struct Query {
            std::vector<Input> inputs;
            bool done = false;
        };
        auto query = std::make_shared<Query>();
        auto* held = new std::shared_ptr<Query>(query);  // the callback's, freed by it
        const bool sent = Locked([&] {
            pa_operation* op = pa_context_get_sink_input_info_list(
                context_,
                [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                    auto* q = static_cast<std::shared_ptr<Query>*>(data);
                    if (info) (*q)->inputs.push_back({info->corked != 0, info->buffer_usec});
                    if (eol) {
                        (*q)->done = true;
                        delete q;
                    }
                },
                held);
            if (!op) return false;
            pa_operation_unref(op);
            return true;
        });
        if (!sent) {
            delete held;
            return std::nullopt;
        }
        if (!WaitLocked([&] { return query->done; })) return std::nullopt;
        return Locked([&] { return query->inputs; });
    }

private:
    static void OnRead(pa_stream* stream, std::size_t, void* self) {
        auto* listener = static_cast<Listener*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            {
                std::lock_guard<std::mutex> guard(listener->lock_);
                std::vector<std::int16_t>& out = listener->samples_;
                const std::size_t at = out.size();
                out.resize(at + bytes / sizeof(std::int16_t), 0);  // a hole is silence
                if (data) std::memcpy(out.data() + at, data, bytes - bytes % sizeof(std::int16_t));
            }
            pa_stream_drop(stream);
        }
    }
    static void OnOverflow(pa_stream*, void* self) { static_cast<Listener*>(self)->overflowed_ = true; }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::mutex lock_;
    std::vector<std::int16_t> samples_;
    std::atomic<bool> overflowed_{false};
};

// A sound no other resembles and in which no sample is zero, so that the
// first sample the sink plays of it is known for its first: 50 ms of
// different waves on the two channels.
std::vector<std::int16_t> Waveform(int id) {
    constexpr std::size_t kFrames = 2205;
    std::vector<std::int16_t> samples(2 * kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const int left = 1 + int((i * 37 + std::size_t(id) * 1009) % 12000);
        const int right = 1 + int((i * 53 + std::size_t(id) * 733) % 9000);
        samples[2 * i] = std::int16_t(left);
        samples[2 * i + 1] = std::int16_t(-right);
    }
    return samples;
}

// The process's stderr, sent to a file while capturing, so that it can be
// read while the audio thread may still write to it.
class StderrCapture {
public:
    explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {}
    ~StderrCapture() { End(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    void Begin() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    std::string Text() const { return ReadFile(file_); }
    // Puts stderr back; what was written meanwhile.
    std::string End() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        return Text();
    }

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

// What the sink played from a sound's first audible sample, in samples of
// the sound: "wave[80..4410) zeros(254)" is the sound less its first 40
// frames, then silence.
std::string Describe(const std::int16_t* heard, std::size_t size, const std::vector<std::int16_t>& wave) {
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < 300;) {
        const std::int16_t* h = heard + i;
        std::size_t n = 0;
        if (*h == 0) {
            while (i + n < size && h[n] == 0) ++n;
            text += " zeros(" + std::to_string(n) + ")";
        } else {
            const auto at = std::search(wave.begin(), wave.end(), h, h + std::min<std::size_t>(8, size - i));
            if (at == wave.end()) {
                while (i + n < size && h[n] != 0) ++n;
                text += " other(" + std::to_string(n) + ")";
            } else {
                const std::size_t k = std::size_t(at - wave.begin());
                while (i + n < size && k + n < wave.size() && h[n] == wave[k + n]) ++n;
                text += " wave[" + std::to_string(k) + ".." + std::to_string(k + n) + ")";
            }
        }
        i += n;
    }
    return text;
}

// Silence the recording must hold after a sound, in samples (23 ms).
constexpr std::size_t kSilenceAfter = 2048;
// A rest that never comes while a test plays its sounds.
constexpr double kNoRest = 3600;
// Silence the sink plays before a sound is played, in samples (93 ms): a
// sound cut by an underrun may end later than it would have.
constexpr std::size_t kQuietBefore = 8192;
// Tries of a sound spoilt by an underrun before the test gives up.
constexpr int kTries = 5;

class IoPulseOutputTest : public testing::Test {
protected:
    void SetUp() override {
        AudioSystem::Shutdown();
        AudioSystem::SetOutputMaker(nullptr);
        std::string why;
        ASSERT_TRUE(server_.Start(why)) << why;
        ASSERT_TRUE(listener_.Connect(serverName_, why)) << why << "\n" << server_.Log();
        std::lock_guard<std::mutex> guard(watchedLock);
        watchedSocket = server_.Socket();
        watchedConnections = 0;
    }
    void TearDown() override {
        server_.Continue();
        AudioSystem::Shutdown();
        stderr_.End();
        EXPECT_FALSE(listener_.Overflowed()) << "the listener lost samples";
        listener_.Disconnect();
        std::lock_guard<std::mutex> guard(watchedLock);
        watchedSocket.clear();
    }

    // Opens the game's output and keeps it running until RestNow.
    void OpenOutput() {
        AudioSystem::Open();
        AudioSystem::SetRestAfter(kNoRest);
    }

    // Plays a sound and listens until it is over: the recording, from the
    // first sample that is not silence, must be the sound, whole and exact,
    // then silence. Spoilt, and no failure, when the sound was cut while
    // the server saw the output underrun: on a loaded machine any sound
    // may be, and the caller tries again.
    enum class Heard { Judged, Spoilt, Not };
    Heard Hear(int id, const std::string& when) {
        const std::vector<std::int16_t> wave = Waveform(id);
        Sound sound(wave);
        if (!Eventually([this] { return AudioSystem::PlayingCount() == 0 && listener_.SilentFor(kQuietBefore); })) {
            ADD_FAILURE() << when << ": the sink does not fall silent before the sound";
            return Heard::Not;
        }
        const int underruns = server_.Underruns();
        const std::size_t mark = listener_.Size();
        if (sound.Play() < 0) {
            ADD_FAILURE() << when << ": the sound is dropped";
            return Heard::Not;
        }
        std::vector<std::int16_t> heard;
        std::size_t at = 0;
        const bool over = Eventually([&] {
            heard = listener_.Since(mark);
            at = std::size_t(std::find_if(heard.begin(), heard.end(), [](std::int16_t v) { return v != 0; }) -
                             heard.begin());
            return at < heard.size() && heard.size() - at >= wave.size() + kSilenceAfter;
        });
        if (!over) {
            ADD_FAILURE() << when << ": the sound is not heard (" << heard.size() << " samples recorded, "
                          << (at < heard.size() ? "it does not end" : "all silent") << ")";
            return Heard::Not;
        }
        const std::size_t length = wave.size() + kSilenceAfter;
        const bool whole = std::equal(wave.begin(), wave.end(), heard.begin() + std::ptrdiff_t(at)) &&
                           std::all_of(heard.begin() + std::ptrdiff_t(at + wave.size()),
                                       heard.begin() + std::ptrdiff_t(at + length),
                                       [](std::int16_t v) { return v == 0; });
        if (whole) {
            EXPECT_EQ(at % 2, 0u) << when << ": the sound begins on the right channel";
            return Heard::Judged;
        }
        if (server_.Underruns() > underruns) return Heard::Spoilt;
        ADD_FAILURE() << when << ": the sink played" << Describe(heard.data() + at, length, wave)
                      << " of the sound wave[0.." << wave.size() << ")";
        return Heard::Judged;
    }

    // Sets up a phase (redone for each try) and expects its sound heard
    // whole; a fatal failure when it is not heard at all, as nothing after
    // it can be.
    void ExpectHeard(const std::function<void()>& phase, int id, const std::string& when) {
        for (int i = 0; i < kTries; ++i) {
            if (phase) phase();
            if (HasFatalFailure()) return;
            switch (Hear(id + 100 * i, when)) {  // a sound of its own for each try
            case Heard::Judged:
                return;
            case Heard::Not:
                FAIL();
            case Heard::Spoilt:
                break;
            }
        }
        ADD_FAILURE() << when << ": the server saw the output underrun (run dry) in each of " << kTries << " tries";
    }

    // Lets the output rest now, and waits until the server sees its stream
    // at rest; then it runs without resting again.
    void RestNow() {
        AudioSystem::SetRestAfter(0.01);
        ASSERT_TRUE(Eventually([] { return !AudioSystem::IsOutputRunning(); })) << "the output does not rest";
        ASSERT_TRUE(Eventually([this] {
            const auto inputs = listener_.Inputs();
            return inputs && inputs->size() == 1 && (*inputs)[0].corked;
        })) << "the server does not see the stream rest";
        AudioSystem::SetRestAfter(kNoRest);
    }

    ScopedEnv anyDriver_{"SDL_AUDIODRIVER", nullptr};
    TempFolder folder_{"zorvelo-pulse"};
    PulseServer server_{folder_.Path()};
    std::string serverName_ = "unix:" + server_.Socket();
    ScopedEnv serverEnv_{"PULSE_SERVER", serverName_.c_str()};
    Listener listener_;
    StderrCapture stderr_{folder_.Path() / "stderr"};
};

}  // namespace

// The first sound of the run, the sound that wakes the output after a rest,
// and the sounds that follow each of them while it runs: each is heard from
// its first sample to its last.
TEST_F(IoPulseOutputTest, EverySoundIsHeardFromItsFirstSample) {
    auto newRun = [this, first = true]() mutable {
        if (!first) AudioSystem::Shutdown();
        first = false;
        OpenOutput();
        ASSERT_FALSE(AudioSystem::IsSilent());
    };
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(newRun, 1, "the first sound of the run"));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 2, "the sound after the first"));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 3, "the third sound"));
    for (int rest = 1; rest <= 2; ++rest) {
        const std::string after = " after rest " + std::to_string(rest);
        ASSERT_NO_FATAL_FAILURE(
            ExpectHeard([this] { RestNow(); }, 10 * rest, "the sound that wakes the output" + after));
        ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 10 * rest + 1, "the sound after the waking one" + after));
        ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 10 * rest + 2, "the next sound" + after));
    }
}

// At rest the server asks the game for nothing: the stream is corked and
// holds no samples (what it held would delay the next sound).
TEST_F(IoPulseOutputTest, ARestCorksTheStreamWithNothingBuffered) {
    OpenOutput();
    Sound sound(Waveform(1));
    ASSERT_GE(sound.Play(), 0);
    ASSERT_TRUE(Eventually([this] {
        const auto inputs = listener_.Inputs();
        return AudioSystem::IsOutputRunning() && inputs && inputs->size() == 1 && !(*inputs)[0].corked;
    })) << "the output does not run";

    AudioSystem::SetRestAfter(0.01);
    ASSERT_TRUE(Eventually([] { return !AudioSystem::IsOutputRunning(); })) << "the output does not rest";
    std::optional<std::vector<Listener::Input>> inputs;
    const bool rests = Eventually([&] {
        inputs = listener_.Inputs();
        return inputs && inputs->size() == 1 && (*inputs)[0].corked && (*inputs)[0].bufferUsec == 0;
    });
    ASSERT_TRUE(inputs) << "the server does not answer";
    ASSERT_EQ(inputs->size(), 1u) << "the game's playback streams";
    EXPECT_TRUE(rests) << "at rest the server sees the stream " << ((*inputs)[0].corked ? "corked" : "running")
                       << " with " << (*inputs)[0].bufferUsec << " µs of samples buffered";
}

// After a long rest the stream goes, so that a server that does not
// suspend idle sinks is not woken for a corked stream; the next sound makes
// a new one and is heard whole, as are the sounds after it.
TEST_F(IoPulseOutputTest, AfterALongRestTheStreamGoesAndTheNextSoundIsHeardWhole) {
    const double closeAfter = PulseOutput::CloseAfter();
    PulseOutput::CloseAfter() = 0.2;
    OpenOutput();
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 1, "the first sound"));
    auto restLong = [this] {
        AudioSystem::SetRestAfter(0.01);
        ASSERT_TRUE(Eventually([this] {
            const auto inputs = listener_.Inputs();
            return !AudioSystem::IsOutputRunning() && inputs && inputs->empty();
        })) << "the stream does not go after a long rest";
        AudioSystem::SetRestAfter(kNoRest);
    };
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(restLong, 2, "the sound after a long rest"));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 3, "the sound after it"));
    PulseOutput::CloseAfter() = closeAfter;
}

// The server goes away: one line on stderr, the game runs silent, each
// sound dropped; it comes back on the same socket and the next sound is
// heard whole.
TEST_F(IoPulseOutputTest, AServerThatGoesAndComesBack) {
    OpenOutput();
    Sound before(Waveform(1));
    ASSERT_GE(before.Play(), 0);
    ASSERT_TRUE(Eventually([] { return AudioSystem::IsOutputRunning() && AudioSystem::PlayingCount() == 0; }))
        << "the output does not run";
    auto goAndComeBack = [this] {
        stderr_.Begin();
        listener_.Disconnect();
        server_.Kill();
        ASSERT_TRUE(Eventually([] { return !AudioSystem::IsOutputRunning(); })) << "the output does not see it go";
        Sound away(Waveform(2));
        for (int i = 0; i < 3; ++i) {
            away.Play();
            ASSERT_TRUE(Eventually([] { return AudioSystem::PlayingCount() == 0; })) << "a sound is not dropped";
        }
        const std::string err = stderr_.End();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("running without sound"), std::string::npos) << err;
        std::string why;
        ASSERT_TRUE(server_.Start(why)) << why;
        ASSERT_TRUE(listener_.Connect(serverName_, why)) << why;
    };
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(goAndComeBack, 3, "the first sound after the server is back"));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(nullptr, 4, "the next sound"));
}

namespace {

struct Unanswering {
    const char* name;
    bool whileRunning;  // stopped while the output runs; else before it opens
};

void PrintTo(const Unanswering& param, std::ostream* out) { *out << param.name; }

class IoPulseOutputUnansweringTest : public IoPulseOutputTest, public testing::WithParamInterface<Unanswering> {};

}  // namespace

// A server that takes connections but never answers (stopped, or hung):
// the output gives up on it with one line on stderr and tries nothing else
// against it (SDL's PulseAudio driver and ALSA's plugin would hang on it),
// a later sound tries no more than the output's one connection again, and
// the game can still end while the server stays stopped.
TEST_P(IoPulseOutputUnansweringTest, TheOutputGivesUpOnIt) {
    const bool whileRunning = GetParam().whileRunning;
    if (whileRunning) {
        OpenOutput();
        Sound before(Waveform(1));
        ASSERT_GE(before.Play(), 0);
        ASSERT_TRUE(Eventually([] { return AudioSystem::IsOutputRunning() && AudioSystem::PlayingCount() == 0; }))
            << "the output does not run";
    }
    const int connected = watchedConnections;
    stderr_.Begin();
    server_.Stop();
    Sound sound(Waveform(2));
    if (whileRunning) ASSERT_GE(sound.Play(), 0);
    else OpenOutput();
    ASSERT_TRUE(Eventually([this] { return stderr_.Text().find("running without sound") != std::string::npos; }))
        << "the output does not give up on the server (" << watchedConnections - connected
        << " connections to it since it stopped); stderr: " << stderr_.Text();
    EXPECT_LE(watchedConnections - connected, 1) << "connections to the server since it stopped";

    const int tried = watchedConnections;
    ASSERT_GE(sound.Play(), 0);
    ASSERT_TRUE(Eventually([] { return AudioSystem::PlayingCount() == 0; })) << "a later sound is not dropped";
    EXPECT_LE(watchedConnections - tried, 1) << "connections to the server for a later sound";

    std::promise<void> ended;
    std::future<void> shutdown = ended.get_future();
    std::thread ending([&ended] {
        AudioSystem::Shutdown();
        ended.set_value();
    });
    // Only whether it returns at all: the limit is far beyond any wait.
    const bool returned = shutdown.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) server_.Continue();  // so that it can end, and the test too
    ending.join();
    EXPECT_TRUE(returned) << "the game cannot end while the server does not answer";
    const std::string err = stderr_.End();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(, IoPulseOutputUnansweringTest,
                         testing::Values(Unanswering{"StoppedBeforeTheOutputOpens", false},
                                         Unanswering{"StoppedWhileTheOutputRuns", true}),
                         [](const testing::TestParamInfo<Unanswering>& param) { return param.param.name; });
