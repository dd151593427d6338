/*
 * Backs a text field with a QPlainTextEdit, translating between the CR line breaks of the
 * control's text and the LF line breaks the widget uses. Before a widget exists, the text and
 * options live only in fields. CreateWidget loads the text, and UpdateWidget, called from AttachTo
 * and from every option setter, pushes all options onto the widget at once.
 */
#include "TextArea.h"

#include <QPlainTextEdit>

#include "GuiPrivate.h"

namespace fw {

namespace {
// Each CR is replaced on its own, so "a\r\nb" becomes "a\n\nb", two line breaks.
String CrToLf(String s) {
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}
String LfToCr(String s) {
    for (char& c : s)
        if (c == '\n') c = '\r';
    return s;
}
}  // namespace

WidgetHandle TextArea::CreateWidget(WidgetHandle parent) {
    auto* e = new QPlainTextEdit(parent);
    // Only the text is loaded here; AttachTo applies the options afterwards through UpdateWidget.
    e->setPlainText(ToQt(CrToLf(text_)));
    return e;
}

void TextArea::UpdateWidget() {
    auto* e = static_cast<QPlainTextEdit*>(Widget().get());
    if (!e) return;
    e->setReadOnly(readOnly_);
    e->setLineWrapMode(multiline_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy(scrollV_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(scrollH_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setFrameShape(border_ ? QFrame::StyledPanel : QFrame::NoFrame);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, ToQColor(backColor_));
    pal.setColor(QPalette::Text, ToQColor(textColor_));
    e->setPalette(pal);
    // A read-only field can still be focused by clicking, so its text can be selected, but Tab
    // does not reach it.
    e->setFocusPolicy(readOnly_ ? Qt::ClickFocus : Qt::StrongFocus);
}

String TextArea::Text() const {
    // With a widget, its current contents are returned, user edits included, with LF turned back
    // into CR: "a\nb" gives "a\rb". text_ holds only the last value set and answers while there is
    // no widget.
    if (auto* e = static_cast<QPlainTextEdit*>(Widget().get())) return LfToCr(FromQt(e->toPlainText()));
    return text_;
}

void TextArea::SetText(const String& t) {
    text_ = t;
    // text_ is updated as well, so the value survives until a widget is made.
    if (auto* e = static_cast<QPlainTextEdit*>(Widget().get())) e->setPlainText(ToQt(CrToLf(t)));
}

void TextArea::SetReadOnly(bool v) { readOnly_ = v; UpdateWidget(); }
void TextArea::SetMultiline(bool v) { multiline_ = v; UpdateWidget(); }
void TextArea::SetScrollbarVertical(bool v) { scrollV_ = v; UpdateWidget(); }
void TextArea::SetScrollbarHorizontal(bool v) { scrollH_ = v; UpdateWidget(); }
void TextArea::SetBorder(bool v) { border_ = v; UpdateWidget(); }
void TextArea::SetBackColor(Int32 rgb) { backColor_ = rgb; UpdateWidget(); }
void TextArea::SetTextColor(Int32 rgb) { textColor_ = rgb; UpdateWidget(); }

bool TextArea::ApplyProperty(const String& name, const PropertyValue& v) {
    if (name == "Text") SetText(PropertyToString(v));
    else if (name == "ReadOnly") SetReadOnly(PropertyToBool(v));
    else if (name == "Multiline") SetMultiline(PropertyToBool(v));
    else if (name == "ScrollbarVertical") SetScrollbarVertical(PropertyToBool(v));
    else if (name == "ScrollbarHorizontal") SetScrollbarHorizontal(PropertyToBool(v));
    else if (name == "Border") SetBorder(PropertyToBool(v));
    else if (name == "BackColor") SetBackColor(PropertyToInt32(v));
    else if (name == "TextColor") SetTextColor(PropertyToInt32(v));
    else return RectControl::ApplyProperty(name, v);
    return true;
}

bool TextArea::KeepsProperty(const String& name) const {
    return IsOneOf(name, {"DataField", "DataSource", "AutomaticallyCheckSpelling", "Alignment", "AcceptTabs",
                          "LimitText", "Mask", "HideSelection", "Format", "UseFocusRing", "Styled"}) ||
           RectControl::KeepsProperty(name);
}

}  // namespace fw
