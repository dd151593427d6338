/*
 * Loads the game's pictures and sounds on demand from a resource folder and keeps each one in a
 * file-scope cache record. Each public accessor passes its record to LoadPicture or LoadSound.
 * These resolve the file name against BundleResources, which is either the test override or the
 * framework folder, and print a failure to stderr through ReportNotLoaded. A picture is retried on
 * every call until it loads, and its failure is printed once. A sound gets a single attempt. The
 * test hooks swap the folder and clear every record through kPictures and kSounds.
 */
#include "Resources.h"

#include <cstdio>

#include "FolderItem.h"
#include "Picture.h"
#include "ResourceFolder.h"
#include "Sound.h"

using namespace fw;

namespace {

// One record per picture. pic stays nil until an open succeeds. reported keeps the failure message
// to one per record, even though loading is retried on each call, until
// ResetResourceCachesForTesting clears it.
struct PictureCache {
    const char* file;
    bool transparent;  // white is see-through when drawn
    Ref<Picture> pic;
    bool reported = false;  // its failure to load has been told
};

// One record per sound. loaded marks the single attempt. permaSound holds the Sound until
// ReleaseCachedSounds or a reset drops it.
struct SoundCache {
    const char* file;
    Ref<Sound> permaSound;
    bool loaded = false;
};

// Aggregate initialisation sets file, transparent and pic, and reported keeps its default false.
// Only HoopPict, BallPict and EndPict are marked transparent.
PictureCache gBasePict{"BasePict.png", false, nullptr};
PictureCache gGameTargetPict{"GameTargetPict.png", false, nullptr};
PictureCache gHoopPict{"HoopPict.png", true, nullptr};
PictureCache gLimitUpPict{"LimitUpPict.png", false, nullptr};
PictureCache gLimitDnPict{"LimitDnPict.png", false, nullptr};
PictureCache gLimitRtPict{"LimitRtPict.png", false, nullptr};
PictureCache gLimitLtPict{"LimitLtPict.png", false, nullptr};
PictureCache gBallPict{"BallPict.png", true, nullptr};
PictureCache gEndPict{"EndPict.png", true, nullptr};
PictureCache gDigitPict{"DigitPict.png", false, nullptr};
PictureCache gKeyConfigPict{"KeyConfigPict.png", false, nullptr};
PictureCache gIconPict{"IconPict.png", false, nullptr};
PictureCache gQuorvatechPict{"QuorvatechPict.png", false, nullptr};
PictureCache gTargetSystemPict{"TargetSystemPict.png", false, nullptr};

SoundCache gBallSnd{"BallSnd.wav", nullptr, false};
SoundCache gEndSnd{"EndSnd.wav", nullptr, false};
SoundCache gGameTargetSnd{"GameTargetSnd.wav", nullptr, false};
SoundCache gBeepSnd{"BeepSnd.wav", nullptr, false};
SoundCache gSoundVolSnd{"SoundVolSnd.wav", nullptr, false};
SoundCache gSilenceSnd{"SilenceSnd.wav", nullptr, false};

// The reset hook walks these two arrays. A new record left out of them would keep its loaded state
// across resets.
PictureCache* const kPictures[] = {
    &gBasePict, &gGameTargetPict, &gHoopPict, &gLimitUpPict,   &gLimitDnPict,  &gLimitRtPict,    &gLimitLtPict,
    &gBallPict, &gEndPict,        &gDigitPict, &gKeyConfigPict, &gIconPict,     &gQuorvatechPict, &gTargetSystemPict};
SoundCache* const kSounds[] = {&gBallSnd, &gEndSnd, &gGameTargetSnd, &gBeepSnd, &gSoundVolSnd, &gSilenceSnd};

// The flag is kept apart from the Ref so that a nil override means "no resource folder" rather
// than "use the framework folder".
bool gFolderOverridden = false;
Ref<FolderItem> gFolderOverride;

// The application's resource folder; nil when there is none.
Ref<FolderItem> BundleResources() {
    if (gFolderOverridden) return gFolderOverride;
    return ResourceFolder();
}

// A nil folder gives a nil item, which ReportNotLoaded then words as "no resource folder".
Ref<FolderItem> ChildOf(const Ref<FolderItem>& folder, const char* file) {
    if (!folder) return nullptr;
    return folder->Child(file);
}

// The game goes on without the file; the user hears of it once.
void ReportNotLoaded(const Ref<FolderItem>& item, const char* file) {
    if (!item) {
        std::fprintf(stderr, "zorvelo: cannot load %s: no resource folder\n", file);
    } else {
        std::fprintf(stderr, "zorvelo: cannot load %s: %s\n", item->NativePath().c_str(),
                     item->Exists() ? "not a usable file" : "missing");
    }
}

// Tried on every call until the file loads; then the same picture for good.
Ref<Picture> LoadPicture(PictureCache& c) {
    // Once loaded, the cached picture is returned without touching the folder again.
    if (c.pic) return c.pic;
    Ref<FolderItem> item = ChildOf(BundleResources(), c.file);
    if (item) c.pic = item->OpenAsPicture();
    // Transparency is applied only to a picture that opened. It happens once, because later calls
    // return early above.
    if (c.transparent && c.pic) c.pic->SetTransparent(1);
    // Example: the first call fails and prints, a second call fails silently, and a third call
    // after the file appears loads it and keeps it.
    if (!c.pic && !c.reported) {
        c.reported = true;
        ReportNotLoaded(item, c.file);
    }
    return c.pic;
}

// One attempt per run, whatever its outcome.
Ref<Sound> LoadSound(SoundCache& c) {
    if (!c.loaded) {
        // The flag is set before the attempt, so a failed sound stays nil and is never retried or
        // reported again until a reset.
        c.loaded = true;
        Ref<FolderItem> item = ChildOf(BundleResources(), c.file);
        if (item) c.permaSound = item->OpenAsSound();
        if (!c.permaSound) ReportNotLoaded(item, c.file);
    }
    return c.permaSound;
}

}  // namespace

