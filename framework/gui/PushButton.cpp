#include "PushButton.h"

#include <QPushButton>

#include "GuiPrivate.h"
#include "UnhandledException.h"

namespace fw {

WidgetHandle PushButton::CreateWidget(WidgetHandle parent) {
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    // A button never takes the keyboard, so it is pressed with the pointer
    // only: in the key dialog every key (Space, Return, Tab and the arrows
    // too) is one to assign, and none may press a button or move the focus.
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, [this] { Guard([this] { Event_Action(); }); });
    return b;
}

void PushButton::UpdateWidget() {
    if (auto* b = static_cast<QPushButton*>(Widget().get())) b->setText(ToQt(caption_).replace("&", "&&"));
}

void PushButton::SetCaption(const String& c) { caption_ = c; UpdateWidget(); }

void PushButton::Push() {
    if (!Enabled()) return;
    Event_Action();
}

bool PushButton::ApplyProperty(const String& name, const PropertyValue& v) {
    if (name == "Caption") SetCaption(PropertyToString(v));
    else return RectControl::ApplyProperty(name, v);
    return true;
}

bool PushButton::KeepsProperty(const String& name) const {
    return IsOneOf(name, {"ButtonStyle", "Cancel", "Default"}) || RectControl::KeepsProperty(name);
}

}  // namespace fw
