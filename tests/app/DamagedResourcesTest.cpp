/*
 * Runs the whole game on a copied resource folder in which one file, or all twenty, are missing,
 * emptied, cut in half or replaced with text. It checks that nothing throws, that the chosen
 * volume is saved at quit, and that each damaged file is named at most once on stderr. SetUp
 * points the resource accessors at the fresh folder and empties their caches. TearDown undoes
 * both, so later tests load the built files again.
 */
#include "ShellTestFixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "Canvas.h"
#include "ExceptionCapture.h"
#include "KeyConfigWindow.h"
#include "Menu.h"
#include "PushButton.h"
#include "ResourceFolder.h"

using namespace fw;
namespace fs = std::filesystem;

namespace {

// These must be the twenty names the resource records use, because every file is copied from the
// built folder by this list.
const char* const kFiles[] = {
    "BasePict.png",  "GameTargetPict.png", "HoopPict.png",      "LimitUpPict.png",    "LimitDnPict.png",
    "LimitRtPict.png", "LimitLtPict.png",  "BallPict.png",      "EndPict.png",        "DigitPict.png",
    "KeyConfigPict.png", "IconPict.png",   "QuorvatechPict.png", "TargetSystemPict.png", "BallSnd.wav",
    "EndSnd.wav",    "GameTargetSnd.wav",  "BeepSnd.wav",       "SoundVolSnd.wav",    "SilenceSnd.wav",
};

enum class Damage { Missing, Empty, Truncated, Garbage };

// The whole game run on a copy of the resource folder in which some files
// are missing or damaged.
class DamagedResourcesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The framework folder is read before the override is set, and it is the source of the
        // copies.
        Ref<FolderItem> built = ResourceFolder();
        ASSERT_TRUE(built);
        builtDir = built->NativePath();
        resourceDir = TestFolder() / "Resources";
        fs::create_directory(resourceDir);
        UseResourceFolderForTesting(FolderItem::FromPath(resourceDir.string()));
        // Without the reset, pictures and sounds cached by earlier tests would bypass the damaged
        // copies.
        ResetResourceCachesForTesting();
    }
    void TearDown() override {
        ShellTest::TearDown();
        UseDefaultResourceFolderForTesting();
        ResetResourceCachesForTesting();
    }

    // Every file as built, except `damaged`, which is spoilt as `how` says.
    void Provide(const std::vector<std::string>& damaged, Damage how) {
        for (const char* file : kFiles) {
            const fs::path to = resourceDir / file;
            // Every file is copied afresh, which overwrites the previous case's damage, so only
            // the named files end up spoilt. Example for Truncated: a 1000-byte file becomes 500
            // bytes.
            fs::copy_file(builtDir / file, to, fs::copy_options::overwrite_existing);
            if (std::find(damaged.begin(), damaged.end(), file) == damaged.end()) continue;
            switch (how) {
                case Damage::Missing: fs::remove(to); break;
                case Damage::Empty: fs::resize_file(to, 0); break;
                case Damage::Truncated: fs::resize_file(to, fs::file_size(to) / 2); break;
                case Damage::Garbage: std::ofstream(to, std::ios::binary | std::ios::trunc) << "no picture, no sound"; break;
            }
        }
    }

    // Start, a whole game, the About box with its logo, the key dialog, a
    // volume sample, and quit.
    void PlayEverything() {
        Boot();
        UntilReady();
        Field()->GameStart();
        UntilGameEnds();

        Ref<class AboutWindow> about = AboutWindow();
        // Entering and leaving the icon asks for both the logo and icon pictures.
        about->AppIcon()->Event_MouseEnter();
        about->AppIcon()->Event_MouseExit();
        Ticks(3);
        about->Close();

        Ref<class KeyConfigWindow> keys = KeyConfigWindow();
        Keyboard::SetKeyState(0, true);
        Ticks(10);
        Keyboard::SetKeyState(0, false);
        keys->CancelButton()->Push();

        MenuBar::UpdateMenus();
        // Level 3 is stored as the letter "D", which the saved-file check below expects.
        ASSERT_TRUE(MenuBar::ChooseItem(GameMenuSoundVol(3)));
        Ticks(3);
        Quit();
    }

    fs::path builtDir, resourceDir;
};

TEST_F(DamagedResourcesTest, TheGameRunsAndQuitsWithoutWhatItCannotLoad) {
    struct Case {
        const char* what;
        Damage how;
    };
    const Case cases[] = {{"missing", Damage::Missing},
                          {"empty", Damage::Empty},
                          {"truncated", Damage::Truncated},
                          {"neither picture nor sound", Damage::Garbage}};
    std::vector<std::string> all(std::begin(kFiles), std::end(kFiles));
    for (const Case& c : cases) {
        // Each kind of damage runs twice, on the digit strip alone and then on all twenty files,
        // for eight runs in all.
        for (const auto& damaged : {std::vector<std::string>{"DigitPict.png"}, all}) {
            SCOPED_TRACE(std::string(c.what) + (damaged.size() == 1 ? ": the digit strip" : ": all twenty files"));
            Provide(damaged, c.how);
            ExceptionCapture exceptions;
            // Captures the messages ReportNotLoaded prints while the game runs.
            testing::internal::CaptureStderr();
            PlayEverything();
            const std::string said = testing::internal::GetCapturedStderr();

            EXPECT_TRUE(exceptions.messages.empty()) << exceptions.messages.front();
            const std::optional<std::string> saved = FileBytes();
            ASSERT_TRUE(saved) << "the settings are saved at quit";
            // The first 14 characters cover the file prefix, the chosen letter and the stored data
            // that follows it.
            EXPECT_EQ(saved->substr(0, 14), "00D12312412512") << "with the volume chosen";
            // A damaged file is named once when it is first asked for (the
            // lamp and beep sounds may never be), never again.
            for (const std::string& file : damaged) {
                const std::string path = (resourceDir / file).string();
                size_t count = 0;
                // Counts each place where the full path is followed by a colon, which is how a
                // report names a file inside an existing folder.
                for (size_t at = said.find(path + ":"); at != std::string::npos; at = said.find(path + ":", at + 1))
                    ++count;
                EXPECT_LE(count, 1u) << file;
                // The digit strip is certainly asked for during play, so it must be named exactly
                // once. Other files may never be requested.
                if (file == "DigitPict.png") {
                    EXPECT_EQ(count, 1u) << file;
                }
            }
            // Image decoding problems must not print their own diagnostics.
            EXPECT_EQ(said.find("libpng"), std::string::npos) << said;
            // Each case restarts the fixture, so the next Provide gets a new folder and empty
            // caches.
            TearDown();
            SetUp();
        }
    }
}

}  // namespace
