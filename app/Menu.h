#pragma once

#include "MenuBar.h"
#include "MenuItem.h"
#include "Ref.h"
#include "Types.h"

// The menu bar of the whole run, built in code: File, Edit, Game (with the
// sound-volume submenu) and help. One instance serves as the application's
// bar and as the main window's.
class Menu : public fw::MenuBar {
public:
    // Builds the whole tree.
    Menu();

    virtual void Untitled1();  // File
    virtual void Untitled2();  // Edit
    virtual void Untitled3();  // Game
    virtual void Untitled4();  // help

    // The one bar of the run; nil until first asked for, dropped at the end.
    static fw::Ref<class Menu> _implicitInstance;
};

// The one menu bar; the first call builds it.
fw::Ref<class Menu> Menu();

// Items of the application's menu bar (App()->MenuBar()).
// The sound-volume item of that Index (0 to 9).
fw::Ref<fw::MenuItem> GameMenuSoundVol(fw::Int32 index);
fw::Ref<fw::MenuItem> FileClose();
