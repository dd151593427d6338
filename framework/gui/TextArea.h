/*
 * Declares the text field control: its text is read and written with CR line breaks, and its
 * options are stored fields that UpdateWidget applies to the widget whenever one exists.
 */
#pragma once

#include "RectControl.h"

namespace fw {

// A text field. Text uses CR (0x0D) line breaks, as stored by the game.
class TextArea : public RectControl {
public:
    String Text() const;
    void SetText(const String& t);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool Multiline() const { return multiline_; }
    void SetMultiline(bool v);
    bool ScrollbarVertical() const { return scrollV_; }
    void SetScrollbarVertical(bool v);
    bool ScrollbarHorizontal() const { return scrollH_; }
    void SetScrollbarHorizontal(bool v);
    bool Border() const { return border_; }
    void SetBorder(bool v);
    Int32 BackColor() const { return backColor_; }
    void SetBackColor(Int32 rgb);
    Int32 TextColor() const { return textColor_; }
    void SetTextColor(Int32 rgb);

protected:
    WidgetHandle CreateWidget(WidgetHandle parent) override;
    bool ApplyProperty(const String& name, const PropertyValue& value) override;
    bool KeepsProperty(const String& name) const override;
    void UpdateWidget() override;

private:
    // The last text set; once a widget exists, Text() reads the widget instead.
    String text_;
    bool readOnly_ = false;
    bool multiline_ = false;
    bool scrollV_ = false;
    bool scrollH_ = false;
    bool border_ = true;
    // Colours are Int32 RGB values, turned into Qt colours by ToQColor in UpdateWidget.
    Int32 backColor_ = 0xFFFFFF;
    Int32 textColor_ = 0;
};

}  // namespace fw
