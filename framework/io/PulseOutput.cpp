#include "PulseOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "AudioSystem.h"

namespace fw {
namespace {

constexpr std::uint32_t kFrameBytes = 2 * sizeof(std::int16_t);
constexpr std::uint32_t FramesIn(int milliseconds) {
    return std::uint32_t(AudioSystem::SampleRate * milliseconds / 1000);
}
// The latency asked of the server: a sound played while the stream runs is
// heard after at most about this much. The server asks for more samples
// each kRequest and keeps a part of the rest in the sink; what is left is
// room for the audio thread to come late under load without a gap. Smaller
// requests cost the game and the server hundreds more wakeups a second.
constexpr std::uint32_t kTargetBytes = FramesIn(30) * kFrameBytes;
constexpr std::uint32_t kRequestBytes = FramesIn(8) * kFrameBytes;
// Silence ahead of the sound that starts the stream. A starting stream
// makes the server take back what the sink had mixed ahead (at most about
// half the target), and what it takes back is lost wherever the sink
// cannot rewrite it: the lead is lost instead of the sound's attack.
constexpr std::uint32_t kLeadBytes = FramesIn(15) * kFrameBytes;
constexpr auto kSettleLimit = std::chrono::seconds(3);
// Seconds a rested stream stays corked before it goes: a sound within them
// resumes it at once on any sink.
constexpr double kCloseAfter = 20.0;

void OnWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) { AudioOutput::DrainWake(fd); }

}  // namespace

PulseOutput::~PulseOutput() { Close(); }

bool PulseOutput::Wanted() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!driver || !*driver) return true;
    String list = driver;
    for (char& c : list) c = char(std::tolower(static_cast<unsigned char>(c)));
    return list.find("pulse") != String::npos;
}

bool PulseOutput::Open(int wakeFd, String& why) {
    loop_ = pa_mainloop_new();
    if (!loop_) {
        why = "cannot make the sound server's loop";
        return false;
    }
    pa_mainloop_api* api = pa_mainloop_get_api(loop_);
    wake_ = api->io_new(api, wakeFd, PA_IO_EVENT_INPUT, OnWake, nullptr);
    context_ = pa_context_new(api, "Zorvelo");
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        why = context_ ? pa_strerror(pa_context_errno(context_)) : "cannot make a sound server context";
        Close();
        return false;
    }
    if (!Settle([](PulseOutput& o) { return pa_context_get_state(o.context_) == PA_CONTEXT_READY; }, why)) {
        Close();
        return false;
    }
    // PipeWire runs nothing for a corked stream, so there it is never
    // closed: a stream made anew there starts tens of milliseconds late.
    auto onInfo = [](pa_context*, const pa_server_info* info, void* self) {
        auto* output = static_cast<PulseOutput*>(self);
        output->keepCorked_ = info && info->server_name && std::strstr(info->server_name, "PipeWire");
        output->asked_ = true;
    };
    asked_ = false;
    if (pa_operation* op = pa_context_get_server_info(context_, onInfo, this)) pa_operation_unref(op);
    if (!Settle([](PulseOutput& o) { return o.asked_; }, why)) {
        Close();
        return false;
    }
    // The stream is there, corked, before the first sound, which then only
    // has to start it.
    if (!Connect(why)) {
        Close();
        return false;
    }
    closeAt_ = CloseTime();
    return true;
}

bool PulseOutput::Connect(String& why) {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(AudioSystem::SampleRate), 2};
    stream_ = pa_stream_new(context_, "Zorvelo", &spec, nullptr);
    if (!stream_) {
        why = pa_strerror(pa_context_errno(context_));
        Disconnect();
        return false;
    }
    pa_stream_set_write_callback(stream_, OnWrite, this);
    // Asked of the server for this stream's latency; the stream starts
    // corked until Resume has written its first samples.
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = kTargetBytes;
    attr.prebuf = kLeadBytes;  // it plays as soon as Resume has written
    attr.minreq = kRequestBytes;
    attr.fragsize = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    resting_ = true;
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
        !Settle([](PulseOutput& o) { return pa_stream_get_state(o.stream_) == PA_STREAM_READY; }, why)) {
        if (why.empty()) why = pa_strerror(pa_context_errno(context_));
        Disconnect();
        return false;
    }
    return true;
}

