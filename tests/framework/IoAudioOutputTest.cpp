#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "AudioOutput.h"
#include "AudioSystem.h"
#include "Sound.h"

using namespace fw;

namespace {

bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// What the tests make the next output do, and what it was asked to do.
struct Server {
    std::mutex lock;
    bool up = true;       // an output opens
    bool resting = true;  // of the output made last
    int opens = 0;
    int rests = 0;
    int wakeFd = -1;
    std::function<void()> onRest;  // runs inside the output's Rest
    std::shared_ptr<std::atomic<bool>> gone;
};

// A stand-in for the sound server: takes samples only when the test pulls
// them, the way a server's requests do.
class FakeOutput final : public AudioOutput {
public:
    explicit FakeOutput(Server& server) : server_(server), gone_(std::make_shared<std::atomic<bool>>(false)) {}
    bool Open(int wakeFd, String& why) override {
        std::lock_guard<std::mutex> guard(server_.lock);
        ++server_.opens;
        if (!server_.up) {
            why = "Connection refused";
            return false;
        }
        server_.wakeFd = wakeFd;
        server_.resting = true;
        server_.gone = gone_;
        return true;
    }
    bool Resume(String& why) override {
        if (*gone_) why = "Connection refused";
        if (*gone_) return false;
        std::lock_guard<std::mutex> guard(server_.lock);
        server_.resting = false;
        return true;
    }
    void Rest() override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> guard(server_.lock);
            server_.resting = true;
            ++server_.rests;
            hook = std::exchange(server_.onRest, nullptr);
        }
        if (hook) hook();
    }
    bool Alive() override { return !*gone_; }
    void WaitUntil(Clock::time_point deadline) override { WaitForWake(server_.wakeFd, deadline); }

private:
    Server& server_;
    std::shared_ptr<std::atomic<bool>> gone_;
};

// Stereo samples at the output's rate, every one `value`.
std::vector<std::int16_t> Flat(std::int16_t value, std::size_t frames) {
    return std::vector<std::int16_t>(2 * frames, value);
}

class IoAudioOutputTest : public testing::Test {
protected:
    void SetUp() override {
        AudioSystem::Shutdown();
        AudioSystem::SetOutputMaker([this] { return std::make_unique<FakeOutput>(server_); });
        blip_ = std::make_unique<Sound>(Flat(1000, 300));
        AudioSystem::Open();
        ASSERT_FALSE(AudioSystem::IsSilent());
        AudioSystem::SetRestAfter(0.01);
    }
    void TearDown() override {
        AudioSystem::Shutdown();
        AudioSystem::SetOutputMaker(nullptr);
    }
    bool Resting() {
        std::lock_guard<std::mutex> guard(server_.lock);
        return server_.resting;
    }
    int Opens() {
        std::lock_guard<std::mutex> guard(server_.lock);
        return server_.opens;
    }
    // One buffer the server asks of a running output (512 frames).
    std::vector<std::int16_t> Pull() {
        std::vector<std::int16_t> out(1024, -1);
        if (!Resting()) AudioSystem::Fill(out.data(), out.size());
        return out;
    }
    // Plays the blip into a resting output: it must wake, and the first
    // buffer it is asked for must begin with the blip's first sample.
    void ExpectHeardAtOnce() {
        ASSERT_GE(blip_->Play(), 0);
        ASSERT_TRUE(Eventually([this] { return !Resting() && AudioSystem::IsOutputRunning(); }));
        const std::vector<std::int16_t> first = Pull();
        EXPECT_EQ(first[0], 1000);
        EXPECT_EQ(first[599], 1000);
        EXPECT_EQ(first[600], 0);  // 300 frames, then silence
    }
    void ExpectToRest() {
        Pull();  // the rest of the blip goes
        ASSERT_TRUE(Eventually([this] { return Resting() && !AudioSystem::IsOutputRunning(); }));
    }

    Server server_;
    std::unique_ptr<Sound> blip_;
};

}  // namespace

// After the first sound of the run, after a quiet time and after a sound
// that came while the output was going to rest, the sound is the first
// thing the server gets; the output is opened once for all of them.
TEST_F(IoAudioOutputTest, ASoundIsHeardAtOnceInEveryPhase) {
    ExpectHeardAtOnce();  // the first sound of the run
    ExpectToRest();
    ExpectHeardAtOnce();  // after a quiet time
    ExpectToRest();

    {
        std::lock_guard<std::mutex> guard(server_.lock);
        server_.onRest = [this] { blip_->Play(); };  // a play while it goes to rest
    }
    ExpectHeardAtOnce();
    Pull();
    ASSERT_TRUE(Eventually([this] {
        std::lock_guard<std::mutex> guard(server_.lock);
        return server_.rests == 3 && !server_.resting;
    }));
    EXPECT_EQ(Pull()[0], 1000);
    EXPECT_EQ(Opens(), 1);
}

