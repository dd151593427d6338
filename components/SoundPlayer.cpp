/*
 * Maps volume levels to percents through fixed tables and plays sounds at once or through a
 * 16-slot queue sorted by descending priority. Callers push sounds with PushQueue and empty the
 * queue with one PlayQueue call per tick. Play records when it last started a sound, and PlayQueue
 * uses that time to decide when the idle sound is due. SaveData and RestoreData turn the level
 * into one letter and back.
 */
#include "SoundPlayer.h"

#include <utility>

#include "Clock.h"
#include "Sound.h"

using namespace fw;

namespace {

// Levels 0 to 8 have a volume; 9 (mute) and 99 (disabled) fall outside the tables, so SaveData
// writes "0" for both.
constexpr Int32 kAudibleLevels = 9;
constexpr Int32 kMuteLevel = 9;
constexpr Int32 kDisabledLevel = 99;
// Percent per level; for example, level 3 plays at 35 and level 8 at 6.
constexpr Int32 kLevelVolume[kAudibleLevels] = {100, 70, 50, 35, 25, 17, 12, 8, 6};
constexpr const char* kLevelLetter[kAudibleLevels] = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
constexpr const char* kMuteLetter = "0";

}  // namespace

SoundPlayer::SoundPlayer() {
    SoundEnable = true;
    SoundVolume = 100;
    SoundVolumeIndex = 0;
    PriorityMode = false;
    // -1 means an empty queue; otherwise it is the index of the last used slot.
    SoundQueueBound = -1;
}

SoundPlayer::~SoundPlayer() = default;

String SoundPlayer::VersionInfo() { return "2012-05-19,1"; }

void SoundPlayer::Play(const Ref<Sound>& sound) {
    if (!SoundEnable) return;
    if (!sound) return;
    // Set before every play, so a level change applies to the next play of any sound.
    sound->SetVolume(SoundVolume);
    sound->Play();
    // Only sounds actually started count here, since the disabled and nil cases return first.
    LastPlayTime = Microseconds();
}

void SoundPlayer::SetEnable(bool enable) {
    SoundEnable = enable;
    if (enable) {
        // Enabling returns to level 0, the loudest, not to the level used before.
        SoundVolume = 100;
        SoundVolumeIndex = 0;
    } else {
        SoundVolume = 0;
        SoundVolumeIndex = kDisabledLevel;
    }
}

bool SoundPlayer::RefEnable() { return SoundEnable; }

// Nothing in the game beeps; there is no system alert sound to stand for.
void SoundPlayer::Beep() {}

void SoundPlayer::SetVolume(Int32 level) {
    // Out-of-range levels, negative ones included, also clear SoundEnable, so Play does nothing
    // until a valid level is set.
    if (level >= 0 && level < kAudibleLevels) {
        SoundEnable = true;
        SoundVolume = kLevelVolume[level];
        SoundVolumeIndex = level;
    } else {
        SoundEnable = false;
        SoundVolume = 0;
        SoundVolumeIndex = kMuteLevel;
    }
}

Int32 SoundPlayer::RefVolume() { return SoundVolumeIndex; }

String SoundPlayer::SaveData() {
    if (SoundVolumeIndex >= 0 && SoundVolumeIndex < kAudibleLevels) return kLevelLetter[SoundVolumeIndex];
    return kMuteLetter;
}

void SoundPlayer::RestoreData(const String& data) {
    for (Int32 level = 0; level < kAudibleLevels; ++level) {
        if (data == kLevelLetter[level]) {
            SetVolume(level);
            return;
        }
    }
    if (data == kMuteLetter) {
        SetVolume(kMuteLevel);
        return;
    }
    // An unknown string, including an empty one, gives level 0.
    SetVolume(0);
}

void SoundPlayer::PushQueue(const Ref<Sound>& sound, Int32 priority) {
    // A full queue (bound 15, 16 entries) drops the new sound; a queued sound is never displaced.
    if (!sound || priority <= 0 || SoundQueueBound >= QueueUpperIndex) return;
    if (SoundQueueBound < 0) {
        SoundQueue[0] = sound;
        PriorityQueue[0] = priority;
        SoundQueueBound = 0;
        return;
    }
    // Behind every sound of equal or higher priority, ahead of every lower one.
    Int32 place = 0;
    // Walks from the tail and shifts each lower-priority entry one slot right. Example: pushing
    // priority 5 into [9, 5, 2] moves the 2 to slot 3, stops at the existing 5 and places the new
    // one at slot 2, giving [9, 5, 5, 2], so equal priorities keep their arrival order.
    for (Int32 i = SoundQueueBound; i >= 0; --i) {
        if (PriorityQueue[i] < priority) {
            SoundQueue[i + 1] = std::move(SoundQueue[i]);
            PriorityQueue[i + 1] = PriorityQueue[i];
            place = i;
        } else {
            place = i + 1;
            break;
        }
    }
    SoundQueue[place] = sound;
    PriorityQueue[place] = priority;
    SoundQueueBound += 1;
}

void SoundPlayer::PlayQueue() {
    if (SoundQueueBound < 0) {
        if (!SacrificeSound) return;
        // Tenths of a second to microseconds: an interval of 30 gives 3,000,000 µs. Playing the
        // idle sound resets LastPlayTime, so it repeats at most once per interval.
        const double interval = static_cast<double>(MulInt32(SacrificeInterval, 100000));
        if (interval < Microseconds() - LastPlayTime) Play(SacrificeSound);
        return;
    }

    // The head holds the highest priority and plays in either mode.
    Play(SoundQueue[0]);
    SoundQueue[0] = nullptr;
    PriorityQueue[0] = 0;
    if (SoundQueueBound == 0) {
        SoundQueueBound = -1;
        return;
    }

    // Without priority mode, every queued sound plays in this one call.
    if (!PriorityMode) {
        for (Int32 i = 1; i <= SoundQueueBound; ++i) {
            Play(SoundQueue[i]);
            SoundQueue[i] = nullptr;
            PriorityQueue[i] = 0;
        }
        SoundQueueBound = -1;
        return;
    }

    // Urgent sounds play now, faint ones are dropped, the middle ones wait
    // at the head of the queue and play one per call.
    Int32 kept = 0;
    // Example: after the head, priorities [8, 5, 2, 6] play the 8, drop the 2 and leave [5, 6]
    // with a bound of 1; the next call plays the 5 as the head.
    for (Int32 i = 1; i <= SoundQueueBound; ++i) {
        const Int32 priority = PriorityQueue[i];
        if (priority >= 7) {
            Play(SoundQueue[i]);
            SoundQueue[i] = nullptr;
            PriorityQueue[i] = 0;
        } else if (priority <= 3) {
            SoundQueue[i] = nullptr;
            PriorityQueue[i] = 0;
        } else {
            // Slot kept is always below i and already cleared, so no waiting sound is overwritten.
            SoundQueue[kept] = std::move(SoundQueue[i]);
            PriorityQueue[kept] = priority;
            SoundQueue[i] = nullptr;
            PriorityQueue[i] = 0;
            ++kept;
        }
    }
    SoundQueueBound = kept - 1;
}

void SoundPlayer::SetSacrifice(const Ref<Sound>& sound, Int32 interval) {
    // A nil sound turns the idle sound off, because PlayQueue returns when SacrificeSound is
    // empty.
    SacrificeSound = sound;
    SacrificeInterval = interval;
}

void SoundPlayer::SetPriorityMode(bool mode) { PriorityMode = mode; }
