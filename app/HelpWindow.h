#pragma once

#include "Ref.h"
#include "Types.h"
#include "Window.h"

namespace fw {
class TabPanel;
class TextArea;
}

// The modeless window "Zorveloの説明": six tabs of read-only help text.
// While it is in front, the File menu's "閉じる" closes it.
class HelpWindow : public fw::Window {
public:
    HelpWindow();
    ~HelpWindow() override;

    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();

    fw::Ref<fw::TabPanel> TabPanel1() const;
    fw::Ref<fw::TextArea> EditField1() const;
    fw::Ref<fw::TextArea> EditField2() const;
    fw::Ref<fw::TextArea> EditField3() const;
    fw::Ref<fw::TextArea> EditField4() const;
    fw::Ref<fw::TextArea> EditField5() const;
    fw::Ref<fw::TextArea> EditField6() const;

    void AddMenuHandlers() override;
    void Event_EnableMenuItems() override;
    virtual bool _FileClose_Action();
};

// The open help window, or a new one.
fw::Ref<class HelpWindow> HelpWindow();
