#pragma once

#include <cstdint>
#include <memory>

#include "Canvas.h"
#include "Ref.h"
#include "Types.h"

// A canvas that owns an off-screen picture: a subclass draws whole frames
// into OffscreenGraphics and the paint handler copies the picture to the
// screen, 1:1 when the sizes agree, stretched otherwise. The owner makes the
// picture from its Created handler with CreateOffscreen.
class OffscreenCanvas : public fw::Canvas {
public:
    OffscreenCanvas();
    ~OffscreenCanvas() override;

    // Raised when the control opens, after Initialize.
    fw::Event<void()> Created;

    // Handled here and not passed on: the open sequence and the copy.
    void Event_Open() override;
    void Event_Paint(fw::Graphics& g) override;
    // depth 1, 8, 16 or 24; anything else gives 32.
    virtual void CreateOffscreen(fw::Int32 depth, bool oldRenderer);

protected:
    virtual void PaintOffscreen() {}
    // Marks the control for repainting; immediate also repaints the window now.
    virtual void RefreshPicture(bool immediate);

public:
    virtual void DisposeOffscreen();

protected:
    virtual void Initialize() {}

public:
    virtual fw::String VersionInfo();

protected:
    virtual void OffscreenCreated() {}
    virtual void OffscreenDisposed() {}

public:
    virtual bool RefOffscreenAvail();
    // Mouse position in the control's own coordinates.
    virtual fw::Int32 GetMouseLocalX();
    virtual fw::Int32 GetMouseLocalY();
    // A control coordinate turned into a picture coordinate.
    virtual fw::Int32 ScaledPosX(fw::Int32 value);
    virtual fw::Int32 ScaledPosY(fw::Int32 value);

protected:
    virtual void PaintCanvas(fw::Graphics& g);

public:
    virtual bool IsPointIn(fw::Int32 x, fw::Int32 y);

protected:
    fw::Ref<fw::Picture> OffscreenPicture;
    fw::Ref<fw::Graphics> OffscreenGraphics;
    fw::Int32 ItsWidth = 0;
    fw::Int32 ItsHeight = 0;
    fw::Int32 ItsDepth = 0;
    bool IsOffscreenAveil = false;
    fw::Int32 ItsFixedWidth = 0;
    fw::Int32 ItsFixedHeight = 0;

private:
    bool FrameChanged();
    void NoteFramePainted();

    // A copy of the picture as it was at some refresh, the picture and its
    // Version then (empty when the copy is older than the last change), and
    // whether the screen shows that copy (at the control size given);
    // refreshes since frames began to change (0 while they do not).
    fw::Ref<fw::Picture> frame_;
    std::weak_ptr<fw::Picture> frameSource_;
    std::uint64_t frameVersion_ = 0;
    bool frameOnScreen_ = false;
    int changingFor_ = 0;
    fw::Int32 shownWidth_ = 0;
    fw::Int32 shownHeight_ = 0;
};
