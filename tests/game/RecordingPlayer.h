#pragma once

#include <vector>

#include "Ref.h"
#include "Sound.h"
#include "SoundPlayer.h"
#include "Types.h"

// A sound player that keeps what the game queues, in order, and still
// queues it for real.
class RecordingPlayer : public SoundPlayer {
public:
    void PushQueue(const fw::Ref<fw::Sound>& sound, fw::Int32 priority) override {
        pushed.push_back(sound.get());
        priorities.push_back(priority);
        SoundPlayer::PushQueue(sound, priority);
    }
    std::vector<fw::Sound*> pushed;
    std::vector<fw::Int32> priorities;
};
