#pragma once

#include "ApplPreferences.h"
#include "Strings.h"
#include "Types.h"

// Where each setting lies in the preferences data string (1-based byte
// positions). The store itself knows nothing of the layout; every reader and
// writer of a setting names its field here, so a position and a length
// cannot be swapped unnoticed in a call.
class SettingsLayout {
public:
    struct Field {
        fw::Int32 Position;
        fw::Int32 Length;
    };

    // One letter: the sound player's saved level.
    static constexpr Field VolumeLevel{1, 1};
    // Key codes, three decimal digits each.
    static constexpr Field KeyLeft{2, 3};
    static constexpr Field KeyRight{5, 3};
    static constexpr Field KeyDown{8, 3};
    static constexpr Field KeyUp{11, 3};
    // The four key codes in key-code-table order: left, right, down, up.
    static constexpr Field KeyCodes[4] = {KeyLeft, KeyRight, KeyDown, KeyUp};
    // Four decimal digits.
    static constexpr Field Record{14, 4};
    // 1 timer mode, 2 thread mode.
    static constexpr Field TimingMode{18, 1};

    // What the application fills in before it reads the volume, and what
    // the main window fills in before it reads the rest.
    static constexpr const char* ApplicationDefaults = "1";
    static constexpr const char* WindowDefaults = "112312412512600000";

    // A number field as the readers take it: Val of its text, as an Int32
    // (text that does not begin with a number reads as 0).
    static fw::Int32 ReadNumber(ApplPreferences& prefs, Field field) {
        return fw::ToInt32(fw::Floor(fw::Val(prefs.GetPartData(field.Position, field.Length))));
    }
};

// The fields follow each other without gaps, and the window's defaults cover
// them all.
static_assert(SettingsLayout::KeyLeft.Position == SettingsLayout::VolumeLevel.Position + SettingsLayout::VolumeLevel.Length);
static_assert(SettingsLayout::KeyRight.Position == SettingsLayout::KeyLeft.Position + SettingsLayout::KeyLeft.Length);
static_assert(SettingsLayout::KeyDown.Position == SettingsLayout::KeyRight.Position + SettingsLayout::KeyRight.Length);
static_assert(SettingsLayout::KeyUp.Position == SettingsLayout::KeyDown.Position + SettingsLayout::KeyDown.Length);
static_assert(SettingsLayout::Record.Position == SettingsLayout::KeyUp.Position + SettingsLayout::KeyUp.Length);
static_assert(SettingsLayout::TimingMode.Position == SettingsLayout::Record.Position + SettingsLayout::Record.Length);
static_assert(std::char_traits<char>::length(SettingsLayout::WindowDefaults) ==
              SettingsLayout::TimingMode.Position + SettingsLayout::TimingMode.Length - 1);
