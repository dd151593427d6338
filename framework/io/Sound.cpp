/*
 * Loads a WAV file into 16-bit samples and plays or stops them through AudioSystem. A file is read
 * whole and checked for a complete RIFF WAVE layout before the decoder sees it. A Sound owns its
 * samples, and AudioSystem identifies plays by those samples, which is why the destructor stops
 * them first.
 */
#include "Sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "AudioSystem.h"
#include "WavDecoder.h"

namespace fw {
namespace {

// Only regular files are read; a read cut short by a signal is retried, and any other read error
// makes the load fail.
bool ReadFile(const String& path, String& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

std::uint32_t Le32(const String& b, size_t at) {
    auto u = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

// A RIFF WAVE file whose format chunk and whole data chunk are present. SDL
// would accept a cut-off data chunk and play what is left of it.
bool CompleteWave(const String& b) {
    // The size field at offset 4 is not checked; only the chunks are walked.
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    bool format = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        std::uint64_t length = Le32(b, at + 4);
        bool whole = at + 8 + length <= b.size();
        if (b.compare(at, 4, "fmt ") == 0) {
            if (!whole || length < 16) return false;
            format = true;
        } else if (b.compare(at, 4, "data") == 0) {
            return format && whole && length > 0;
        }
        // Chunks are padded to an even length: a 5-byte chunk is followed by one pad byte, so the
        // next one starts 14 bytes on.
        at += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace

Ref<Sound> Sound::Load(const String& path) {
    String bytes;
    if (!ReadFile(path, bytes) || !CompleteWave(bytes)) return nullptr;
    // The audio system is opened before decoding, so its output is in place once a sound exists.
    AudioSystem::Open();
    std::vector<std::int16_t> samples;
    if (!WavDecoder::Decode(bytes.data(), bytes.size(), samples)) return nullptr;
    return New<Sound>(std::move(samples));
}

Sound::Sound(std::vector<std::int16_t> samples)
    : samples_(std::move(samples)), audible_(AudioSystem::AudibleLength(samples_)) {}

Sound::~Sound() {
    // Ends this sound's copies still playing before its samples go.
    AudioSystem::StopPlays(samples_);
}

// 0 and below is silent and 100 and above is full; values between are scaled to the mixer's range,
// rounded to the nearest step.
Int32 Sound::MixerVolume(Int32 volume) {
    if (volume <= 0) return 0;
    if (volume >= 100) return AudioSystem::MaxVolume;
    return (volume * AudioSystem::MaxVolume + 50) / 100;
}

void Sound::SetVolume(Int32 volume) { volume_ = volume < 0 ? 0 : volume > 100 ? 100 : volume; }

// Every channel busy: the play is dropped.
Int32 Sound::Play() { return AudioSystem::StartPlay(samples_, audible_, MixerVolume(volume_)); }

void Sound::Stop() { AudioSystem::StopPlays(samples_); }

}  // namespace fw
