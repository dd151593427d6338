#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ApplPreferences.h"
#include "Appl.h"
#include "Clock.h"
#include "EventLoop.h"
#include "FolderItem.h"
#include "GameField.h"
#include "Keyboard.h"
#include "MainWindow.h"
#include "MenuBar.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "Sound.h"
#include "SoundPlayer.h"
#include "Startup.h"
#include "TempFolder.h"
#include "VirtualTimeTest.h"
#include "Window.h"

// A sound player that notes what the shell plays at once (with the level it
// plays at) and what it queues, and still does both for real.
class RecordingPlayer : public SoundPlayer {
public:
    struct PlayCall {
        fw::Ref<fw::Sound> sound;
        fw::Int32 level;
    };
    void Play(const fw::Ref<fw::Sound>& sound) override {
        calls.push_back({sound, RefVolume()});
        SoundPlayer::Play(sound);
    }
    void PushQueue(const fw::Ref<fw::Sound>& sound, fw::Int32 priority) override {
        pushed.push_back(sound.get());
        SoundPlayer::PushQueue(sound, priority);
    }
    std::vector<PlayCall> calls;
    std::vector<fw::Sound*> pushed;
};

// The whole shell started as the program starts it, on the virtual clock.
// Each test has a new folder of its own that holds its empty Preferences
// folder (XDG_CONFIG_HOME) and the temporary folder (TMPDIR) where saving
// makes its shadow files, so tests running at the same time never meet; the
// variables are put back and the folder removed afterwards. A test that
// wants several starts calls TearDown() and SetUp() between them.
class ShellTest : public VirtualTimeTest {
protected:
    static constexpr double kTickMs = 33.0;

    void SetUp() override {
        VirtualTimeTest::SetUp();
        testFolder_.emplace("zorvelo-shell");
        configDir = testFolder_->Path() / "config";
        const std::filesystem::path tmpDir = testFolder_->Path() / "tmp";
        std::filesystem::create_directory(configDir);
        std::filesystem::create_directory(tmpDir);
        configEnv_.emplace("XDG_CONFIG_HOME", configDir.c_str());
        tmpEnv_.emplace("TMPDIR", tmpDir.c_str());
        fw::Keyboard::ClearKeyState();
    }

    void TearDown() override {
        if (fw::Ref<Appl> app = App(); app && app->IsOpened() && !app->HasQuit()) app->Quit();
        while (fw::Window::WindowCount() > 0) fw::Window::WindowAt(0)->CloseForQuit();
        main = nullptr;
        _ReleaseModuleObjects();
        ResetResourceCachesForTesting();
        fw::EventLoop::ProcessPending();
        fw::Keyboard::ClearKeyState();
        fw::Window::ClearSimulatedMousePosition();
        tmpEnv_.reset();
        configEnv_.reset();
        testFolder_.reset();
        VirtualTimeTest::TearDown();
    }

    // The test's own folder, removed after it: a place for anything else
    // the test needs on disk.
    const std::filesystem::path& TestFolder() const { return testFolder_->Path(); }

    std::filesystem::path PrefsFile() const { return configDir / "Zorveloの設定"; }

    // The preferences file holding `data` as the program writes it.
    void WriteSettings(const std::string& data) { WriteFileBytes("00" + data); }
    // Written with the program's own type and creator, as it writes them.
    void WriteFileBytes(const std::string& bytes) {
        {
            std::ofstream out(PrefsFile(), std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        fw::Ref<fw::FolderItem> f = fw::FolderItem::FromPath(PrefsFile().string());
        ASSERT_TRUE(f->SetMacType("PREF"));
        ASSERT_TRUE(f->SetMacCreator("Zvro"));
    }
    std::optional<std::string> FileBytes() const {
        std::ifstream in(PrefsFile(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The start-up sequence and the application's opening, as main() runs
    // them before its event loop.
    void Boot() {
        _Startup();
        App()->Start();
        main = MainWindow();
    }

    // Puts a recording player in place of the application's own.
    fw::Ref<RecordingPlayer> RecordSounds() {
        fw::Ref<RecordingPlayer> player = fw::New<RecordingPlayer>();
        App()->ItsSoundPlayer = player;
        return player;
    }

    fw::String Data() const { return App()->ItsPrefs->GetData(); }
    fw::Ref<GameField> Field() const { return main->TheGameField(); }

    void Ticks(int n) { fw::VirtualTime::AdvanceMs(kTickMs * n); }
    // Runs the game until it waits for a start.
    void UntilReady(double maxMs = 10000) {
        ASSERT_TRUE(fw::VirtualTime::RunUntil([&] { return Field()->IsStartReady(); }, maxMs * 1000.0))
            << "the game never became ready";
    }
    // Runs a started game through to its end.
    void UntilGameEnds(double maxMs = 30 * 60 * 1000.0) {
        ASSERT_TRUE(fw::VirtualTime::RunUntil([&] { return !Field()->IsStartReady(); }, 2000.0 * 1000.0))
            << "the game never started";
        UntilReady(maxMs);
    }

    void Quit() { App()->Quit(); }

    std::filesystem::path configDir;
    fw::Ref<class MainWindow> main;

private:
    std::optional<TempFolder> testFolder_;
    std::optional<ScopedEnv> configEnv_;
    std::optional<ScopedEnv> tmpEnv_;
};
