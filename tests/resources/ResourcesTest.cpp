// The picture and sound accessors: loading by name, caching, retrying
// pictures until they load, one attempt per sound, transparency marks and
// the end-of-run release.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "FolderItem.h"
#include "Picture.h"
#include "ResourceFolder.h"
#include "Resources.h"
#include "Sound.h"

using fw::FolderItem;
using fw::Picture;
using fw::Ref;
using fw::Sound;
namespace fs = std::filesystem;

namespace {

// Each row gives the file an accessor reads from the resource folder, the accessor, and the
// Transparent() value the tests expect on the picture it returns.
struct PictureAccessor {
    const char* file;
    Ref<Picture> (*get)();
    int transparent;
};

// Fourteen pictures, of which HoopPict, BallPict and EndPict alone expect 1; the transparency test
// checks these against both the loading call and the cached one.
const PictureAccessor kPictures[] = {
    {"BasePict.png", BasePict, 0},         {"GameTargetPict.png", GameTargetPict, 0},
    {"HoopPict.png", HoopPict, 1},         {"LimitUpPict.png", LimitUpPict, 0},
    {"LimitDnPict.png", LimitDnPict, 0},   {"LimitRtPict.png", LimitRtPict, 0},
    {"LimitLtPict.png", LimitLtPict, 0},   {"BallPict.png", BallPict, 1},
    {"EndPict.png", EndPict, 1},           {"DigitPict.png", DigitPict, 0},
    {"KeyConfigPict.png", KeyConfigPict, 0}, {"IconPict.png", IconPict, 0},
    {"QuorvatechPict.png", QuorvatechPict, 0}, {"TargetSystemPict.png", TargetSystemPict, 0},
};

struct SoundAccessor {
    const char* file;
    Ref<Sound> (*get)();
};

// Six sounds; with the fourteen pictures they make the twenty files the default-folder test
// expects.
const SoundAccessor kSounds[] = {
    {"BallSnd.wav", BallSnd},         {"EndSnd.wav", EndSnd},           {"GameTargetSnd.wav", GameTargetSnd},
    {"BeepSnd.wav", BeepSnd},         {"SoundVolSnd.wav", SoundVolSnd}, {"SilenceSnd.wav", SilenceSnd},
};

// The generated files beside the test program.
fs::path BuiltResources() {
    char buf[4096];
    // readlink does not end its result with a zero byte, so only the n bytes it reports are used;
    // a failure (negative n) gives an empty path and leaves just the relative name Resources.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return fs::path(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / "Resources";
}

// Every test starts with empty caches and its own, empty resource folder.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X's in place, so the template must be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/zorvelo-resources-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        UseResourceFolderForTesting(FolderItem::FromPath(dir_.string()));
        // With caches cleared after the folder change, nothing loaded by an earlier test can
        // answer a call, and each test decides for itself which files exist.
        ResetResourceCachesForTesting();
    }
    void TearDown() override {
        // Restores the state the accessors have outside tests; passing ec to remove_all keeps
        // teardown from throwing.
        UseDefaultResourceFolderForTesting();
        ResetResourceCachesForTesting();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Provide(const std::string& file) {
        // overwrite_existing lets a good copy replace a garbage, empty or truncated file written
        // earlier in the same test.
        fs::copy_file(BuiltResources() / file, dir_ / file, fs::copy_options::overwrite_existing);
    }
    void ProvideAll() {
        for (const auto& p : kPictures) Provide(p.file);
        for (const auto& s : kSounds) Provide(s.file);
    }
    void WriteGarbage(const std::string& file) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next accessor call.
        std::ofstream(dir_ / file, std::ios::binary) << "this is neither a PNG nor a WAV file";
    }
    fs::path dir_;
};

TEST_F(ResourcesTest, EveryAccessorLoadsItsFileOnceAndThenHandsOutTheSameObject) {
    ProvideAll();
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.file);
        Ref<Picture> first = p.get();
        ASSERT_TRUE(first);
        // With the file gone, a second opening would fail and return null, so an equal result
        // proves the later calls come from the cache.
        fs::remove(dir_ / p.file);  // no second opening: the file is no longer needed
        EXPECT_EQ(p.get(), first);
        EXPECT_EQ(p.get(), first);
    }
    for (const auto& s : kSounds) {
        SCOPED_TRACE(s.file);
        Ref<Sound> first = s.get();
        ASSERT_TRUE(first);
        fs::remove(dir_ / s.file);
        EXPECT_EQ(s.get(), first);
    }
}

TEST_F(ResourcesTest, APictureMissingAtFirstIsLoadedByTheFirstCallAfterItAppears) {
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.file);
        // Two failed calls before the file exists show that a missing picture is not remembered as
        // missing.
        EXPECT_FALSE(p.get());
        EXPECT_FALSE(p.get());
        Provide(p.file);
        Ref<Picture> loaded = p.get();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(p.get(), loaded);
    }
}

TEST_F(ResourcesTest, AnUnreadablePictureIsTriedAgainUntilAGoodFileReplacesIt) {
    WriteGarbage("HoopPict.png");
    EXPECT_FALSE(HoopPict());
    Provide("HoopPict.png");
    Ref<Picture> hoop = HoopPict();
    ASSERT_TRUE(hoop);
    // The transparency mark is set on the call that finally loads the file, even after a failed
    // first attempt.
    EXPECT_EQ(hoop->Transparent(), 1);
}

