// sound_probe's verdict on a recording (scripts/bench-sound.sh): a delay is
// only as true as the recording's clock, so one that fell behind the clock
// while a play was on its way must say it is not valid, and a recording
// that only jittered, or fell behind away from any play, must stay valid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "SoundMarks.h"
#include "TempFolder.h"

namespace {

constexpr double Start = 100.0;     // the clock time of the first sample
constexpr double End = 104.0;       // and of the last
constexpr double Play = 102.0;      // the one play
constexpr double ToneAt = 102.010;  // its tone reaches the sink
constexpr long ToneFrames = 4410;

struct Recording {
    std::vector<std::pair<long, double>> deliveries;  // samples so far, arrival
    std::vector<std::int16_t> samples;
};

// How the monitor hands the samples over.
struct Case {
    const char* name;
    long block = 256;        // samples a delivery brings
    double holdAt = 0;       // deliveries due in [holdAt, holdAt + holdFor) come at its end
    double holdFor = 0;
    double lostAt = 0;       // the samples of [lostAt, lostAt + lostFor) never come
    double lostFor = 0;
    double endsAt = 1e9;     // no delivery after this
    bool valid = true;
    bool toneFound = true;
};

Recording Make(const Case& c) {
    Recording r;
    const double rate = soundmarks::Rate;
    // The clock time each recorded sample was made at.
    std::vector<double> made;
    for (long i = 0;; ++i) {
        double t = Start + static_cast<double>(i) / rate;
        if (c.lostFor > 0 && t >= c.lostAt) t += c.lostFor;
        if (t > End) break;
        made.push_back(t);
        const long tone = std::lround((t - ToneAt) * rate);
        r.samples.push_back(tone >= 0 && tone < ToneFrames ? soundmarks::Sample(0, tone) : 0);
    }
    const long count = static_cast<long>(made.size());
    for (long from = 0; from + c.block <= count; from += c.block) {
        double arrival = made[static_cast<size_t>(from + c.block - 1)] + 1 / rate + 0.002;
        if (arrival >= c.holdAt && arrival < c.holdAt + c.holdFor) arrival = c.holdAt + c.holdFor;
        if (arrival > c.endsAt) break;
        r.deliveries.emplace_back(from + c.block, arrival);
    }
    r.samples.resize(static_cast<size_t>(r.deliveries.empty() ? 0 : r.deliveries.back().first));
    return r;
}

void Write(const std::string& path, const Recording& r, double stopped) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%.6f %zu %.6f\n", Start, r.deliveries.size(), stopped);
    for (const auto& [count, t] : r.deliveries) std::fprintf(f, "%ld %.6f\n", count, t);
    std::fwrite(r.samples.data(), 2, r.samples.size(), f);
    ASSERT_EQ(std::fclose(f), 0);
}

// The probe's "key value" line for the recording.
std::map<std::string, std::string> Measure(const Case& c) {
    TempFolder folder("sound-probe-test-");
    const std::string plays = (folder.Path() / "plays").string(), rec = (folder.Path() / "rec").string(),
                      out = (folder.Path() / "out").string();
    std::ofstream(plays) << "102.000000 0 " << ToneFrames << " 100\n";
    Write(rec, Make(c), End + 0.01);
    const ChildRun run =
        RunChild({"/bin/sh", "-c", std::string(ZORVELO_SOUND_PROBE) + " delays " + plays + " " + rec + " >" + out},
                 {{"SOUND_PROBE_VERBOSE", std::nullopt}}, 30000);
    EXPECT_TRUE(run.finished && run.exited && run.exitStatus == 0) << run.err;
    std::ifstream in(out);
    std::map<std::string, std::string> fields;
    for (std::string key, value; in >> key >> value;) fields[key] = value;
    return fields;
}

TEST(SoundProbeTest, ARecordingThatFellBehindTheClockAtAPlayIsNotValid) {
    const Case cases[] = {
        {.name = "on time"},
        {.name = "in blocks of 4096 samples", .block = 4096},
        {.name = "held up 30 ms as the tone came", .holdAt = ToneAt - 0.01, .holdFor = 0.03},
        {.name = "held up 1 s before the play, then caught up", .holdAt = 100.5, .holdFor = 1.0},
        {.name = "held up 2 s as the tone came, then caught up", .holdAt = Play - 0.1, .holdFor = 2.0, .valid = false},
        {.name = "1 s of samples lost before the play", .lostAt = 100.9, .lostFor = 1.0, .valid = false},
        {.name = "no samples from before the play on", .endsAt = 101.5, .valid = false, .toneFound = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fields = Measure(c);
        EXPECT_EQ(fields.count("plays") ? fields.at("plays") : "", "1");
        EXPECT_EQ(fields.count("lost") ? fields.at("lost") : "", c.toneFound ? "0" : "1");
        EXPECT_EQ(fields.count("valid") ? fields.at("valid") : "", c.valid ? "yes" : "no")
            << "behind_ms " << (fields.count("behind_ms") ? fields.at("behind_ms") : "");
    }
}

}  // namespace
