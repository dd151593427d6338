#pragma once

#include <array>

#include "Ref.h"
#include "Types.h"

namespace fw {
class Sound;
}

// The application's one sound-effect player: nine volume levels and mute,
// a 16-entry priority queue played once per tick, and an idle sound played
// when nothing has sounded for a while.
class SoundPlayer {
public:
    static constexpr fw::Int32 QueueUpperIndex = 15;

    SoundPlayer();
    virtual ~SoundPlayer();

    virtual fw::String VersionInfo();
    // Plays at once at the current volume; nothing while disabled or for nil.
    virtual void Play(const fw::Ref<fw::Sound>& sound);
    virtual void SetEnable(bool enable);
    virtual bool RefEnable();
    virtual void Beep();
    // 0 (loudest) to 8 (softest); any other level mutes and is kept as 9.
    virtual void SetVolume(fw::Int32 level);
    // 0 to 9, or 99 after SetEnable(false).
    virtual fw::Int32 RefVolume();
    // The level as one letter: "A" to "I" for 0 to 8, "0" otherwise.
    virtual fw::String SaveData();
    virtual void RestoreData(const fw::String& data);
    // Allocates nothing: the queue is two fixed arrays.
    virtual void PushQueue(const fw::Ref<fw::Sound>& sound, fw::Int32 priority);
    virtual void PlayQueue();
    // interval in tenths of a second; a nil sound switches the idle sound off.
    virtual void SetSacrifice(const fw::Ref<fw::Sound>& sound, fw::Int32 interval);
    virtual void SetPriorityMode(bool mode);

    fw::Int32 SacrificeInterval = 0;

protected:
    bool SoundEnable = true;
    fw::Int32 SoundVolume = 100;
    fw::Int32 SoundVolumeIndex = 0;
    std::array<fw::Ref<fw::Sound>, QueueUpperIndex + 1> SoundQueue;
    fw::Int32 SoundQueueBound = -1;
    fw::Ref<fw::Sound> SacrificeSound;
    double LastPlayTime = 0.0;
    std::array<fw::Int32, QueueUpperIndex + 1> PriorityQueue{};
    bool PriorityMode = false;
};
