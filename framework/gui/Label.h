/*
 * Declares Label, a RectControl that shows static text with a colour, an alignment and a wrap
 * flag. Each setter stores its field and refreshes the widget at once. The framework hooks create
 * the widget and map named properties onto the setters.
 */
#pragma once

#include "RectControl.h"

namespace fw {

// Static text. TextAlign 0 left, 1 centre, 2 right.
class Label : public RectControl {
public:
    const String& Text() const { return text_; }
    void SetText(const String& t);
    Int32 TextColor() const { return textColor_; }
    void SetTextColor(Int32 rgb);
    Int32 TextAlign() const { return textAlign_; }
    void SetTextAlign(Int32 a);
    bool Multiline() const { return multiline_; }
    void SetMultiline(bool v);

protected:
    WidgetHandle CreateWidget(WidgetHandle parent) override;
    bool ApplyProperty(const String& name, const PropertyValue& value) override;
    bool KeepsProperty(const String& name) const override;
    void UpdateWidget() override;

private:
    String text_;
    Int32 textColor_ = 0;
    Int32 textAlign_ = 0;
    // When true, the text wraps and sits at the top instead of being centred vertically.
    bool multiline_ = false;
};

}  // namespace fw
