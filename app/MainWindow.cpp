/*
 * Builds and runs the game window. Layout installs the menu bar and a fixed 350 by 350 frame.
 * CreateControls adds the game field, the game timer and a key dispatcher. Event_Open loads the
 * key codes, the record and the timing mode from the preferences before it starts the timer. Each
 * tick advances the game one step, redraws at once and then plays the queued sounds. The record,
 * key codes and timing mode flow back into the shared preferences store, and closing this window
 * by hand also closes the other windows.
 */
#include "MainWindow.h"

#include "ApplPreferences.h"
#include "Appl.h"
#include "GameField.h"
#include "KeyConfigWindow.h"
#include "KeyDispatcher.h"
#include "Menu.h"
#include "PeriodicTimer.h"
#include "PropertyValue.h"
#include "SettingsLayout.h"
#include "SoundPlayer.h"
#include "Strings.h"
#include "Thread.h"
#include "UtilModule.h"

using namespace fw;

namespace {

// The window is exactly as large as the game field, 350 by 350, and equal min and max values with
// Resizeable false keep it that size.
void ApplyWindowRecord(Window& w) {
    ApplyRecord(w, {
        {"Placement", Int32(2)},
        {"Width", Int32(350)},
        {"Height", Int32(350)},
        {"MinWidth", Int32(350)},
        {"MinHeight", Int32(350)},
        {"MaxWidth", Int32(350)},
        {"MaxHeight", Int32(350)},
        {"Frame", Int32(0)},
        {"Composite", false},
        {"HasBackColor", false},
        {"BackColor", Int32(0xFFFFFF)},
        {"Title", String("Zorvelo")},
        {"Visible", true},
        {"FullScreen", false},
        {"MenuBarVisible", true},
        {"CloseButton", true},
        {"Resizeable", false},
        {"LiveResize", true},
        {"MaximizeButton", false},
        {"MinimizeButton", true},
        {"MacProcID", Int32(0)},
    });
}

// Unlike the other records, this one sets no Name property, so the control is known only by the
// name passed to AddControl.
void ApplyGameFieldRecord(GameField& field) {
    ApplyRecord(field, {
        {"Left", Int32(0)},
        {"Top", Int32(0)},
        {"Width", Int32(350)},
        {"Height", Int32(350)},
        {"EraseBackground", true},
        {"DoubleBuffer", false},
        {"AcceptTabs", false},
        {"AcceptFocus", false},
        {"UseFocusRing", false},
        {"TabStop", false},
        {"Enabled", true},
        {"AutoDeactivate", true},
        {"Visible", true},
        {"TabIndex", Int32(0)},
        {"TabPanelIndex", Int32(0)},
        {"LockLeft", false},
        {"LockTop", false},
        {"LockRight", false},
        {"LockBottom", false},
        {"HelpTag", String()},
        {"InitialParent", String()},
        {"Index", NoIndex},
    });
}

}  // namespace

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() = default;

void MainWindow::Layout() {
    // The bar installed here is the one every menu accessor below searches through MenuBar().
    SetMenuBar(Menu());
    ApplyWindowRecord(*this);
}

void MainWindow::CreateControls() { _CreateControls0(); }

void MainWindow::_CreateControls0() {
    {
        AddControl(New<GameField>(), "TheGameField");
        Ref<GameField> field = ControlAs<GameField>("TheGameField");
        ApplyGameFieldRecord(*field);
        GameField* sender = field.get();
        // The closures capture the raw field pointer rather than the Ref, so they hold no extra
        // reference to the field they are stored on.
        field->RecordUpdated = [this, sender] { TheGameField_RecordUpdated(*sender); };
        field->Created = [this, sender] { TheGameField_Created(*sender); };
    }
    {
        AddControl(New<PeriodicTimer>(), "GameHeltz");
        Ref<PeriodicTimer> timer = ControlAs<PeriodicTimer>("GameHeltz");
        // Period 3, against 20 for the key dialog's timer.
        timer->SetPeriod(3);
        timer->SetMode(0);
        PeriodicTimer* sender = timer.get();
        timer->PeriodicAction = [this, sender](Int32 loadRate) { GameHeltz_PeriodicAction(*sender, loadRate); };
    }
    {
        AddControl(New<KeyDispatcher>(), "TheKeyDispatcher");
        Ref<KeyDispatcher> keys = ControlAs<KeyDispatcher>("TheKeyDispatcher");
        keys->TenKeyArrow = false;
        KeyDispatcher* sender = keys.get();
        // Return and Enter both start the game through these events, which is why Event_KeyDown
        // tests only for T itself.
        keys->ReturnKey = [this, sender] { TheKeyDispatcher_ReturnKey(*sender); };
        keys->EnterKey = [this, sender] { TheKeyDispatcher_EnterKey(*sender); };
    }
}

