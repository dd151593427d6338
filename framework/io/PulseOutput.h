#pragma once

#include <atomic>
#include <vector>

#include "AudioOutput.h"

struct pa_context;
struct pa_io_event;
struct pa_mainloop;
struct pa_stream;

namespace fw {

// Playback on a PulseAudio server (PipeWire's too). The connection is kept
// for the whole run. Resting corks and flushes the stream, so the server
// stops asking for samples; after a long rest the stream goes, so that the
// sink can idle at its own pace. Resuming (making a stream where there is
// none) starts it with a buffer of the mixer. The server's loop runs on the
// audio thread, in WaitUntil.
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

    // After a failed Open, or once not Alive.
    bool Unanswered() const override { return unanswered_; }

    // Whether SDL_AUDIODRIVER leaves the choice of the server to us.
    static bool Wanted();
    // Seconds a rested stream stays corked before it is closed (tests
    // shorten it).
    static std::atomic<double>& CloseAfter();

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
    // When a corked stream goes (never on PipeWire).
    Clock::time_point CloseTime() const;
    bool keepCorked_ = false;
    bool asked_ = false;
    Clock::time_point closeAt_ = Clock::time_point::max();  // of a corked stream
    Clock::time_point lastRequest_{};                       // of a running stream
    std::vector<std::int16_t> buffer_;
};

}  // namespace fw
