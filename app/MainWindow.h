#pragma once

#include "MenuItem.h"
#include "Ref.h"
#include "Types.h"
#include "Window.h"

class GameField;
class KeyDispatcher;
class PeriodicTimer;

// The game window "Zorvelo" (350 by 350, open for the whole run): the
// playing field, the game's time base and the typed-key dispatcher. Each
// timer action is one game tick; Return, Enter, "T" and the Game menu's
// start item request a start; the settings it owns (keys, record, timing
// mode) move between the field and the preferences data string. Closing it
// closes every other window, and the application then quits.
class MainWindow : public fw::Window {
public:
    MainWindow();
    ~MainWindow() override;

    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();

    fw::Ref<GameField> TheGameField() const;
    fw::Ref<PeriodicTimer> GameHeltz() const;
    fw::Ref<KeyDispatcher> TheKeyDispatcher() const;

    virtual void TheGameField_RecordUpdated(GameField& sender);
    virtual void TheGameField_Created(GameField& sender);
    virtual void GameHeltz_PeriodicAction(PeriodicTimer& sender, fw::Int32 loadRate);
    virtual void TheKeyDispatcher_ReturnKey(KeyDispatcher& sender);
    virtual void TheKeyDispatcher_EnterKey(KeyDispatcher& sender);

    // The items of the window's menu bar, by name.
    fw::Ref<fw::MenuItem> UntitledMenu0() const;
    fw::Ref<fw::MenuItem> HelpApp() const;
    fw::Ref<fw::AppleMenuItem> AppleAbout() const;
    fw::Ref<fw::MenuItem> UntitledMenu1() const;
    fw::Ref<fw::MenuItem> GameMenuSound() const;
    fw::Ref<fw::MenuItem> GameMenuSoundVol(fw::Int32 index) const;
    fw::Ref<fw::MenuItem> UntitledSeparator() const;
    fw::Ref<fw::MenuItem> GameMenuThread() const;
    fw::Ref<fw::MenuItem> GameMenuKeyConfig() const;
    fw::Ref<fw::MenuItem> UntitledMenu2() const;
    fw::Ref<fw::MenuItem> GameMenuStart() const;
    fw::Ref<fw::MenuItem> UntitledMenu3() const;
    fw::Ref<fw::MenuItem> EditClear() const;
    fw::Ref<fw::MenuItem> EditPaste() const;
    fw::Ref<fw::MenuItem> EditCopy() const;
    fw::Ref<fw::MenuItem> EditCut() const;
    fw::Ref<fw::MenuItem> UntitledMenu4() const;
    fw::Ref<fw::MenuItem> EditUndo() const;
    fw::Ref<fw::MenuItem> UntitledMenu5() const;
    fw::Ref<fw::QuitMenuItem> FileQuit() const;
    fw::Ref<fw::MenuItem> UntitledMenu6() const;
    fw::Ref<fw::MenuItem> FileClose() const;

    void AddMenuHandlers() override;
    // Starts a game on Return, Enter, "t" or "T" while the game waits for
    // one; never reports a key as handled.
    bool Event_KeyDown(const fw::String& key) override;
    void Event_EnableMenuItems() override;
    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    virtual bool _GameMenuStart_Action();
    virtual bool _GameMenuKeyConfig_Action();
    // Switches the time base between timer mode and thread mode.
    virtual bool _GameMenuThread_Action();
};

// The open game window, or a new one (built and opened).
fw::Ref<class MainWindow> MainWindow();
