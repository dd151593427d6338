#pragma once

#include <vector>

#include "RectControl.h"

namespace fw {

// Tabs over one page area. Controls whose InitialParent names the panel are
// shown only while the tab of their TabPanelIndex (counted from 1) is chosen.
// Their Left/Top stay in window coordinates.
class TabPanel : public RectControl {
public:
    ~TabPanel() override;

    // The captions, separated by CR (0x0D).
    const String& TabDefinition() const { return tabDefinition_; }
    void SetTabDefinition(const String& def);
    Int32 TabCount() const;
    String TabCaption(Int32 i) const;

    // The chosen tab, from 0.
    Int32 Value() const { return value_; }
    void SetValue(Int32 v);

    bool SmallTabs() const { return smallTabs_; }
    void SetSmallTabs(bool v);

    Event<void()> Change;
    virtual void Event_Change() { Raise(Change); }

    // Framework-internal: a control placed on the panel; page visibility.
    void AdoptChild(RectControl* child);
    void UpdatePages();

protected:
    WidgetHandle CreateWidget(WidgetHandle parent) override;
    bool ApplyProperty(const String& name, const PropertyValue& value) override;
    void UpdateWidget() override;

private:
    String tabDefinition_;
    Int32 value_ = 0;
    bool smallTabs_ = false;
    std::vector<RectControl*> children_;
};

}  // namespace fw