Ref<GameField> MainWindow::TheGameField() const { return ControlAs<GameField>("TheGameField"); }
Ref<PeriodicTimer> MainWindow::GameHeltz() const { return ControlAs<PeriodicTimer>("GameHeltz"); }
Ref<KeyDispatcher> MainWindow::TheKeyDispatcher() const { return ControlAs<KeyDispatcher>("TheKeyDispatcher"); }

void MainWindow::TheGameField_RecordUpdated(GameField& sender) {
    // Zero-pads to four digits: a record of 95 is written as "0095" at Record's position, where
    // Event_Open reads it back with ReadNumber.
    App()->ItsPrefs->SetPartData(Format(sender.GetRecord(), "0000"), SettingsLayout::Record.Position);
}

void MainWindow::TheGameField_Created(GameField& sender) { sender.CreateOffscreen(8, true); }

void MainWindow::GameHeltz_PeriodicAction(PeriodicTimer&, Int32) {
    TheGameField()->GameStep();
    // Show the step before its sounds play.
    UpdateNow();
    // Plays whatever GameStep queued, after the redraw; it is called on every tick
    // unconditionally.
    App()->ItsSoundPlayer->PlayQueue();
}

void MainWindow::TheKeyDispatcher_ReturnKey(KeyDispatcher&) { TheGameField()->GameStart(); }

void MainWindow::TheKeyDispatcher_EnterKey(KeyDispatcher&) { TheGameField()->GameStart(); }

// Each accessor looks its item up by name in the bar set in Layout; AppleAbout and FileQuit also
// cast to their specialised item types.
Ref<MenuItem> MainWindow::UntitledMenu0() const { return MenuBar()->Lookup("UntitledMenu0"); }
Ref<MenuItem> MainWindow::HelpApp() const { return MenuBar()->Lookup("HelpApp"); }
Ref<AppleMenuItem> MainWindow::AppleAbout() const { return RefCast<AppleMenuItem>(MenuBar()->Lookup("AppleAbout")); }
Ref<MenuItem> MainWindow::UntitledMenu1() const { return MenuBar()->Lookup("UntitledMenu1"); }
Ref<MenuItem> MainWindow::GameMenuSound() const { return MenuBar()->Lookup("GameMenuSound"); }
// The index picks one of the GameMenuSoundVol items, 0 to 9 as Appl uses them.
Ref<MenuItem> MainWindow::GameMenuSoundVol(Int32 index) const { return MenuBar()->Lookup("GameMenuSoundVol", index); }
Ref<MenuItem> MainWindow::UntitledSeparator() const { return MenuBar()->Lookup("UntitledSeparator"); }
Ref<MenuItem> MainWindow::GameMenuThread() const { return MenuBar()->Lookup("GameMenuThread"); }
Ref<MenuItem> MainWindow::GameMenuKeyConfig() const { return MenuBar()->Lookup("GameMenuKeyConfig"); }
Ref<MenuItem> MainWindow::UntitledMenu2() const { return MenuBar()->Lookup("UntitledMenu2"); }
Ref<MenuItem> MainWindow::GameMenuStart() const { return MenuBar()->Lookup("GameMenuStart"); }
Ref<MenuItem> MainWindow::UntitledMenu3() const { return MenuBar()->Lookup("UntitledMenu3"); }
Ref<MenuItem> MainWindow::EditClear() const { return MenuBar()->Lookup("EditClear"); }
Ref<MenuItem> MainWindow::EditPaste() const { return MenuBar()->Lookup("EditPaste"); }
Ref<MenuItem> MainWindow::EditCopy() const { return MenuBar()->Lookup("EditCopy"); }
Ref<MenuItem> MainWindow::EditCut() const { return MenuBar()->Lookup("EditCut"); }
Ref<MenuItem> MainWindow::UntitledMenu4() const { return MenuBar()->Lookup("UntitledMenu4"); }
Ref<MenuItem> MainWindow::EditUndo() const { return MenuBar()->Lookup("EditUndo"); }
Ref<MenuItem> MainWindow::UntitledMenu5() const { return MenuBar()->Lookup("UntitledMenu5"); }
Ref<QuitMenuItem> MainWindow::FileQuit() const { return RefCast<QuitMenuItem>(MenuBar()->Lookup("FileQuit")); }
Ref<MenuItem> MainWindow::UntitledMenu6() const { return MenuBar()->Lookup("UntitledMenu6"); }
Ref<MenuItem> MainWindow::FileClose() const { return MenuBar()->Lookup("FileClose"); }

