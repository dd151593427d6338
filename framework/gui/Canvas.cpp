#include "Canvas.h"

#include <QEnterEvent>
#include <QPainter>
#include <QWidget>

#include "GuiPrivate.h"
#include "UnhandledException.h"

namespace fw {

namespace {
class CanvasWidget : public QWidget {
public:
    CanvasWidget(Canvas* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        owner_->PaintNow(&p);
    }
    void enterEvent(QEnterEvent*) override { Guard([this] { owner_->Event_MouseEnter(); }); }
    void leaveEvent(QEvent*) override { Guard([this] { owner_->Event_MouseExit(); }); }

private:
    Canvas* owner_;
};
}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

QWidget* Canvas::CreateWidget(QWidget* parent) { return new CanvasWidget(this, parent); }

void Canvas::SetBackdrop(const Ref<Picture>& pic) {
    backdrop_ = pic;
    Refresh(false);
}

void Canvas::PaintNow(QPainter* painter) {
    ++paintCount_;
    ClearNeedsRepaint();
    Graphics g(painter, Width(), Height());
    if (backdrop_) g.DrawPicture(backdrop_, 0, 0);
    Guard([&] { Event_Paint(g); });
}

bool Canvas::KeepsProperty(const String& name) const {
    return IsOneOf(name, {"EraseBackground", "DoubleBuffer", "AcceptTabs", "AcceptFocus", "UseFocusRing"}) || RectControl::KeepsProperty(name);
}

}  // namespace fw