TEST_F(ResourcesTest, ASoundMissingOrUnreadableAtItsFirstCallStaysMissingForTheRun) {
    for (const auto& s : kSounds) {
        SCOPED_TRACE(s.file);
        // One failed first call is enough: the file appearing afterwards does not make the sound
        // load.
        EXPECT_FALSE(s.get());
        Provide(s.file);
        EXPECT_FALSE(s.get());
    }
    // The reset gives BeepSnd a fresh first attempt, so the second half checks the unreadable case
    // apart from the missing one.
    ResetResourceCachesForTesting();
    WriteGarbage("BeepSnd.wav");
    EXPECT_FALSE(BeepSnd());
    Provide("BeepSnd.wav");
    EXPECT_FALSE(BeepSnd());
}

TEST_F(ResourcesTest, OnlyTheBallTheRingAndTheEndAnimationAreMarkedTransparent) {
    ProvideAll();
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.file);
        Ref<Picture> pic = p.get();
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->Transparent(), p.transparent) << "in the call that loaded it";
        EXPECT_EQ(p.get()->Transparent(), p.transparent) << "and kept in the cache";
    }
}

// A file that cannot be loaded is named once, in one line of our own, however
// often its accessor is asked; the decoder itself stays quiet.
TEST_F(ResourcesTest, AFileThatCannotBeLoadedIsReportedOnce) {
    // Each case pairs a label, a function that leaves a file in one bad state, and the reason
    // expected in the error line.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        const char* why;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "missing"},
        {"empty", [this](const std::string& f) { std::ofstream(dir_ / f, std::ios::binary); }, "not a usable file"},
        {"truncated",
         [this](const std::string& f) {
             Provide(f);
             // Halving a real file's size leaves data the decoder cannot finish.
             fs::resize_file(dir_ / f, fs::file_size(dir_ / f) / 2);
         },
         "not a usable file"},
        {"not a picture or sound", [this](const std::string& f) { WriteGarbage(f); }, "not a usable file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetResourceCachesForTesting();
        // The previous case left a good DigitPict and damaged files, so the folder is emptied
        // before this case damages them again.
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        c.damage("DigitPict.png");
        c.damage("BeepSnd.wav");
        const std::string digits = (dir_ / "DigitPict.png").string(), beep = (dir_ / "BeepSnd.wav").string();

        testing::internal::CaptureStderr();
        // Thirty calls of each accessor must still produce just two lines, picture first and sound
        // second, in the order of the first calls.
        for (int tick = 0; tick < 30; ++tick) {
            EXPECT_FALSE(DigitPict());
            EXPECT_FALSE(BeepSnd());
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "zorvelo: cannot load " + digits + ": " + c.why +
                                                             "\nzorvelo: cannot load " + beep + ": " + c.why + "\n");
        // Still tried on every call: once good, it loads, and nothing is said.
        Provide("DigitPict.png");
        testing::internal::CaptureStderr();
        // The picture is still tried after its failure was reported, and a successful load adds
        // nothing to stderr.
        EXPECT_TRUE(DigitPict());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(ResourcesTest, WithoutAResourceFolderPicturesKeepTryingAndSoundsGiveUp) {
    // A null folder and a path to a folder that does not exist must behave alike.
    for (bool noFolder : {true, false}) {
        SCOPED_TRACE(noFolder ? "no folder at all" : "a folder that does not exist");
        ResetResourceCachesForTesting();
        UseResourceFolderForTesting(noFolder ? nullptr : FolderItem::FromPath((dir_ / "missing").string()));
        for (const auto& p : kPictures) EXPECT_FALSE(p.get()) << p.file;
        for (const auto& s : kSounds) EXPECT_FALSE(s.get()) << s.file;

        // The folder turns up later: pictures load, sounds stay missing.
        ProvideAll();
        // Pictures are tried on each call and find the new folder; the sounds have already had
        // their one attempt.
        UseResourceFolderForTesting(FolderItem::FromPath(dir_.string()));
        for (const auto& p : kPictures) EXPECT_TRUE(p.get()) << p.file;
        for (const auto& s : kSounds) EXPECT_FALSE(s.get()) << s.file;
    }
}

TEST_F(ResourcesTest, TheApplicationsOwnResourceFolderHoldsAllTwentyFiles) {
    // The application's real folder replaces the empty test folder, so every accessor must succeed
    // there.
    UseDefaultResourceFolderForTesting();
    ASSERT_TRUE(fw::ResourceFolder());
    for (const auto& p : kPictures) EXPECT_TRUE(p.get()) << p.file;
    for (const auto& s : kSounds) EXPECT_TRUE(s.get()) << s.file;
}

TEST_F(ResourcesTest, ReleasingTheSoundsDropsTheCachesButNotTheHoldersCopies) {
    ProvideAll();
    Ref<Sound> held = BeepSnd();
    ASSERT_TRUE(held);
    // Weak pointers watch the cached sounds without keeping them alive, so expired() shows whether
    // the cache dropped its reference.
    std::weak_ptr<Sound> others[6];
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(kSounds[i].get());
        others[i] = kSounds[i].get().shared();
    }
    Ref<Picture> base = BasePict();

    ReleaseCachedSounds();

    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(kSounds[i].file);
        EXPECT_FALSE(kSounds[i].get()) << "released, and not loaded again";
        // BeepSnd is skipped because held still owns it, which keeps its weak pointer from
        // expiring.
        if (std::string(kSounds[i].file) != "BeepSnd.wav") {
            EXPECT_TRUE(others[i].expired());
        }
    }
    EXPECT_TRUE(held) << "a holder's reference stays valid";
    // Setting the volume shows the held sound is still usable after the release.
    held->SetVolume(50);
    EXPECT_EQ(BasePict(), base) << "pictures are not released";
}

}  // namespace
