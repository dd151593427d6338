#pragma once

#include "Graphics.h"
#include "Picture.h"
#include "RectControl.h"

namespace fw {

// A control that its owner or subclass draws. On every paint the framework
// draws the Backdrop (if any) and then raises Paint with a Graphics for the
// control's area (origin at the control's top-left corner); that Graphics is
// valid only during the call.
class Canvas : public RectControl {
public:
    Canvas();
    ~Canvas() override;

    Event<void(Graphics& g)> Paint;
    Event<void()> MouseEnter;
    Event<void()> MouseExit;

    virtual void Event_Paint(Graphics& g) { Raise(Paint, g); }
    virtual void Event_MouseEnter() { Raise(MouseEnter); }
    virtual void Event_MouseExit() { Raise(MouseExit); }

    // Drawn unscaled at the top-left corner before Paint; setting it repaints.
    const Ref<Picture>& Backdrop() const { return backdrop_; }
    void SetBackdrop(const Ref<Picture>& pic);

    // How many times the control has been painted (for tests and checks).
    Int32 PaintCount() const { return paintCount_; }

    // True when Paint covers every pixel of the control each time: nothing
    // is drawn beneath it first. Off by default.
    bool Opaque() const { return opaque_; }
    void SetOpaque(bool opaque);

    // During Paint: true when this paint reaches the screen and covers the
    // whole control (not a part of it, and not a draw into a picture).
    bool PaintIsWhole() const { return paintIsWhole_; }

    // Framework-internal: one paint of the control; whole as for PaintIsWhole.
    void PaintNow(ScreenPainter& screen, bool whole);

protected:
    WidgetHandle CreateWidget(WidgetHandle parent) override;
    bool KeepsProperty(const String& name) const override;

private:
    Ref<Picture> backdrop_;
    Int32 paintCount_ = 0;
    bool opaque_ = false;
    bool paintIsWhole_ = false;
};

}  // namespace fw
