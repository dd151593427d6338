#pragma once

#include "Application.h"
#include "Ref.h"

class ApplPreferences;
class SoundPlayer;

// The one application object. It owns the two services of the run: the
// preferences store and the sound-effect player. Both are nil until the
// application has opened. It lies below the game, which queues its sounds
// through App()->ItsSoundPlayer.
class Appl : public fw::Application {
public:
    fw::Ref<ApplPreferences> ItsPrefs;
    fw::Ref<SoundPlayer> ItsSoundPlayer;

    // Saves the settings: the only point of the run that writes the file.
    void Event_Close() override;
    // Makes the settings store and the sound player; must run before the
    // main window opens.
    void Event_Open() override;
    // Marks the current sound level's item (and leaves it disabled).
    void Event_EnableMenuItems() override;
    // These two open the shell's windows, so they are defined above the
    // game, in ApplWindowHandlers.cpp of the `app` target.
    bool _AppleAbout_Action();
    bool _HelpApp_Action();
    // index 0 to 8 a volume level, 9 mute.
    bool _GameMenuSoundVol_Action(fw::Int32 index);

    Appl();
    ~Appl() override;
};

// The registered application object; nil before it is registered (using
// nil raises NilObjectException).
fw::Ref<Appl> App();
