#pragma once

#include <vector>

#include "AudioOutput.h"

struct pa_context;
struct pa_io_event;
struct pa_mainloop;
struct pa_stream;

namespace fw {

// Playback on a PulseAudio server (PipeWire's too). The connection is kept
// for the whole run; a stream exists only while sounds are heard: resuming
// makes one and starts it with a buffer of the mixer, resting closes it, so
// that the server's sink can idle. The server's loop runs on the audio
// thread, in WaitUntil.
class PulseOutput final : public AudioOutput {
public:
    PulseOutput() = default;
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool Open(int wakeFd, String& why) override;
    bool Resume(String& why) override;
    void Rest() override;
    bool Alive() override;
    void WaitUntil(Clock::time_point deadline) override;

    // After a failed Open: a server was there but did not answer in time
    // (stopped, hung). Anything else tried against it would wait as well.
    bool Unanswered() const { return unanswered_; }

    // Whether SDL_AUDIODRIVER leaves the choice of the server to us.
    static bool Wanted();

private:
    void Close();
    // Makes the stream, corked, and waits until the server has it.
    bool Connect(String& why);
    void Disconnect();
    // Runs the loop until `ready` or a failure, at most a few seconds.
    bool Settle(bool (*ready)(PulseOutput&), String& why);
    bool Failed() const;
    void Write(std::size_t bytes);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_io_event* wake_ = nullptr;
    bool resting_ = true;
    bool unanswered_ = false;
    std::vector<std::int16_t> buffer_;
};

}  // namespace fw
