#pragma once

#include "RectControl.h"

namespace fw {

class PushButton : public RectControl {
public:
    const String& Caption() const { return caption_; }
    void SetCaption(const String& c);

    // Raised when the button is clicked (or Push() is called).
    Event<void()> Action;
    virtual void Event_Action() { Raise(Action); }

    // Clicks the button, as the user would: nothing while it is disabled.
    void Push();

protected:
    WidgetHandle CreateWidget(WidgetHandle parent) override;
    bool ApplyProperty(const String& name, const PropertyValue& value) override;
    bool KeepsProperty(const String& name) const override;
    void UpdateWidget() override;

private:
    String caption_;
};

}  // namespace fw