void PulseOutput::Disconnect() {
    closeAt_ = Clock::time_point::max();
    if (!stream_) return;
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

bool PulseOutput::Settle(bool (*ready)(PulseOutput&), String& why) {
    const Clock::time_point limit = Clock::now() + kSettleLimit;
    while (!ready(*this)) {
        if (Failed()) {
            why = pa_strerror(pa_context_errno(context_));
            return false;
        }
        if (Clock::now() >= limit) {
            why = "the sound server does not answer";
            unanswered_ = true;
            return false;
        }
        if (AudioSystem::Ending()) {
            why = "the program ends";
            return false;
        }
        WaitUntil(limit);
    }
    return true;
}

bool PulseOutput::Resume(String& why) {
    if (!Alive() || (!stream_ && !Connect(why))) {
        if (why.empty()) why = context_ ? pa_strerror(pa_context_errno(context_)) : "not connected";
        return false;
    }
    resting_ = false;
    closeAt_ = Clock::time_point::max();
    lastRequest_ = Clock::now();
    // The stream starts with the lead and one request's worth of the mixer,
    // so that the sound that woke it is the first thing heard, whole, and a
    // sound played a moment later is mixed at the next request rather than
    // behind a whole buffer mixed ahead.
    buffer_.assign(kLeadBytes / sizeof(std::int16_t), 0);
    pa_stream_write(stream_, buffer_.data(), kLeadBytes, nullptr, 0, PA_SEEK_RELATIVE);
    Write(kRequestBytes);
    if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
    return true;
}

void PulseOutput::Rest() {
    resting_ = true;
    if (!Alive() || !stream_) return;
    if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
    // What is still buffered is silence; left there, it would delay the
    // next sound by the buffer's length.
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
    closeAt_ = CloseTime();
}

PulseOutput::Clock::time_point PulseOutput::CloseTime() const {
    if (keepCorked_) return Clock::time_point::max();
    const std::chrono::duration<double> after(CloseAfter().load());
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(after);
}

bool PulseOutput::Failed() const {
    const pa_context_state_t context = pa_context_get_state(context_);
    if (context == PA_CONTEXT_FAILED || context == PA_CONTEXT_TERMINATED) return true;
    if (!stream_) return false;
    const pa_stream_state_t stream = pa_stream_get_state(stream_);
    return stream == PA_STREAM_FAILED || stream == PA_STREAM_TERMINATED;
}

bool PulseOutput::Alive() {
    if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return false;
    if (!stream_) return true;
    // A running stream is asked for samples every few milliseconds; a
    // server that has stopped asking (stopped, hung) never says so.
    if (!resting_ && Clock::now() - lastRequest_ > kSettleLimit) {
        unanswered_ = true;
        return false;
    }
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseOutput::WaitUntil(Clock::time_point deadline) {
    if (!loop_) return;
    // A corked stream still holds the sink to its short latency: where the
    // server does not suspend idle sinks, that wakes it hundreds of times a
    // second for nobody. After a long rest the stream goes; the next sound
    // makes a new one.
    if (stream_ && closeAt_ != Clock::time_point::max()) {
        if (Clock::now() >= closeAt_) Disconnect();
        else deadline = std::min(deadline, closeAt_);
    }
    int timeout = -1;
    if (deadline != Clock::time_point::max())
        timeout = int(std::clamp<long long>(
            std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count(), 0, 60'000'000));
    if (pa_mainloop_prepare(loop_, timeout) < 0) return;
    if (pa_mainloop_poll(loop_) < 0) return;
    pa_mainloop_dispatch(loop_);
}

std::atomic<double>& PulseOutput::CloseAfter() {
    static std::atomic<double> seconds{kCloseAfter};
    return seconds;
}

void PulseOutput::Write(std::size_t bytes) {
    bytes -= bytes % kFrameBytes;
    if (bytes == 0) return;
    buffer_.resize(bytes / sizeof(std::int16_t));
    AudioSystem::Fill(buffer_.data(), buffer_.size());
    pa_stream_write(stream_, buffer_.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
}

void PulseOutput::OnWrite(pa_stream*, std::size_t bytes, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    output->lastRequest_ = Clock::now();
    // A resting stream is corked: what it asks for is mixed when it resumes.
    if (!output->resting_) output->Write(bytes);
}

void PulseOutput::Close() {
    Disconnect();
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (wake_) {
        pa_mainloop_get_api(loop_)->io_free(wake_);
        wake_ = nullptr;
    }
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

}  // namespace fw
