#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "AudioSystem.h"
#include "FolderItem.h"
#include "ScopedEnv.h"
#include "Sound.h"

using namespace fw;
namespace fs = std::filesystem;

namespace {

void Le(String& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit PCM WAV around the given samples.
String WavOf(const String& data, std::uint32_t channels, std::uint32_t rate) {
    String w = "RIFF";
    Le(w, 36 + static_cast<std::uint32_t>(data.size()), 4);
    w += "WAVEfmt ";
    Le(w, 16, 4);
    Le(w, 1, 2);  // PCM
    Le(w, channels, 2);
    Le(w, rate, 4);
    Le(w, rate * 2 * channels, 4);  // bytes per second
    Le(w, 2 * channels, 2);         // block align
    Le(w, 16, 2);                   // bits
    w += "data";
    Le(w, static_cast<std::uint32_t>(data.size()), 4);
    return w + data;
}

// A mono 16-bit PCM WAV of `seconds` of a quiet square wave.
String Wav(double seconds, std::uint32_t rate = 8000) {
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * rate);
    String data;
    for (std::uint32_t i = 0; i < frames; ++i) Le(data, (i / 20) % 2 ? 0x0400 : 0xFC00, 2);
    return WavOf(data, 1, rate);
}

// Stereo at the output's own rate, every sample the same value: what the
// mixer makes of it can be worked out by hand.
String FlatWav(std::int16_t value, std::uint32_t frames) {
    String data;
    for (std::uint32_t i = 0; i < 2 * frames; ++i) Le(data, static_cast<std::uint16_t>(value), 2);
    return WavOf(data, 2, AudioSystem::SampleRate);
}

// Waits, at most ten seconds, for what the output thread does on its own.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class IoSoundTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zorvelo-snd-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    String Write(const String& name, const String& bytes) {
        String path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Long enough that no copy ends while a test looks at the channels.
    Ref<Sound> LongSound() { return Sound::Load(Write("long.wav", Wav(20.0))); }

    String root_;
};

}  // namespace

TEST_F(IoSoundTest, GeneratedWavLoadsUnderTheDummyDriver) {
    auto s = FolderItem::FromPath(Write("BallSnd.wav", Wav(0.1)))->OpenAsSound();
    ASSERT_TRUE(s);
    EXPECT_TRUE(AudioSystem::IsOpen());
    EXPECT_TRUE(AudioSystem::IsSilent());
    EXPECT_EQ(s->Volume(), 100);
    // A non-ASCII name loads too.
    EXPECT_TRUE(Sound::Load(Write("効果音.wav", Wav(0.1))));
}

// Opening the audio must not take over the termination signals: nothing
// here reads SDL's quit events, so a caught SIGTERM (kill, logout) would
// be swallowed and the game would keep running.
TEST_F(IoSoundTest, OpeningTheAudioLeavesTerminationSignalsAlone) {
    ASSERT_TRUE(Sound::Load(Write("BallSnd.wav", Wav(0.1))));
    ASSERT_TRUE(AudioSystem::IsOpen());
    ASSERT_TRUE(AudioSystem::IsSilent());  // the dummy driver, once SDL is set up
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction sa {};
        ASSERT_EQ(::sigaction(sig, nullptr, &sa), 0);
        EXPECT_EQ(sa.sa_handler, SIG_DFL) << "signal " << sig;
    }
}

TEST_F(IoSoundTest, WhatIsNoCompleteWavGivesNil) {
    const String good = Wav(0.1);
    String cutData = good.substr(0, good.size() - 10);
    String noData = good.substr(0, 44 - 8);
    String notWave = good;
    notWave.replace(8, 4, "AVI ");
    String zeroData = Wav(0.0);
    String png = String("\x89PNG\r\n\x1a\n", 8) + String(100, '\0');
    ASSERT_EQ(::mkdir((root_ + "/folder.wav").c_str(), 0755), 0);
    struct Case {
        const char* what;
        String path;
    };
    const Case cases[] = {
        {"missing", root_ + "/missing.wav"},
        {"folder", root_ + "/folder.wav"},
        {"empty", Write("empty.wav", "")},
        {"text", Write("text.wav", "this is no sound at all, just words")},
        {"png", Write("png.wav", png)},
        {"data chunk cut short", Write("cut.wav", cutData)},
        {"header only", Write("header.wav", noData)},
        {"riff but not wave", Write("avi.wav", notWave)},
        {"no samples", Write("zero.wav", zeroData)},
        {"inside a missing folder", root_ + "/nofolder/a.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Sound::Load(c.path));
        EXPECT_FALSE(FolderItem::FromPath(c.path)->OpenAsSound());
    }
    if (::geteuid() != 0) {
        String locked = Write("locked.wav", good);
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_FALSE(Sound::Load(locked));
    }
}

TEST(IoSoundVolume, MapsOntoTheMixerRange) {
    struct Case {
        Int32 volume, mixer;
    };
    for (const Case& c : {Case{100, 128}, Case{70, 90}, Case{50, 64}, Case{6, 8}, Case{1, 1},
                          Case{0, 0}, Case{-5, 0}, Case{150, 128}}) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(Sound::MixerVolume(c.volume), c.mixer);
    }
}

