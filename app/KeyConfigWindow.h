#pragma once

#include "Ref.h"
#include "Types.h"
#include "Window.h"

class GameKeyConfig;
class PeriodicTimer;
namespace fw {
class PushButton;
}

// The modal dialog "操作キーの設定": the key-configuration view, its own
// periodic timer that drives the view, and the buttons "標準", "取消" and
// "設定". It starts from the codes stored in the preferences; "設定" passes
// the view's codes to the game field and the preferences, "取消" drops them.
// It has no close box.
class KeyConfigWindow : public fw::Window {
public:
    KeyConfigWindow();
    ~KeyConfigWindow() override;

    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();

    fw::Ref<GameKeyConfig> TheKeyConfig() const;
    fw::Ref<PeriodicTimer> ConfigHeltz() const;
    fw::Ref<fw::PushButton> OkButton() const;
    fw::Ref<fw::PushButton> CancelButton() const;
    fw::Ref<fw::PushButton> ResetButton() const;

    virtual void TheKeyConfig_Created(GameKeyConfig& sender);
    virtual void ConfigHeltz_PeriodicAction(PeriodicTimer& sender, fw::Int32 loadRate);
    virtual void OkButton_Action(fw::PushButton& sender);
    virtual void CancelButton_Action(fw::PushButton& sender);
    virtual void ResetButton_Action(fw::PushButton& sender);
    void Event_Open() override;
};

// The open key-configuration dialog, or a new one (built and opened).
fw::Ref<class KeyConfigWindow> KeyConfigWindow();
