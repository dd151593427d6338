/*
 * Keeps each control's geometry, font, enablement and visibility in plain fields and mirrors them
 * onto a Qt widget once one exists, so setters behave the same before and after the control joins
 * a window. AttachTo makes the widget through the subclass's CreateWidget and then replays the
 * stored state. Each setter stores its field and then calls an Apply helper, which does nothing
 * while there is no widget. SetProperty offers a record entry to ApplyProperty and then
 * KeepsProperty along the subclass chain, and stores every accepted entry in the bag.
 */
#include "RectControl.h"

#include <QCursor>
#include <QObject>
#include <QWidget>

#include "GuiPrivate.h"
#include "WidgetHandle.h"
#include "TabPanel.h"
#include "Window.h"

namespace fw {

RectControl::RectControl() : widget_(std::make_unique<WidgetHandle>()) {}

RectControl::~RectControl() {
    // The handle is cleared and the destroyed connection cut before the delete, so deleting the
    // widget does not run the lambda from AttachTo against a control that is already being
    // destroyed.
    if (QWidget* w = Widget()) {
        *widget_ = nullptr;
        QObject::disconnect(w, &QObject::destroyed, nullptr, nullptr);
        delete w;
    }
}

WidgetHandle RectControl::Widget() const { return *widget_; }

void RectControl::AttachTo(WidgetHandle parent) {
    // Runs once; a call while a widget exists is ignored.
    if (Widget()) return;
    EnsureGuiApp();
    *widget_ = CreateWidget(parent);
    // If Qt deletes the widget on its own, for example together with its parent, the handle is
    // cleared, so Widget() and the Apply helpers see no widget instead of the deleted one.
    QObject::connect(Widget().get(), &QObject::destroyed, [this] { *widget_ = nullptr; });
    ApplyGeometry();
    ApplyFont();
    Widget()->setEnabled(enabled_);
    // Geometry, font and enabled state are set before UpdateWidget, so the subclass lays out with
    // the final size and font.
    UpdateWidget();
    // Replayed here because SetInitialParent needs the widget and the window; a name set earlier
    // was only stored.
    if (!initialParent_.empty()) SetInitialParent(initialParent_);
    // Last, after AdoptChild's UpdatePages may have cleared panelShown_.
    ApplyVisibility();
}

void RectControl::ApplyGeometry() {
    // Left/Top are window coordinates; the offsets move them into the parent widget's coordinates.
    // A control at Left 120 on a panel at Left 100 sits at x 20 inside the panel. Negative sizes
    // become 0.
    if (QWidget* w = Widget()) w->setGeometry(left_ - offsetX_, top_ - offsetY_, std::max(width_, 0), std::max(height_, 0));
}

void RectControl::ApplyFont() {
    if (QWidget* w = Widget()) w->setFont(MakeFont(textFont_, textSize_, bold_, italic_, underline_));
}

void RectControl::ApplyVisibility() {
    // Both flags must be true: a Visible control on a page that is not chosen stays hidden, and it
    // appears when its page is chosen, without visible_ changing.
    if (QWidget* w = Widget()) w->setVisible(visible_ && panelShown_);
}

void RectControl::SetLeft(Int32 v) { left_ = v; ApplyGeometry(); }
void RectControl::SetTop(Int32 v) { top_ = v; ApplyGeometry(); }
// Size changes also reach UpdateWidget, since subclasses such as TabPanel lay out from Width and
// Height.
void RectControl::SetWidth(Int32 v) { width_ = v; ApplyGeometry(); UpdateWidget(); }
void RectControl::SetHeight(Int32 v) { height_ = v; ApplyGeometry(); UpdateWidget(); }

void RectControl::SetVisible(bool v) { visible_ = v; ApplyVisibility(); }

void RectControl::SetEnabled(bool v) {
    enabled_ = v;
    if (QWidget* w = Widget()) w->setEnabled(v);
}

void RectControl::SetPanelShown(bool shown) { panelShown_ = shown; ApplyVisibility(); }

void RectControl::SetTabPanelIndex(Int32 v) {
    tabPanelIndex_ = v;
    // With no window or no parent name there is no panel to update, and only the index is stored.
    if (Window() && !initialParent_.empty())
        if (auto panel = RefCast<TabPanel>(Window()->ControlByName(initialParent_))) panel->UpdatePages();
}

void RectControl::SetInitialParent(const String& name) {
    initialParent_ = name;
    // The name is kept even when nothing can be done yet; the panel is found by name, so it must
    // already have been added to the window.
    if (!Widget() || !Window() || name.empty()) return;
    if (auto panel = RefCast<TabPanel>(Window()->ControlByName(name))) panel->AdoptChild(this);
}

void RectControl::SetTextFont(const String& f) { textFont_ = f; ApplyFont(); UpdateWidget(); }
void RectControl::SetTextSize(double s) { textSize_ = s; ApplyFont(); UpdateWidget(); }
void RectControl::SetBold(bool v) { bold_ = v; ApplyFont(); }
void RectControl::SetItalic(bool v) { italic_ = v; ApplyFont(); }
void RectControl::SetUnderline(bool v) { underline_ = v; ApplyFont(); }

void RectControl::Refresh(bool /*eraseBackground*/) {
    // Window::UpdateNow reads and clears this flag; update() schedules an ordinary repaint as
    // well.
    needsRepaint_ = true;
    if (QWidget* w = Widget()) w->update();
}

Int32 RectControl::MouseX() const { return Window() ? Window()->MouseX() : 0; }
Int32 RectControl::MouseY() const { return Window() ? Window()->MouseY() : 0; }

bool RectControl::ApplyProperty(const String& name, const PropertyValue& v) {
    if (name == "Left") SetLeft(PropertyToInt32(v));
    else if (name == "Top") SetTop(PropertyToInt32(v));
    else if (name == "Width") SetWidth(PropertyToInt32(v));
    else if (name == "Height") SetHeight(PropertyToInt32(v));
    else if (name == "Visible") SetVisible(PropertyToBool(v));
    else if (name == "Enabled") SetEnabled(PropertyToBool(v));
    else if (name == "TabPanelIndex") SetTabPanelIndex(PropertyToInt32(v));
    else if (name == "InitialParent") SetInitialParent(PropertyToString(v));
    else if (name == "TextFont") SetTextFont(PropertyToString(v));
    else if (name == "TextSize") SetTextSize(std::holds_alternative<double>(v) ? std::get<double>(v) : PropertyToInt32(v));
    else if (name == "TextUnit") SetTextUnit(PropertyToInt32(v));
    else if (name == "Bold") SetBold(PropertyToBool(v));
    else if (name == "Italic") SetItalic(PropertyToBool(v));
    else if (name == "Underline") SetUnderline(PropertyToBool(v));
    else if (name == "Name") SetName(PropertyToString(v));
    else return false;
    return true;
}

bool RectControl::KeepsProperty(const String& name) const {
    return IsOneOf(name, {"Index", "HelpTag", "TabIndex", "TabStop", "AutoDeactivate", "LockLeft", "LockTop",
                          "LockRight", "LockBottom"});
}

void RectControl::SetProperty(const String& name, const PropertyValue& value) {
    // Names the control neither acts on nor keeps throw before anything is stored. Acted-on
    // entries are stored too, so Property returns the record's value, not the live state: after
    // SetProperty("Left", 5) and then SetLeft(9), Property("Left") still gives 5.
    if (!ApplyProperty(name, value) && !KeepsProperty(name)) throw UnknownPropertyException(name);
    bag_.Set(name, value);
}

// A name never set gives the bag's fallback, false.
PropertyValue RectControl::Property(const String& name) const { return bag_.Get(name); }

}  // namespace fw
