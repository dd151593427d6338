#pragma once

#include "Ref.h"
#include "Types.h"
#include "Window.h"

class TargetSystemDisplay;
namespace fw {
class Canvas;
class Label;
}

// The modal box "Zorveloについて": the application icon (the maker's logo
// while the pointer rests on it), the title with its version, the notice
// line and the target-system badge. Any key or mouse press closes it.
class AboutWindow : public fw::Window {
public:
    AboutWindow();
    ~AboutWindow() override;

    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();

    fw::Ref<fw::Label> AppName() const;
    fw::Ref<fw::Label> AppCopy() const;
    fw::Ref<fw::Canvas> AppIcon() const;
    fw::Ref<TargetSystemDisplay> TheTargetSystemDisplay() const;

    virtual void AppIcon_MouseExit(fw::Canvas& sender);
    virtual void AppIcon_MouseEnter(fw::Canvas& sender);
    bool Event_KeyDown(const fw::String& key) override;
    bool Event_MouseDown(fw::Int32 x, fw::Int32 y) override;
};

// The open About box, or a new one.
fw::Ref<class AboutWindow> AboutWindow();