TEST_F(IoSoundTest, VolumeGoesToTheChannelOfEachPlay) {
    auto s = LongSound();
    ASSERT_TRUE(s);
    s->SetVolume(50);
    Int32 first = s->Play();
    ASSERT_GE(first, 0);
    EXPECT_EQ(AudioSystem::ChannelVolume(first), 64);
    s->SetVolume(6);
    Int32 second = s->Play();
    ASSERT_GE(second, 0);
    EXPECT_EQ(AudioSystem::ChannelVolume(second), 8);
    // The copy already playing keeps its volume.
    EXPECT_EQ(AudioSystem::ChannelVolume(first), 64);
    s->SetVolume(0);
    Int32 silent = s->Play();
    ASSERT_GE(silent, 0);
    EXPECT_EQ(AudioSystem::ChannelVolume(silent), 0);
    s->SetVolume(250);
    EXPECT_EQ(s->Volume(), 100);
    s->Stop();
}

TEST_F(IoSoundTest, PlaysOverlapAndAFullMixerDropsThem) {
    auto s = LongSound();
    auto t = Sound::Load(Write("short.wav", Wav(20.0, 11025)));
    ASSERT_TRUE(s && t);
    std::set<Int32> channels;
    // A tick's sixteen queued sounds, the same one twice, plus the idle sound.
    for (int i = 0; i < 16; ++i) channels.insert((i % 2 ? s : t)->Play());
    channels.insert(t->Play());
    EXPECT_EQ(channels.size(), 17u);
    EXPECT_FALSE(channels.count(-1));
    EXPECT_EQ(AudioSystem::PlayingCount(), 17);

    for (int i = 17; i < AudioSystem::Channels; ++i) EXPECT_GE(s->Play(), 0);
    EXPECT_EQ(s->Play(), -1);  // no free channel: dropped at once
    EXPECT_EQ(AudioSystem::PlayingCount(), AudioSystem::Channels);

    s->Stop();
    EXPECT_EQ(AudioSystem::PlayingCount(), 9);  // t's copies go on
    t = nullptr;  // releasing a sound stops its copies
    EXPECT_EQ(AudioSystem::PlayingCount(), 0);
    EXPECT_GE(s->Play(), 0);
    s->Stop();
}

// No device: the game runs silent without any output mixing silence, and
// stderr carries the game's one line, not the sound library's own.
TEST_F(IoSoundTest, WithoutADeviceTheGameRunsSilent) {
    // libasound reads this instead of the system's configuration: its
    // default device is a card that no machine has.
    const String noCard = Write("asound.conf", "pcm.!default { type hw card \"ZorveloNoSuchCard\" }\n");
    const String noServer = "unix:" + Write("no-server", "");
    struct Case {
        const char* what;
        const char* driver;
        const char* line;  // how the one line begins
    };
    // Where a sound server was looked for, the line says first that there is
    // none, then what the device's library said.
    for (const Case& c : {Case{"no such driver", "zorvelo-no-such-driver", "zorvelo: no audio device ("},
                          Case{"ALSA without the card", "alsa", "zorvelo: no audio device ("},
                          Case{"no sound server", "pulse", "zorvelo: no sound server ("}}) {
        SCOPED_TRACE(c.what);
        AudioSystem::Shutdown();
        EXPECT_FALSE(AudioSystem::IsOpen());
        const ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        const ScopedEnv server("PULSE_SERVER", noServer.c_str());
        const ScopedEnv alsaConfig("ALSA_CONFIG_PATH", noCard.c_str());
        testing::internal::CaptureStderr();
        auto s = LongSound();
        const bool silent = AudioSystem::IsSilent();  // waits for the set-up
        ASSERT_TRUE(s);
        EXPECT_TRUE(silent);
        EXPECT_FALSE(AudioSystem::IsOutputRunning());
        // Each sound tries again for a device (one may have come) and, when
        // none opens, is dropped without another line.
        for (int i = 0; i < 3; ++i) {
            s->Play();
            EXPECT_TRUE(Eventually([] { return AudioSystem::PlayingCount() == 0; }));
        }
        const String err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
        EXPECT_NE(err.find("running without sound"), String::npos) << err;
        EXPECT_FALSE(AudioSystem::IsOutputRunning());
        s->Stop();

        // Shut down at the end of the run; sounds may still be released later.
        AudioSystem::Shutdown();
        EXPECT_EQ(s->Play(), -1);
        s = nullptr;
    }
}

