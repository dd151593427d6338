#pragma once

#include <memory>

#include "Control.h"
#include "PropertyValue.h"
#include "Ref.h"

namespace fw {

class TabPanel;
class WidgetHandle;

// Base of every visual control. Position and size are in the coordinates of
// the control's window. Properties may be set before the control is added to
// a window; they take effect when it is.
class RectControl : public Control {
public:
    RectControl();
    ~RectControl() override;

    Int32 Left() const { return left_; }
    void SetLeft(Int32 v);
    Int32 Top() const { return top_; }
    void SetTop(Int32 v);
    Int32 Width() const { return width_; }
    void SetWidth(Int32 v);
    Int32 Height() const { return height_; }
    void SetHeight(Int32 v);

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);

    // The tab (counted from 1) of the enclosing tab panel that shows the
    // control; 0 when it lies on the window itself.
    Int32 TabPanelIndex() const { return tabPanelIndex_; }
    void SetTabPanelIndex(Int32 v);
    // Name of the control (a TabPanel) that holds this one; "" for the window.
    const String& InitialParent() const { return initialParent_; }
    void SetInitialParent(const String& name);

    // "System" is the desktop's UI font (with a Japanese fallback).
    const String& TextFont() const { return textFont_; }
    void SetTextFont(const String& f);
    double TextSize() const { return textSize_; }
    void SetTextSize(double s);
    Int32 TextUnit() const { return textUnit_; }
    void SetTextUnit(Int32 u) { textUnit_ = u; }
    bool Bold() const { return bold_; }
    void SetBold(bool v);
    bool Italic() const { return italic_; }
    void SetItalic(bool v);
    bool Underline() const { return underline_; }
    void SetUnderline(bool v);

    // Marks the control for repainting at the next paint (or Window::UpdateNow).
    void Refresh(bool eraseBackground = false);

    // The pointer's position in the coordinates of the control's window,
    // readable at any moment (0, 0 while the control has no window).
    Int32 MouseX() const;
    Int32 MouseY() const;

    // A property-record entry by name; every entry is stored and can be read
    // back with Property(). A name the control does not know (neither acts
    // on nor keeps) raises UnknownPropertyException and is not stored.
    void SetProperty(const String& name, const PropertyValue& value);
    void SetProperty(const String& name, const char* value) { SetProperty(name, PropertyValue(String(value))); }
    PropertyValue Property(const String& name) const;

    // Framework-internal (WidgetHandle is defined only inside the framework):
    // the window makes the control's widget when the control is added, and
    // controls the tab panel's pages.
    void AttachTo(WidgetHandle parent);
    WidgetHandle Widget() const;
    void SetPanelShown(bool shown);
    // False while the control lies on a tab panel page that is not chosen.
    bool PanelShown() const { return panelShown_; }
    bool NeedsRepaint() const { return needsRepaint_; }
    void ClearNeedsRepaint() { needsRepaint_ = false; }

protected:
    // Makes the Qt widget of the control (a child of parent).
    virtual WidgetHandle CreateWidget(WidgetHandle parent) = 0;
    // Applies a property the class acts on; false when it does not act on it.
    virtual bool ApplyProperty(const String& name, const PropertyValue& value);
    // True for a property the class knows but does not act on (it is only
    // kept); a subclass adds its own and passes the rest to its base.
    virtual bool KeepsProperty(const String& name) const;
    // Called after the widget exists and on font changes.
    virtual void UpdateWidget() {}
    void ApplyFont();
    void ApplyGeometry();

private:
    void ApplyVisibility();

    std::unique_ptr<WidgetHandle> widget_;
    Int32 left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool panelShown_ = true;
    bool needsRepaint_ = false;
    Int32 tabPanelIndex_ = 0;
    String initialParent_;
    String textFont_ = "System";
    double textSize_ = 0;
    Int32 textUnit_ = 0;
    bool bold_ = false, italic_ = false, underline_ = false;
    PropertyBag bag_;
    Int32 offsetX_ = 0, offsetY_ = 0;  // origin of the parent widget in window coordinates
    friend class TabPanel;
};

}  // namespace fw
