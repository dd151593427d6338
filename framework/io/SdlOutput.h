#pragma once

#include <mutex>

#include "AudioOutput.h"

namespace fw {

// An SDL audio device, for where there is no PulseAudio server: ALSA,
// SDL's other drivers, its dummy driver. SDL keeps a paused device
// streaming silence, so resting closes the device (quick without a sound
// server) and resuming opens it again.
class SdlOutput final : public AudioOutput {
public:
    SdlOutput() = default;
    ~SdlOutput() override;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    bool Open(int wakeFd, String& why) override;
    bool Resume(String& why) override;
    void Rest() override;
    bool Alive() override;
    bool Silent() const override { return silent_; }
    void WaitUntil(Clock::time_point deadline) override;

    // SDL keeps its hints in a list that setting up and ending its audio
    // changes and that reading a WAV file reads: the two never overlap.
    static std::mutex& HintLock();

private:
    bool OpenDevice(String& why);
    void CloseDevice();

    int wakeFd_ = -1;
    bool initialised_ = false;
    bool silent_ = false;
    std::uint32_t device_ = 0;
};

}  // namespace fw
