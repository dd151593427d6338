/*
 * The canvas's Qt widget is a private QWidget that passes paints and mouse enter and exit on to
 * the Canvas that made it. PaintNow counts the paint, clears the repaint flag, draws the backdrop,
 * then raises Paint with a screen Graphics. Opaque is copied onto the widget's WA_OpaquePaintEvent
 * when the widget is made and again whenever it changes.
 */
#include "Canvas.h"

#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "GuiPrivate.h"
#include "UnhandledException.h"

namespace fw {

// While this is above zero, PaintNow sets PaintIsWhole false even for a paint that covers the
// control.
int g_offScreenRenders = 0;

namespace {
class CanvasWidget : public QWidget {
public:
    CanvasWidget(Canvas* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent, owner->Opaque());
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        ScreenPainter screen{p};
        // The paint is whole when the damaged region covers the widget's rectangle. Example: a
        // 100x50 widget repainted only in its left half leaves the right half over, so whole is
        // false.
        owner_->PaintNow(screen, (QRegion(rect()) - e->region()).isEmpty());
    }
    void enterEvent(QEnterEvent*) override { Guard([this] { owner_->Event_MouseEnter(); }); }
    void leaveEvent(QEvent*) override { Guard([this] { owner_->Event_MouseExit(); }); }

private:
    Canvas* owner_;
};
}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

WidgetHandle Canvas::CreateWidget(WidgetHandle parent) { return new CanvasWidget(this, parent); }

void Canvas::SetBackdrop(const Ref<Picture>& pic) {
    backdrop_ = pic;
    Refresh(false);
}

void Canvas::SetOpaque(bool opaque) {
    opaque_ = opaque;
    // Without it Qt fills the parent's background under the control first.
    if (QWidget* w = Widget()) w->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void Canvas::PaintNow(ScreenPainter& screen, bool whole) {
    ++paintCount_;
    ClearNeedsRepaint();
    Graphics g(screen, Width(), Height());
    if (backdrop_) g.DrawPicture(backdrop_, 0, 0);
    // Set only around the guarded Paint call, so PaintIsWhole reads false at any other time.
    paintIsWhole_ = whole && g_offScreenRenders == 0;
    Guard([&] { Event_Paint(g); });
    paintIsWhole_ = false;
}

bool Canvas::KeepsProperty(const String& name) const {
    return IsOneOf(name, {"EraseBackground", "DoubleBuffer", "AcceptTabs", "AcceptFocus", "UseFocusRing"}) || RectControl::KeepsProperty(name);
}

}  // namespace fw