Ref<Picture> BasePict() { return LoadPicture(gBasePict); }
Ref<Picture> GameTargetPict() { return LoadPicture(gGameTargetPict); }
Ref<Picture> HoopPict() { return LoadPicture(gHoopPict); }
Ref<Picture> LimitUpPict() { return LoadPicture(gLimitUpPict); }
Ref<Picture> LimitDnPict() { return LoadPicture(gLimitDnPict); }
Ref<Picture> LimitRtPict() { return LoadPicture(gLimitRtPict); }
Ref<Picture> LimitLtPict() { return LoadPicture(gLimitLtPict); }
Ref<Picture> BallPict() { return LoadPicture(gBallPict); }
Ref<Picture> EndPict() { return LoadPicture(gEndPict); }
Ref<Picture> DigitPict() { return LoadPicture(gDigitPict); }
Ref<Picture> KeyConfigPict() { return LoadPicture(gKeyConfigPict); }
Ref<Picture> IconPict() { return LoadPicture(gIconPict); }
Ref<Picture> QuorvatechPict() { return LoadPicture(gQuorvatechPict); }
Ref<Picture> TargetSystemPict() { return LoadPicture(gTargetSystemPict); }

Ref<Sound> BallSnd() { return LoadSound(gBallSnd); }
Ref<Sound> EndSnd() { return LoadSound(gEndSnd); }
Ref<Sound> GameTargetSnd() { return LoadSound(gGameTargetSnd); }
Ref<Sound> BeepSnd() { return LoadSound(gBeepSnd); }
Ref<Sound> SoundVolSnd() { return LoadSound(gSoundVolSnd); }
Ref<Sound> SilenceSnd() { return LoadSound(gSilenceSnd); }

void ReleaseCachedSounds() {
    // The release order follows this explicit list, not kSounds. loaded stays true, so after this
    // call every sound accessor returns nil without reloading.
    for (SoundCache* c : {&gSoundVolSnd, &gSilenceSnd, &gBallSnd, &gEndSnd, &gGameTargetSnd, &gBeepSnd})
        c->permaSound = nullptr;
}

void UseResourceFolderForTesting(Ref<FolderItem> folder) {
    // This only affects loads that happen later. Filled records keep their objects, so tests reset
    // the caches after switching folders.
    gFolderOverridden = true;
    gFolderOverride = std::move(folder);
}

void UseDefaultResourceFolderForTesting() {
    gFolderOverridden = false;
    gFolderOverride = nullptr;
}

// Clearing reported and loaded makes the next accessor call retry and, on failure, report again,
// as at the start of a run.
void ResetResourceCachesForTesting() {
    for (PictureCache* c : kPictures) {
        c->pic = nullptr;
        c->reported = false;
    }
    for (SoundCache* c : kSounds) {
        c->permaSound = nullptr;
        c->loaded = false;
    }
}
