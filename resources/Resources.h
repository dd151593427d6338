#pragma once

// The game's fourteen pictures and six sounds, one accessor each, named like
// its file in the resource folder ("BasePict.png", "BallSnd.wav", ...).
//
// A picture accessor keeps asking for its file on every call until it loads,
// then hands out the same Picture for the rest of the run. A sound accessor
// makes one attempt per run: a sound missing at its first call stays nil.
// BallPict, HoopPict and EndPict come back with Transparent 1 (pure white is
// see-through).

#include "Ref.h"

namespace fw {
class Picture;
class Sound;
class FolderItem;
}  // namespace fw

fw::Ref<fw::Picture> BasePict();
fw::Ref<fw::Picture> GameTargetPict();
fw::Ref<fw::Picture> HoopPict();
fw::Ref<fw::Picture> LimitUpPict();
fw::Ref<fw::Picture> LimitDnPict();
fw::Ref<fw::Picture> LimitRtPict();
fw::Ref<fw::Picture> LimitLtPict();
fw::Ref<fw::Picture> BallPict();
fw::Ref<fw::Picture> EndPict();
fw::Ref<fw::Picture> DigitPict();
fw::Ref<fw::Picture> KeyConfigPict();
fw::Ref<fw::Picture> IconPict();
fw::Ref<fw::Picture> QuorvatechPict();
fw::Ref<fw::Picture> TargetSystemPict();

fw::Ref<fw::Sound> BallSnd();
fw::Ref<fw::Sound> EndSnd();
fw::Ref<fw::Sound> GameTargetSnd();
fw::Ref<fw::Sound> BeepSnd();
fw::Ref<fw::Sound> SoundVolSnd();
fw::Ref<fw::Sound> SilenceSnd();

// Called once at the end of the run, after the event loop has finished (and
// before the audio device closes): drops the six cached sounds in the order
// SoundVolSnd, SilenceSnd, BallSnd, EndSnd, GameTargetSnd, BeepSnd. The
// pictures stay cached until the process ends.
void ReleaseCachedSounds();

// Test hooks. UseResourceFolderForTesting makes every accessor look in
// `folder` (nil stands for "no resource folder") instead of the framework's
// ResourceFolder(); UseDefaultResourceFolderForTesting undoes it.
// ResetResourceCachesForTesting empties all twenty caches, as at the start
// of a run.
void UseResourceFolderForTesting(fw::Ref<fw::FolderItem> folder);
void UseDefaultResourceFolderForTesting();
void ResetResourceCachesForTesting();