void MainWindow::AddMenuHandlers() {
    AddMenuHandler("GameMenuStart", std::function<bool()>([this] { return _GameMenuStart_Action(); }));
    AddMenuHandler("GameMenuKeyConfig", std::function<bool()>([this] { return _GameMenuKeyConfig_Action(); }));
    AddMenuHandler("GameMenuThread", std::function<bool()>([this] { return _GameMenuThread_Action(); }));
}

bool MainWindow::Event_KeyDown(const String& key) {
    // While the field is not ready to start, every key is ignored here.
    if (!TheGameField()->IsStartReady()) return false;
    // Return and Enter reach GameStart through the dispatcher's events.
    if (!TheKeyDispatcher()->KeyDispatch(key) && Uppercase(key) == "T") TheGameField()->GameStart();
    // Returns false whether or not the key started a game.
    return false;
}

void MainWindow::Event_EnableMenuItems() {
    // Before the field is ready, none of the three game items is enabled here and the thread check
    // mark keeps its old state.
    if (!TheGameField()->IsStartReady()) return;
    GameMenuStart()->Enable();
    GameMenuKeyConfig()->Enable();
    GameMenuThread()->Enable();
    // The check mark follows the timer's actual thread mode, not the stored value.
    GameMenuThread()->SetChecked(GameHeltz()->RefThreadMode());
}

void MainWindow::Event_Open() {
    ApplPreferences& prefs = *App()->ItsPrefs;
    using Layout = SettingsLayout;
    // Missing window defaults are filled in before any of the reads below.
    UtilModule::DummyBoolean = prefs.DefaultData(Layout::WindowDefaults);
    const Int32 left = Layout::ReadNumber(prefs, Layout::KeyLeft);
    const Int32 right = Layout::ReadNumber(prefs, Layout::KeyRight);
    const Int32 down = Layout::ReadNumber(prefs, Layout::KeyDown);
    const Int32 up = Layout::ReadNumber(prefs, Layout::KeyUp);
    // The codes are read by name and passed in left, right, down, up order.
    TheGameField()->SetKeyCode(left, right, down, up);
    TheGameField()->SetRecord(Layout::ReadNumber(prefs, Layout::Record));
    const Layout::Field mode = Layout::TimingMode;
    // A stored 0 counts as unset and is replaced by 1. Only 2 turns thread mode on, so 0 becomes 1
    // and the timer runs without thread mode.
    if (prefs.GetPartInteger(mode.Position, mode.Length) == 0) prefs.SetPartInteger(1, mode.Position, mode.Length);
    GameHeltz()->Setup(11, 33);
    GameHeltz()->SetThreadMode(prefs.GetPartInteger(mode.Position, mode.Length) == 2);
    // The timer starts last, once the keys, the record and the mode are set.
    GameHeltz()->TimerStart(3);
}

bool MainWindow::Event_CancelClose(bool appQuitting) {
    // Runs only when this window is closed by itself (not on application quit) and other windows
    // exist.
    if (!appQuitting && WindowCount() > 1) {
        // The list shrinks as windows close, so the index only moves past a
        // window that is still in it (this one, or one that stayed open).
        Int32 i = 0;
        while (i <= WindowCount() - 1) {
            Ref<Window> w = WindowAt(i);
            if (w.get() != this) w->Close();
            if (w.get() == this || !w->IsClosed()) ++i;
            fw::Yield();
        }
    }
    return false;
}

bool MainWindow::_GameMenuStart_Action() {
    TheGameField()->GameStart();
    return true;
}

bool MainWindow::_GameMenuKeyConfig_Action() {
    KeyConfigWindow()->ShowModal();
    return true;
}

bool MainWindow::_GameMenuThread_Action() {
    Ref<PeriodicTimer> timer = GameHeltz();
    // The new mode is the inverse of the timer's current one. It is stored as 2 for thread mode
    // and 1 otherwise, the values Event_Open reads.
    const bool threadMode = !timer->RefThreadMode();
    const Int32 stored = threadMode ? 2 : 1;
    const SettingsLayout::Field mode = SettingsLayout::TimingMode;
    // A running timer (status above 0) is stopped before the switch and restarted after it; a
    // stopped timer only has its mode and the stored value changed.
    if (timer->RefStatus() > 0) {
        timer->TimerStop();
        timer->SetThreadMode(threadMode);
        App()->ItsPrefs->SetPartInteger(stored, mode.Position, mode.Length);
        timer->TimerStart(1);
    } else {
        timer->SetThreadMode(threadMode);
        App()->ItsPrefs->SetPartInteger(stored, mode.Position, mode.Length);
    }
    return true;
}

// The class keyword names the type, which this same-named function would otherwise hide.
Ref<class MainWindow> MainWindow() { return Window::Implicit<class MainWindow>(); }