namespace {

// The output rests a moment after its last audible sample.
void IdleUntilTheOutputRests(const Ref<Sound>& blip) {
    AudioSystem::SetRestAfter(0.01);
    ASSERT_GE(blip->Play(), 0);
    ASSERT_TRUE(Eventually([] { return AudioSystem::PlayingCount() == 0 && !AudioSystem::IsOutputRunning(); }));
}

}  // namespace

// The mixer's sums, worked out by hand: plays overlap with their own
// volumes, the sum is clipped to 16 bits, a play ends with its samples and
// frees its channel, and Stop ends a play mid-way. The same whether the
// output was playing or had rested for want of anything to play.
TEST_F(IoSoundTest, MixerSumsOverlappingPlaysWithTheirVolumes) {
    for (const bool restedFirst : {false, true}) {
        SCOPED_TRACE(restedFirst ? "after the output rested" : "output as set up");
        auto low = Sound::Load(Write("low.wav", FlatWav(1000, 100)));
        auto high = Sound::Load(Write("high.wav", FlatWav(20000, 1000)));
        auto negative = Sound::Load(Write("negative.wav", FlatWav(-30000, 1000)));
        ASSERT_TRUE(low && high && negative);
        if (restedFirst) IdleUntilTheOutputRests(low);
        AudioSystem::Hold(true);  // the output no longer takes samples on its own
        std::vector<std::int16_t> out(150);
        auto mix = [&] {
            AudioSystem::Mix(out.data(), out.size());
            return std::set<std::int16_t>(out.begin(), out.end());
        };

        high->SetVolume(50);  // mixer volume 64: half
        ASSERT_GE(low->Play(), 0);
        ASSERT_GE(high->Play(), 0);
        EXPECT_TRUE(Eventually(AudioSystem::IsOutputRunning));
        EXPECT_EQ(mix(), (std::set<std::int16_t>{11000}));
        // 50 of low's 200 samples are left; then only high plays.
        AudioSystem::Mix(out.data(), out.size());
        EXPECT_EQ(out[49], 11000);
        EXPECT_EQ(out[50], 10000);
        EXPECT_EQ(AudioSystem::PlayingCount(), 1);

        high->SetVolume(100);
        ASSERT_GE(high->Play(), 0);
        ASSERT_GE(high->Play(), 0);
        EXPECT_EQ(mix(), (std::set<std::int16_t>{32767}));  // 50000 clipped
        high->Stop();
        EXPECT_EQ(mix(), (std::set<std::int16_t>{0}));
        ASSERT_GE(negative->Play(), 0);
        ASSERT_GE(negative->Play(), 0);
        EXPECT_EQ(mix(), (std::set<std::int16_t>{-32768}));
        negative = nullptr;  // releasing a sound ends its plays
        EXPECT_EQ(AudioSystem::PlayingCount(), 0);
        EXPECT_EQ(mix(), (std::set<std::int16_t>{0}));
        AudioSystem::Hold(false);
    }
}

// The idle sound is silence: alone it needs no output and wakes none; while
// something is heard it plays on a channel as any sound does.
TEST_F(IoSoundTest, SilenceAloneLeavesTheOutputResting) {
    auto quiet = Sound::Load(Write("silence.wav", FlatWav(0, 4410)));
    auto blip = Sound::Load(Write("blip.wav", FlatWav(1000, 441)));
    auto s = LongSound();
    ASSERT_TRUE(quiet && blip && s);
    IdleUntilTheOutputRests(blip);

    EXPECT_EQ(quiet->Play(), -1);
    s->SetVolume(0);
    EXPECT_EQ(s->Play(), -1);
    EXPECT_EQ(AudioSystem::PlayingCount(), 0);
    EXPECT_FALSE(AudioSystem::IsOutputRunning());

    AudioSystem::Hold(true);
    s->SetVolume(6);
    EXPECT_GE(s->Play(), 0);
    EXPECT_GE(quiet->Play(), 0);
    s->SetVolume(0);
    EXPECT_GE(s->Play(), 0);
    EXPECT_EQ(AudioSystem::PlayingCount(), 3);
    EXPECT_TRUE(Eventually(AudioSystem::IsOutputRunning));
    s->Stop();  // what is left is silence: it goes too
    EXPECT_EQ(AudioSystem::PlayingCount(), 0);
    AudioSystem::Hold(false);
    EXPECT_TRUE(Eventually([] { return !AudioSystem::IsOutputRunning(); }));
}