// The server goes away: one line, sounds dropped while it is away (each
// tries it again, without a line of its own), and the first sound after it
// is back is heard.
TEST_F(IoAudioOutputTest, AServerThatGoesAndComesBack) {
    ExpectHeardAtOnce();
    testing::internal::CaptureStderr();
    {
        std::lock_guard<std::mutex> guard(server_.lock);
        server_.up = false;
        *server_.gone = true;
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(server_.wakeFd, &one, sizeof one), ssize_t(sizeof one));
    }
    ASSERT_TRUE(Eventually([] { return !AudioSystem::IsOutputRunning() && AudioSystem::PlayingCount() == 0; }));
    for (int i = 0; i < 3; ++i) {
        const int opens = Opens();
        blip_->Play();
        ASSERT_TRUE(Eventually([&] { return Opens() == opens + 1 && AudioSystem::PlayingCount() == 0; }));
    }
    const String err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err, "zorvelo: the sound output went away; running without sound\n");

    {
        std::lock_guard<std::mutex> guard(server_.lock);
        server_.up = true;
    }
    ExpectHeardAtOnce();
}

namespace {

// An output whose Open never comes back until let go: a sound server that
// took the connection and stopped answering, inside a library without a
// time limit.
struct Latch {
    std::mutex lock;
    std::condition_variable wake;
    bool entered = false;
    bool released = false;
};

class StuckOutput final : public AudioOutput {
public:
    explicit StuckOutput(std::shared_ptr<Latch> latch) : latch_(std::move(latch)) {}
    bool Open(int, String& why) override {
        std::unique_lock<std::mutex> lock(latch_->lock);
        latch_->entered = true;
        latch_->wake.notify_all();
        latch_->wake.wait(lock, [this] { return latch_->released; });
        why = "Timeout";
        return false;
    }
    bool Resume(String&) override { return false; }
    void Rest() override {}
    bool Alive() override { return false; }
    void WaitUntil(Clock::time_point) override {}

private:
    std::shared_ptr<Latch> latch_;
};

}  // namespace

// The end of the program does not wait on an audio thread held in the
// sound library; once let go, that thread ends on its own and a new start
// works.
TEST(IoAudioShutdownTest, AThreadHeldInTheLibraryDoesNotHoldTheEnd) {
    auto latch = std::make_shared<Latch>();
    AudioSystem::Shutdown();
    AudioSystem::SetOutputMaker([latch] { return std::make_unique<StuckOutput>(latch); });
    testing::internal::CaptureStderr();
    AudioSystem::Open();
    {
        std::unique_lock<std::mutex> lock(latch->lock);
        latch->wake.wait(lock, [&] { return latch->entered; });
    }
    // Shutdown runs on a thread of its own, so that a hang fails the test
    // instead of stopping it.
    std::promise<void> ended;
    std::future<void> shutdown = ended.get_future();
    std::thread([&ended] {
        AudioSystem::Shutdown();
        ended.set_value();
    }).detach();
    const bool returned = shutdown.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> guard(latch->lock);
        latch->released = true;
        latch->wake.notify_all();
    }
    ASSERT_TRUE(returned) << "Shutdown waited for a thread held in the library";
    shutdown.get();
    EXPECT_FALSE(AudioSystem::IsOpen());

    Server server;
    AudioSystem::SetOutputMaker([&server] { return std::make_unique<FakeOutput>(server); });
    AudioSystem::Open();
    EXPECT_FALSE(AudioSystem::IsSilent());
    AudioSystem::Shutdown();
    AudioSystem::SetOutputMaker(nullptr);
    testing::internal::GetCapturedStderr();
}

// Without the eventfd that wakes the audio thread (no file descriptors
// left), the game runs silent and says so, instead of starting a thread
// that could never be woken or ended.
TEST(IoAudioShutdownTest, WithoutAWakeTheGameRunsSilent) {
    const auto openWithoutFileDescriptors = [] {
        AudioSystem::Shutdown();
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &limit);
        AudioSystem::Open();
        const bool silent = AudioSystem::IsSilent();
        const std::vector<std::int16_t> blip = Flat(1000, 300);
        const bool dropped = AudioSystem::StartPlay(blip, blip.size(), AudioSystem::MaxVolume) == -1;
        AudioSystem::Shutdown();
        std::_Exit(silent && dropped ? 0 : 1);
    };
    EXPECT_EXIT(openWithoutFileDescriptors(), testing::ExitedWithCode(0),
                "zorvelo: cannot start the sound thread \\(Too many open files\\); running without sound");
}
