// The game's six sound effects, synthesised: short, click-free (every sound
// ramps in and out) and well below full scale so overlapping plays do not clip.

#include "AssetArt.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kSampleRate;

std::vector<float> Blank(double seconds) {
    return std::vector<float>(static_cast<size_t>(seconds * kSampleRate + 0.5), 0.0f);
}

// Linear ramps at both ends.
void Ramps(std::vector<float>& s, double inSeconds, double outSeconds) {
    const size_t in = static_cast<size_t>(inSeconds * kSampleRate);
    const size_t out = static_cast<size_t>(outSeconds * kSampleRate);
    for (size_t i = 0; i < s.size(); ++i) {
        double g = 1.0;
        if (i < in) g = std::min(g, static_cast<double>(i) / in);
        if (i + out >= s.size()) g = std::min(g, static_cast<double>(s.size() - 1 - i) / out);
        s[i] = static_cast<float>(s[i] * g);
    }
}

// A struck bell: a few partials, each decaying on its own.
void AddBell(std::vector<float>& s, double start, double freq, double gain, const std::vector<double>& ratios,
             const std::vector<double>& amps, const std::vector<double>& decays) {
    const size_t first = static_cast<size_t>(start * kSampleRate);
    for (size_t i = first; i < s.size(); ++i) {
        double t = (i - first) * kDt;
        double attack = std::min(1.0, t / 0.002);
        double v = 0.0;
        for (size_t k = 0; k < ratios.size(); ++k)
            v += amps[k] * std::exp(-t / decays[k]) * std::sin(2.0 * kPi * freq * ratios[k] * t);
        s[i] += static_cast<float>(gain * attack * v);
    }
}

// Deterministic white noise in -1..1.
struct Noise {
    std::uint32_t state = 0x2011u;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};

}  // namespace

std::vector<float> MakeBallSnd() {
    // A short wooden "tock" with a bright tick on top.
    auto s = Blank(0.075);
    Noise noise;
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i * kDt;
        double f = 1150.0 - 2600.0 * t;  // a slight drop in pitch
        phase += 2.0 * kPi * f * kDt;
        double body = 0.55 * std::sin(phase) * std::exp(-t / 0.016);
        double tick = 0.22 * std::sin(2.0 * kPi * 2870.0 * t) * std::exp(-t / 0.006);
        double snap = 0.25 * noise.Next() * std::exp(-t / 0.0015);
        s[i] = static_cast<float>(0.75 * (body + tick + snap));
    }
    Ramps(s, 0.0008, 0.004);
    return s;
}

std::vector<float> MakeEndSnd() {
    // A falling, slightly growling tone over a soft burst: the ball is gone.
    auto s = Blank(0.9);
    Noise noise;
    double phase = 0.0, lp = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i * kDt;
        double f = 620.0 * std::exp(-t * 2.8) + 70.0;
        phase += 2.0 * kPi * f * kDt;
        double tone = std::tanh(2.5 * std::sin(phase)) * 0.32 * std::exp(-t / 0.5);
        double vib = 1.0 + 0.15 * std::sin(2.0 * kPi * 9.0 * t);
        lp += 0.08 * (noise.Next() - lp);  // one-pole low-pass: a dull rumble
        double burst = 1.6 * lp * std::exp(-t / 0.14);
        s[i] = static_cast<float>(tone * vib + burst);
    }
    Ramps(s, 0.004, 0.06);
    return s;
}

std::vector<float> MakeGameTargetSnd() {
    // Two quick bell strikes a fourth apart: a bright "ding-ding".
    auto s = Blank(0.5);
    const std::vector<double> ratios = {1.0, 2.0, 3.01, 4.17};
    const std::vector<double> amps = {1.0, 0.42, 0.22, 0.10};
    const std::vector<double> decays = {0.24, 0.12, 0.07, 0.04};
    AddBell(s, 0.0, 1567.98, 0.30, ratios, amps, decays);
    AddBell(s, 0.055, 2093.0, 0.30, ratios, amps, decays);
    Ramps(s, 0.0, 0.04);
    return s;
}

std::vector<float> MakeBeepSnd() {
    // Two short rising tones: "got it".
    auto s = Blank(0.2);
    auto tone = [&s](double start, double len, double freq) {
        const size_t a = static_cast<size_t>(start * kSampleRate);
        const size_t n = static_cast<size_t>(len * kSampleRate);
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            double t = i * kDt;
            double env = std::min({1.0, t / 0.004, (len - t) / 0.006});
            double v = std::sin(2.0 * kPi * freq * t) + 0.18 * std::sin(2.0 * kPi * 3.0 * freq * t);
            s[a + i] += static_cast<float>(0.36 * env * v);
        }
    };
    tone(0.0, 0.075, 987.77);
    tone(0.095, 0.095, 1318.51);
    return s;
}

std::vector<float> MakeSoundVolSnd() {
    // A clear, mid-pitched chime, to judge the loudness by.
    auto s = Blank(0.4);
    AddBell(s, 0.0, 880.0, 0.45, {1.0, 2.0, 3.0, 5.02}, {1.0, 0.30, 0.12, 0.05}, {0.28, 0.16, 0.09, 0.05});
    Ramps(s, 0.0, 0.03);
    return s;
}

std::vector<float> MakeSilenceSnd() { return Blank(0.1); }

bool WriteWav(const QString& path, const std::vector<float>& samples) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray out;
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8));
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (float v : samples) {
        double c = std::clamp(static_cast<double>(v), -1.0, 1.0);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0))));
    }
    return f.write(out) == out.size() && f.flush();
}

}  // namespace assetgen
