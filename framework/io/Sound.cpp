#include "Sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "AudioSystem.h"

namespace fw {
namespace {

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
        at += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace

Ref<Sound> Sound::Load(const String& path) {
    String bytes;
    if (!ReadFile(path, bytes) || !CompleteWave(bytes)) return nullptr;
    if (!AudioSystem::Open()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) return nullptr;
    return New<Sound>(chunk);
}

Sound::~Sound() {
    // Halts this sound's copies still playing before its samples go.
    if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

Int32 Sound::MixerVolume(Int32 volume) {
    if (volume <= 0) return 0;
    if (volume >= 100) return MIX_MAX_VOLUME;
    return (volume * MIX_MAX_VOLUME + 50) / 100;
}

void Sound::SetVolume(Int32 volume) { volume_ = volume < 0 ? 0 : volume > 100 ? 100 : volume; }

Int32 Sound::Play() {
    if (!chunk_ || !AudioSystem::IsOpen()) return -1;
    // Only this thread starts plays, so a channel seen free stays free until
    // we start on it; its volume is set before the sound begins.
    Int32 channels = Mix_AllocateChannels(-1);
    for (Int32 ch = 0; ch < channels; ++ch) {
        if (Mix_Playing(ch)) continue;
        Mix_Volume(ch, MixerVolume(volume_));
        return Mix_PlayChannel(ch, static_cast<Mix_Chunk*>(chunk_), 0) < 0 ? -1 : ch;
    }
    return -1;  // every channel busy: the play is dropped
}

void Sound::Stop() {
    if (!chunk_ || !AudioSystem::IsOpen()) return;
    Int32 channels = Mix_AllocateChannels(-1);
    for (Int32 ch = 0; ch < channels; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk_) Mix_HaltChannel(ch);
}

}  // namespace fw
