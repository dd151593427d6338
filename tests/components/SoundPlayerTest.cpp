/*
 * Tests SoundPlayer's volume levels, saved letters, priority queue and idle sound against a
 * virtual clock. One tiny silent WAV is loaded many times, so each queued sound is a distinct
 * object. RecordingPlayer overrides Play to log each call, with whether it would be heard and the
 * volume at that moment, then forwards to the real Play; its accessors expose the player's
 * protected queue fields. Each test gets a fresh fixture whose clock starts at kStart, and tests
 * compare Heard() lists of raw Sound pointers to check what played and in which order.
 */
#include "SoundPlayer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Clock.h"
#include "Sound.h"

namespace {

using fw::Int32;
using fw::Ref;
using fw::Sound;

// A short, silent, complete 16-bit mono WAV.
std::string TinyWave() {
    // Encodes v little-endian in the given number of bytes, as RIFF headers need; le(128, 4) gives
    // the bytes 0x80 0 0 0.
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    const std::uint32_t samples = 64;
    const std::uint32_t dataBytes = samples * 2;
    // The RIFF size counts everything after its own eight bytes: 4 for "WAVE", 24 for the fmt
    // chunk and 8 + 128 for data, so 36 + 128 = 164.
    std::string w = "RIFF" + le(36 + dataBytes, 4) + "WAVE";
    // fmt chunk: size 16, PCM format 1, one channel, 44100 Hz, byte rate 44100 * 2 = 88200, block
    // align 2, 16 bits per sample.
    w += "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) + le(88200, 4) + le(2, 2) + le(16, 2);
    // 128 zero bytes are the 64 silent 16-bit samples.
    w += "data" + le(dataBytes, 4) + std::string(dataBytes, '\0');
    return w;
}

// Loads distinct sound objects from one small WAV file.
class SoundSource {
public:
    SoundSource() {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather
        // than a pointer to a literal.
        char dir[] = "/tmp/soundplayer-test-XXXXXX";
        folder_ = ::mkdtemp(dir);
        path_ = folder_ + "/tiny.wav";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any Load reads it.
        std::ofstream(path_, std::ios::binary) << TinyWave();
    }
    // The file goes first because rmdir only removes an empty folder.
    ~SoundSource() {
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    // Each call loads a new Sound, so pointers from separate calls differ; ADD_FAILURE records the
    // failure but still returns, letting the test go on.
    Ref<Sound> Make() const {
        Ref<Sound> s = Sound::Load(path_);
        if (!s) ADD_FAILURE() << "test sound did not load";
        return s;
    }
    std::vector<Ref<Sound>> Make(int count) const {
        std::vector<Ref<Sound>> v;
        for (int i = 0; i < count; ++i) v.push_back(Make());
        return v;
    }

private:
    std::string folder_;
    std::string path_;
};

// Records every play the player makes, with what it would be heard at, and
// passes it on to the real play.
class RecordingPlayer : public SoundPlayer {
public:
    struct PlayCall {
        Sound* sound;
        bool heard;
        Int32 volume;
    };

    void Play(const Ref<Sound>& sound) override {
        // Whether the play is heard is taken before forwarding, from SoundEnable and a non-null
        // sound, and the volume is captured as it stands at the call.
        calls.push_back({sound.get(), SoundEnable && sound, SoundVolume});
        SoundPlayer::Play(sound);
    }

    // Keeps only the heard plays, in call order, so unheard calls don't show in comparisons.
    std::vector<Sound*> Heard() const {
        std::vector<Sound*> v;
        for (const PlayCall& c : calls)
            if (c.heard) v.push_back(c.sound);
        return v;
    }
    void Forget() { calls.clear(); }

    // The index of the last used queue entry; the tests expect -1 when the queue is empty.
    Int32 QueueBound() const { return SoundQueueBound; }
    // No bounds check: the tests pass only indices 0 to 15.
    Int32 QueuedPriority(Int32 i) const { return PriorityQueue[static_cast<size_t>(i)]; }
    bool QueuedSound(Int32 i) const { return static_cast<bool>(SoundQueue[static_cast<size_t>(i)]); }
    double LastPlay() const { return LastPlayTime; }
    bool Enabled() const { return SoundEnable; }

