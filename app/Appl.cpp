/*
 * Runs the application's lifecycle. Event_Open creates the preferences store and the sound player
 * and restores the saved volume into the player. Event_Close writes the store back. The volume
 * menu handler changes the player and puts its new state into the same store.
 */
#include "Appl.h"

#include "ApplPreferences.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Resources.h"
#include "SettingsLayout.h"
#include "SoundPlayer.h"
#include "Thread.h"
#include "UtilModule.h"

using namespace fw;

void Appl::Event_Close() { ItsPrefs->Save(); }

void Appl::Event_Open() {
    DisableAutoWaitCursor();
    // The catch re-enables the wait cursor before rethrowing, so a failed open still restores it
    // and the exception still propagates.
    try {
        ItsPrefs = New<ApplPreferences>("Zorveloの設定", "Zvro");
        ItsPrefs->Restore();
        // The defaults are filled into the store before any part of it is read below; the returned
        // flag is only parked in a module global.
        UtilModule::DummyBoolean = ItsPrefs->DefaultData(SettingsLayout::ApplicationDefaults);
        ItsSoundPlayer = New<SoundPlayer>();
        ItsSoundPlayer->RestoreData(
            ItsPrefs->GetPartData(SettingsLayout::VolumeLevel.Position, SettingsLayout::VolumeLevel.Length));
        // The idle sound, after half a second without a sound.
        ItsSoundPlayer->SetSacrifice(SilenceSnd(), 5);
        SetAutoQuit(true);
    } catch (...) {
        EnableAutoWaitCursor();
        throw;
    }
    EnableAutoWaitCursor();
}

void Appl::Event_EnableMenuItems() {
    const Int32 current = ItsSoundPlayer->RefVolume();
    // Ten items, indices 0 to 9, the same range _GameMenuSoundVol_Action accepts.
    for (Int32 i = 0; i <= 9; ++i) {
        Ref<MenuItem> item = GameMenuSoundVol(i);
        if (i == current) {
            item->SetChecked(true);
        } else {
            item->SetChecked(false);
            item->SetEnabled(true);
        }
        fw::Yield();
    }
}

// _AppleAbout_Action and _HelpApp_Action: ApplWindowHandlers.cpp.

bool Appl::_GameMenuSoundVol_Action(Int32 index) {
    ItsSoundPlayer->SetVolume(index);
    ItsSoundPlayer->Play(SoundVolSnd());
    // Writes the player's saved form at the volume field's position, where the next Event_Open
    // reads it back.
    ItsPrefs->SetPartData(ItsSoundPlayer->SaveData(), SettingsLayout::VolumeLevel.Position);
    return true;
}

Appl::Appl() = default;

Appl::~Appl() = default;

Ref<Appl> App() {
    return RefCast<Appl>(Application::Current());
}
