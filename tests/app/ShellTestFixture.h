#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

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
#include "Startup.h"
#include "VirtualTimeTest.h"
#include "Window.h"

// The whole shell started as the program starts it, on the virtual clock,
// with its own empty Preferences folder (XDG_CONFIG_HOME) per test.
class ShellTest : public VirtualTimeTest {
protected:
    static constexpr double kTickMs = 33.0;

    void SetUp() override {
        VirtualTimeTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfig_ = old ? std::optional<std::string>(old) : std::nullopt;
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvelo-shell-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        configDir = pattern;
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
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
        if (oldConfig_) setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(configDir, ec);
        VirtualTimeTest::TearDown();
    }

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
    std::optional<std::string> oldConfig_;
};