    std::vector<PlayCall> calls;
};

class SoundPlayerTest : public ::testing::Test {
protected:
    // The player is made with the clock well past its idle interval, as it
    // is in a real run.
    void SetUp() override { fw::VirtualTime::Enable(kStart); }
    void TearDown() override { fw::VirtualTime::Disable(); }

    // Ten seconds in microseconds, far more than the half-second idle interval.
    static constexpr double kStart = 10'000'000.0;
    SoundSource source;
    RecordingPlayer player;
};

// --- volume levels --------------------------------------------------------

struct LevelCase {
    Int32 level;
    Int32 volume;
    bool enabled;
    Int32 refVolume;
    const char* letter;
};

// Levels 0 to 8 map to a volume percentage and letters A to I; 9 and anything outside 0 to 8 mute,
// store level 9 and save as "0".
TEST_F(SoundPlayerTest, EveryLevelGivesItsVolumeLetterAndPlayVolume) {
    const LevelCase cases[] = {
        {0, 100, true, 0, "A"}, {1, 70, true, 1, "B"}, {2, 50, true, 2, "C"},
        {3, 35, true, 3, "D"},  {4, 25, true, 4, "E"}, {5, 17, true, 5, "F"},
        {6, 12, true, 6, "G"},  {7, 8, true, 7, "H"},  {8, 6, true, 8, "I"},
        {9, 0, false, 9, "0"},  {12, 0, false, 9, "0"}, {-1, 0, false, 9, "0"},
    };
    Ref<Sound> sound = source.Make();
    for (const LevelCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        // Start from another level so every field has to change.
        player.SetVolume(c.level == 4 ? 2 : 4);
        // Level 4 expects volume 25, so 1 and 99 both differ from every expected volume.
        sound->SetVolume(c.level == 4 ? 1 : 99);
        player.Forget();

        player.SetVolume(c.level);
        EXPECT_EQ(player.RefVolume(), c.refVolume);
        EXPECT_EQ(player.RefEnable(), c.enabled);
        EXPECT_EQ(player.SaveData(), c.letter);

        const double before = player.LastPlay();
        // A millisecond passes so that a real play moves LastPlay strictly past before.
        fw::VirtualTime::Advance(1000);
        player.Play(sound);
        if (c.enabled) {
            // The volume reaches the sound at its play.
            EXPECT_EQ(sound->Volume(), c.volume);
            EXPECT_GT(player.LastPlay(), before);
        } else {
            EXPECT_EQ(player.LastPlay(), before) << "a muted play must not count as a play";
        }
        EXPECT_EQ(player.Heard().size(), c.enabled ? 1u : 0u);
    }
}

TEST_F(SoundPlayerTest, RestoreDataReadsSavedLettersAndFallsBackToLoudest) {
    struct Case {
        const char* text;
        Int32 level;
    };
    const Case cases[] = {
        {"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", 5}, {"G", 6}, {"H", 7}, {"I", 8},
        {"0", 9}, {"1", 0}, {"", 0},  {"J", 0}, {"AB", 0}, {"a", 0}, {"9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // The starting level is 5, or 3 when level 5 is expected, so a restore that did nothing
        // would fail.
        player.SetVolume(c.level == 5 ? 3 : 5);
        player.RestoreData(c.text);
        EXPECT_EQ(player.RefVolume(), c.level);
        EXPECT_EQ(player.RefEnable(), c.level != 9);
    }
    // Every level survives a save and restore.
    for (Int32 level = 0; level <= 9; ++level) {
        // A fresh player for each level, so only the saved text can carry the level across.
        RecordingPlayer other;
        player.SetVolume(level);
        other.RestoreData(player.SaveData());
        EXPECT_EQ(other.RefVolume(), level);
    }
}

TEST_F(SoundPlayerTest, DisablingSilencesAndSavesAsMute) {
    Ref<Sound> sound = source.Make();
    player.SetVolume(3);
    player.SetEnable(false);
    EXPECT_FALSE(player.RefEnable());
    // While disabled RefVolume reads 99, yet the saved letter "0" restores as level 9.
    EXPECT_EQ(player.RefVolume(), 99);
    EXPECT_EQ(player.SaveData(), "0");
    player.Play(sound);
    EXPECT_TRUE(player.Heard().empty());

    RecordingPlayer nextRun;
    nextRun.RestoreData(player.SaveData());
    EXPECT_EQ(nextRun.RefVolume(), 9);

    player.SetEnable(true);
    EXPECT_TRUE(player.RefEnable());
    // Re-enabling returns to level 0, volume 100, not to level 3 set before.
    EXPECT_EQ(player.RefVolume(), 0);
    player.Play(sound);
    EXPECT_EQ(sound->Volume(), 100);
    EXPECT_EQ(player.Heard().size(), 1u);
}

TEST_F(SoundPlayerTest, PlayOfNoSoundDoesNothing) {
    const double before = player.LastPlay();
    fw::VirtualTime::Advance(1000);
    player.Play(nullptr);
    EXPECT_EQ(player.LastPlay(), before);
}

// --- the queue ------------------------------------------------------------

TEST_F(SoundPlayerTest, SeventeenthPushIsDroppedWhateverItsPriority) {
    // The queue has 16 entries (bound 15); the 17th push is dropped even with priority 99, above
    // all the others.
    std::vector<Ref<Sound>> sounds = source.Make(17);
    for (int i = 0; i < 16; ++i) player.PushQueue(sounds[static_cast<size_t>(i)], 5);
    player.PushQueue(sounds[16], 99);
    EXPECT_EQ(player.QueueBound(), 15);

    player.PlayQueue();
    std::vector<Sound*> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(sounds[static_cast<size_t>(i)].get());
    EXPECT_EQ(player.Heard(), expected);
    // Outside priority mode one PlayQueue plays every entry and empties the queue.
    EXPECT_EQ(player.QueueBound(), -1);
}

TEST_F(SoundPlayerTest, HigherPriorityGoesFirstAndEqualOnesKeepPushOrder) {
    struct Case {
        const char* name;
        std::vector<Int32> priorities;  // pushed in this order
        std::vector<int> playOrder;     // indices of the pushes, as played
    };
    // In "5 5 7 5" the 7 at push 2 plays first, then the 5s in push order 0, 1, 3.
    const Case cases[] = {
        {"5 5 7 5", {5, 5, 7, 5}, {2, 0, 1, 3}},
        {"rising", {1, 2, 3, 4}, {3, 2, 1, 0}},
        {"falling", {4, 3, 2, 1}, {0, 1, 2, 3}},
        {"mixed", {3, 9, 3, 1, 9, 5}, {1, 4, 5, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ref<Sound>> sounds = source.Make(static_cast<int>(c.priorities.size()));
        player.Forget();
        for (size_t i = 0; i < sounds.size(); ++i) player.PushQueue(sounds[i], c.priorities[i]);
        // Queue invariant: descending priorities, nothing above the bound.
        for (Int32 i = 0; i < 16; ++i) {
            const bool used = i <= player.QueueBound();
            EXPECT_EQ(player.QueuedSound(i), used) << "entry " << i;
            if (!used) {
                EXPECT_EQ(player.QueuedPriority(i), 0) << "entry " << i;
            } else if (i > 0) {
                EXPECT_GE(player.QueuedPriority(i - 1), player.QueuedPriority(i)) << "entry " << i;
            }
        }
        player.PlayQueue();
        std::vector<Sound*> expected;
        for (int i : c.playOrder) expected.push_back(sounds[static_cast<size_t>(i)].get());
        EXPECT_EQ(player.Heard(), expected);
    }
}

// Priority 0, a negative priority and a null sound are all rejected, so the bound stays at 0 with
// only the first push.
TEST_F(SoundPlayerTest, InvalidPushesLeaveTheQueueUnchanged) {
    Ref<Sound> kept = source.Make();
    Ref<Sound> other = source.Make();
    player.PushQueue(kept, 5);
    player.PushQueue(other, 0);
    player.PushQueue(other, -3);
    player.PushQueue(nullptr, 5);
    EXPECT_EQ(player.QueueBound(), 0);
    player.PlayQueue();
    EXPECT_EQ(player.Heard(), std::vector<Sound*>{kept.get()});
}

// Per these expectations, one tick plays 9 and 8, discards 2 and keeps 5 and 4 at the front; each
// later tick plays one more.
TEST_F(SoundPlayerTest, PriorityModePlaysUrgentDropsFaintAndKeepsTheRest) {
    player.SetPriorityMode(true);
    std::vector<Ref<Sound>> s = source.Make(5);
    // Pushed out of order; the queue sorts them to 9 8 5 4 2.
    player.PushQueue(s[2], 5);
    player.PushQueue(s[4], 2);
    player.PushQueue(s[0], 9);
    player.PushQueue(s[3], 4);
    player.PushQueue(s[1], 8);

    player.PlayQueue();
    EXPECT_EQ(player.Heard(), (std::vector<Sound*>{s[0].get(), s[1].get()}));
    EXPECT_EQ(player.QueueBound(), 1);
    EXPECT_EQ(player.QueuedPriority(0), 5);
    EXPECT_EQ(player.QueuedPriority(1), 4);
    EXPECT_FALSE(player.QueuedSound(2));

    player.Forget();
    player.PlayQueue();
    EXPECT_EQ(player.Heard(), std::vector<Sound*>{s[2].get()});
    EXPECT_EQ(player.QueueBound(), 0);
    EXPECT_EQ(player.QueuedPriority(0), 4);

    player.Forget();
    player.PlayQueue();
    EXPECT_EQ(player.Heard(), std::vector<Sound*>{s[3].get()});
    EXPECT_EQ(player.QueueBound(), -1);
    for (Int32 i = 0; i < 16; ++i) EXPECT_FALSE(player.QueuedSound(i)) << "entry " << i;
}

// With every priority at 2, only the first pushed plays and the rest are discarded.
TEST_F(SoundPlayerTest, PriorityModeWithOnlyFaintSoundsPlaysTheFirstOnly) {
    player.SetPriorityMode(true);
    std::vector<Ref<Sound>> s = source.Make(3);
    for (const Ref<Sound>& sound : s) player.PushQueue(sound, 2);
    player.PlayQueue();
    EXPECT_EQ(player.Heard(), std::vector<Sound*>{s[0].get()});
    EXPECT_EQ(player.QueueBound(), -1);
}

TEST_F(SoundPlayerTest, MutedPlayQueueEmptiesTheQueueSilently) {
    Ref<Sound> idle = source.Make();
    // Interval argument 5 gives the half second the idle test measures.
    player.SetSacrifice(idle, 5);
    player.PlayQueue();  // the idle sound, heard: the last play time is now
    const double lastPlay = player.LastPlay();
    player.Forget();

    player.SetVolume(9);
    std::vector<Ref<Sound>> s = source.Make(3);
    for (const Ref<Sound>& sound : s) player.PushQueue(sound, 5);
    fw::VirtualTime::Advance(100'000);
    // Level 9 is muted: the queue empties with nothing heard and LastPlay unchanged.
    player.PlayQueue();
    EXPECT_EQ(player.QueueBound(), -1);
    EXPECT_TRUE(player.Heard().empty());
    EXPECT_EQ(player.LastPlay(), lastPlay);

    // Unmuted again, the queue is empty and no stale sound comes back.
    player.SetVolume(0);
    // 100'000 + 400'001 = 500'001 microseconds since the idle play, just over the interval, so
    // only the idle sound can play, proving the queued sounds were dropped.
    fw::VirtualTime::Advance(400'001);
    player.PlayQueue();
    EXPECT_EQ(player.Heard(), std::vector<Sound*>{idle.get()});
}

// --- the idle sound -------------------------------------------------------

TEST_F(SoundPlayerTest, IdleSoundPlaysOnlyAfterMoreThanTheInterval) {
    Ref<Sound> idle = source.Make();
    Ref<Sound> effect = source.Make();
    player.SetSacrifice(idle, 5);

    // Long past the start: the first empty tick plays it at once.
    player.PlayQueue();
    EXPECT_EQ(player.Heard(), std::vector<Sound*>{idle.get()});

    struct Step {
        double advanceUs;
        bool pushEffect;
        std::vector<Sound*> heard;
    };
    // The idle sound just played: 499'999 and then exactly 500'000 are not enough, 500'001 is; an
    // effect resets the wait, so 300'000 + 200'001 passes it again.
    const Step steps[] = {
        {499'999, false, {}},
        {1, false, {}},  // exactly half a second: not yet
        {1, false, {idle.get()}},
        {300'000, true, {effect.get()}},  // an effect restarts the interval
        {300'000, false, {}},
        {200'001, false, {idle.get()}},
        {0, false, {}},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        player.Forget();
        fw::VirtualTime::Advance(step.advanceUs);
        if (step.pushEffect) player.PushQueue(effect, 5);
        player.PlayQueue();
        EXPECT_EQ(player.Heard(), step.heard);
    }

    // Switched off, it never plays.
    player.SetSacrifice(nullptr, 5);
    player.Forget();
    fw::VirtualTime::Advance(10'000'000);
    player.PlayQueue();
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(SoundPlayerTest, IdleIntervalZeroPlaysWheneverTimeHasPassed) {
    Ref<Sound> idle = source.Make();
    // Interval 0 still needs the clock to have moved strictly past the last play.
    player.SetSacrifice(idle, 0);
    player.PlayQueue();
    EXPECT_EQ(player.Heard().size(), 1u);
    player.PlayQueue();  // the clock stood still
    EXPECT_EQ(player.Heard().size(), 1u);
    fw::VirtualTime::Advance(1);
    player.PlayQueue();
    EXPECT_EQ(player.Heard().size(), 2u);
}

TEST_F(SoundPlayerTest, FreshPlayerWaitsForTheIntervalFromClockZero) {
    // LastPlayTime starts at 0: with the clock at 0.5 s exactly nothing plays.
    fw::VirtualTime::Set(500'000);
    RecordingPlayer fresh;
    fresh.SetSacrifice(source.Make(), 5);
    fresh.PlayQueue();
    EXPECT_TRUE(fresh.Heard().empty());
    fw::VirtualTime::Advance(1);
    fresh.PlayQueue();
    EXPECT_EQ(fresh.Heard().size(), 1u);
}

// --- allocation -----------------------------------------------------------

TEST_F(SoundPlayerTest, PushQueueAndPlayQueueAllocateNothing) {
    // A plain SoundPlayer, because RecordingPlayer's calls vector would allocate on every play.
    SoundPlayer plain;
    std::vector<Ref<Sound>> s = source.Make(17);
    Ref<Sound> idle = source.Make();
    plain.SetSacrifice(idle, 5);
    plain.SetPriorityMode(false);
    // Warm the audio path up once.
    plain.Play(s[0]);

    const long before = AllocationCount();
    for (int tick = 0; tick < 4; ++tick) {
        // Each tick alternates modes and pushes 17 sounds, exercising the dropped push, priorities
        // 1 to 9 and both ways of emptying the queue.
        plain.SetPriorityMode(tick % 2 == 1);
        for (size_t i = 0; i < s.size(); ++i) plain.PushQueue(s[i], static_cast<Int32>(1 + i % 9));
        plain.PlayQueue();
        plain.PlayQueue();
        // The clock jumps a whole second so the third PlayQueue plays the idle sound.
        fw::VirtualTime::Set(kStart + 1'000'000.0 * (tick + 1));
        plain.PlayQueue();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
}

}  // namespace
