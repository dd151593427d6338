/*
 * Creates a plain-text QLabel and pushes the stored text, colour, alignment and wrap flag into it.
 * Each setter stores its one field and then re-applies all four through UpdateWidget.
 * ApplyProperty routes the four property names to those setters and hands any other name to
 * RectControl.
 */
#include "Label.h"

#include <QLabel>

#include "GuiPrivate.h"

namespace fw {

WidgetHandle Label::CreateWidget(WidgetHandle parent) {
    auto* l = new QLabel(parent);
    // Plain text, so markup characters in the label's text are shown literally instead of being
    // read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the window
    return l;
}

void Label::UpdateWidget() {
    auto* l = static_cast<QLabel*>(Widget().get());
    // Without a widget the setters only store their field.
    if (!l) return;
    // Works on a copy so text_ keeps its carriage returns; QLabel breaks lines at '\n', so "A\rB"
    // shows as two lines.
    String t = text_;
    for (char& c : t)
        if (c == '\r') c = '\n';
    l->setText(ToQt(t));
    l->setWordWrap(multiline_);
    // Any value other than 1 or 2 aligns left, e.g. 5 gives left.
    Qt::Alignment h = textAlign_ == 1 ? Qt::AlignHCenter : textAlign_ == 2 ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(h | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(textColor_));
    l->setPalette(pal);
}

void Label::SetText(const String& t) { text_ = t; UpdateWidget(); }
void Label::SetTextColor(Int32 rgb) { textColor_ = rgb; UpdateWidget(); }
void Label::SetTextAlign(Int32 a) { textAlign_ = a; UpdateWidget(); }
void Label::SetMultiline(bool v) { multiline_ = v; UpdateWidget(); }

bool Label::ApplyProperty(const String& name, const PropertyValue& v) {
    // Returns true when one of these four names was applied here; other names get RectControl's
    // answer.
    if (name == "Text") SetText(PropertyToString(v));
    else if (name == "TextColor") SetTextColor(PropertyToInt32(v));
    else if (name == "TextAlign") SetTextAlign(PropertyToInt32(v));
    else if (name == "Multiline") SetMultiline(PropertyToBool(v));
    else return RectControl::ApplyProperty(name, v);
    return true;
}

bool Label::KeepsProperty(const String& name) const {
    return IsOneOf(name, {"DataField", "DataSource", "Transparent", "Selectable"}) || RectControl::KeepsProperty(name);
}

}  // namespace fw
