#pragma once

#include "Application.h"
#include "Ref.h"

class ApplPreferences;
class SoundPlayer;

// The one application object. It owns the two services of the run: the
// preferences store and the sound-effect player. Both are nil until the
// application has opened.
class Appl : public fw::Application {
public:
    Appl();
    ~Appl() override;

    fw::Ref<ApplPreferences> ItsPrefs;
    fw::Ref<SoundPlayer> ItsSoundPlayer;
};

// The registered application object; nil before it is registered (using
// nil raises NilObjectException).
fw::Ref<Appl> App();
