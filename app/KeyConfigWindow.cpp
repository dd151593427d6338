/*
 * Runs the key-configuration dialog. Event_Open loads four key codes from the preferences into the
 * configuration view and starts the dialog's own timer, and each tick calls ConfigStep on the
 * view. The three buttons share one record helper and differ only in caption, tab order and top.
 * ResetButton puts fixed codes into the view, CancelButton closes without storing, and OkButton
 * copies the view's codes to the main window's game field and into the preferences before closing.
 * The view gets its offscreen buffer when its Created event fires.
 */
#include "KeyConfigWindow.h"

#include "Appl.h"
#include "ApplPreferences.h"
#include "GameField.h"
#include "GameKeyConfig.h"
#include "MainWindow.h"
#include "PeriodicTimer.h"
#include "PropertyValue.h"
#include "PushButton.h"
#include "SettingsLayout.h"
#include "Strings.h"

using namespace fw;

namespace {

// Every button is 40 by 20 at left 105; only the caption, tab index, top and name vary.
void ApplyButtonRecord(PushButton& b, const char* caption, Int32 tabIndex, Int32 top, const char* name) {
    ApplyRecord(b, {{"InitialParent", String()},
                    {"Underline", false},
                    {"Italic", false},
                    {"Bold", false},
                    {"TextFont", String("System")},
                    {"ButtonStyle", 0},
                    {"AutoDeactivate", true},
                    {"HelpTag", String()},
                    {"Visible", true},
                    {"Enabled", true},
                    {"Cancel", false},
                    {"Default", false},
                    {"Caption", String(caption)},
                    {"TabStop", true},
                    {"TabIndex", tabIndex},
                    {"TabPanelIndex", 0},
                    {"LockBottom", false},
                    {"LockRight", false},
                    {"LockTop", false},
                    {"LockLeft", false},
                    {"Height", 20},
                    {"Width", 40},
                    {"Top", top},
                    {"Left", 105},
                    {"Index", NoIndex},
                    {"Name", String(name)}});
}

}  // namespace

KeyConfigWindow::KeyConfigWindow() = default;

KeyConfigWindow::~KeyConfigWindow() = default;

void KeyConfigWindow::Layout() {
    // Fixed at 150 by 100 on a grey background. The 100 by 100 view fills the left part, and the
    // buttons stand in the strip from left 105.
    ApplyRecord(*this, {{"Placement", 0},
                        {"Width", 150},
                        {"Height", 100},
                        {"MinWidth", 150},
                        {"MinHeight", 100},
                        {"MaxWidth", 150},
                        {"MaxHeight", 100},
                        {"Frame", 2},
                        {"Composite", false},
                        {"HasBackColor", true},
                        {"BackColor", 0xBABABA},
                        {"Title", String("操作キーの設定")},
                        {"Visible", true},
                        {"FullScreen", false},
                        {"MenuBarVisible", true},
                        {"CloseButton", false},
                        {"Resizeable", false},
                        {"LiveResize", true},
                        {"MaximizeButton", false},
                        {"MinimizeButton", false},
                        {"MacProcID", 0}});
}

void KeyConfigWindow::CreateControls() { _CreateControls0(); }

void KeyConfigWindow::_CreateControls0() {
    {
        AddControl(New<GameKeyConfig>(), "TheKeyConfig");
        Ref<GameKeyConfig> c = TheKeyConfig();
        ApplyRecord(*c, {{"InitialParent", String()},
                         {"EraseBackground", true},
                         {"DoubleBuffer", false},
                         {"AcceptTabs", false},
                         {"AcceptFocus", false},
                         {"UseFocusRing", false},
                         {"Enabled", true},
                         {"AutoDeactivate", true},
                         {"HelpTag", String()},
                         {"Visible", true},
                         {"TabStop", false},
                         {"TabIndex", 0},
                         {"TabPanelIndex", 0},
                         {"LockBottom", false},
                         {"LockRight", false},
                         {"LockTop", false},
                         {"LockLeft", false},
                         {"Height", 100},
                         {"Width", 100},
                         {"Top", 0},
                         {"Left", 0},
                         {"Index", NoIndex},
                         {"Name", String("TheKeyConfig")}});
        // Created is bound after the record, and its handler makes the view's offscreen buffer.
        c->Created = [this, v = c.get()] { TheKeyConfig_Created(*v); };
    }
    {
        AddControl(New<PeriodicTimer>(), "ConfigHeltz");
        Ref<PeriodicTimer> t = ConfigHeltz();
        t->SetPeriod(20);
        t->SetMode(0);
        // Each tick passes a loadRate, which the handler ignores. The closure holds the raw timer
        // pointer, not a Ref.
        t->PeriodicAction = [this, v = t.get()](Int32 loadRate) { ConfigHeltz_PeriodicAction(*v, loadRate); };
    }
    // A pointer to member in each row lets one loop create all three buttons and bind each one to
    // its own handler.
    struct ButtonRow {
        const char* name;
        const char* caption;
        Int32 tabIndex, top;
        void (KeyConfigWindow::*handler)(PushButton&);
    };
    // The tops are 70, 40 and 10, so OkButton sits lowest and ResetButton highest, while the tab
    // order runs 2, 3, 4 in the listed order.
    const ButtonRow buttons[] = {
        {"OkButton", "設定", 2, 70, &KeyConfigWindow::OkButton_Action},
        {"CancelButton", "取消", 3, 40, &KeyConfigWindow::CancelButton_Action},
        {"ResetButton", "標準", 4, 10, &KeyConfigWindow::ResetButton_Action},
    };
    for (const ButtonRow& row : buttons) {
        AddControl(New<PushButton>(), row.name);
        ControlAs<PushButton>(row.name)->SetTextUnit(0);
        ControlAs<PushButton>(row.name)->SetTextSize(12);
        Ref<PushButton> b = ControlAs<PushButton>(row.name);
        ApplyButtonRecord(*b, row.caption, row.tabIndex, row.top, row.name);
        // The member pointer is copied into the closure, and (this->*h)(*v) calls it on this
        // window with the button itself as sender.
        b->Action = [this, v = b.get(), h = row.handler] { (this->*h)(*v); };
    }
}

Ref<GameKeyConfig> KeyConfigWindow::TheKeyConfig() const { return ControlAs<GameKeyConfig>("TheKeyConfig"); }
Ref<PeriodicTimer> KeyConfigWindow::ConfigHeltz() const { return ControlAs<PeriodicTimer>("ConfigHeltz"); }
Ref<PushButton> KeyConfigWindow::OkButton() const { return ControlAs<PushButton>("OkButton"); }
Ref<PushButton> KeyConfigWindow::CancelButton() const { return ControlAs<PushButton>("CancelButton"); }
Ref<PushButton> KeyConfigWindow::ResetButton() const { return ControlAs<PushButton>("ResetButton"); }

void KeyConfigWindow::TheKeyConfig_Created(GameKeyConfig& sender) { sender.CreateOffscreen(8, true); }

void KeyConfigWindow::ConfigHeltz_PeriodicAction(PeriodicTimer& /*sender*/, Int32 /*loadRate*/) {
    TheKeyConfig()->ConfigStep();
}

void KeyConfigWindow::OkButton_Action(PushButton& /*sender*/) {
    // The codes are read in index order 0 to 3 and passed on in that order, the same order
    // Event_Open reads them from KeyCodes.
    Int32 code[4];
    for (Int32 i = 0; i < 4; ++i) code[i] = TheKeyConfig()->GetKeyCode(i);
    MainWindow()->TheGameField()->SetKeyCode(code[0], code[1], code[2], code[3]);
    const auto& fields = SettingsLayout::KeyCodes;
    String part[4];
    String s;
    bool allFit = true;
    for (Int32 i = 0; i < 4; ++i) {
        // "000" zero-pads, so 7 becomes "007" and 126 stays "126". LenB counts bytes, which are
        // compared with each field's Length.
        part[i] = Format(code[i], "000");
        allFit = allFit && LenB(part[i]) == fields[i].Length;
        s += part[i];
    }
    if (allFit) {
        // When all four fit, the joined string (for example "123124125126") is written in one call
        // from the first field's position, which relies on the four fields lying back to back.
        App()->ItsPrefs->SetPartData(s, fields[0].Position);
    } else {
        // A code read from a hand-edited file ("-05") formats wider than its
        // three bytes; joined, it would shift the other codes and overwrite
        // the record. Each code that fits goes to its own place instead.
        for (Int32 i = 0; i < 4; ++i)
            if (LenB(part[i]) == fields[i].Length) App()->ItsPrefs->SetPartData(part[i], fields[i].Position);
    }
    // Closes only after both the game field and the preferences store have the new codes.
    Close();
}

void KeyConfigWindow::CancelButton_Action(PushButton& /*sender*/) { Close(); }

// Changes only the view; nothing reaches the game field or the preferences unless OkButton
// follows.
void KeyConfigWindow::ResetButton_Action(PushButton& /*sender*/) { TheKeyConfig()->SetKeyCode(123, 124, 125, 126); }

void KeyConfigWindow::Event_Open() {
    Int32 code[4];
    for (Int32 i = 0; i < 4; ++i)
        code[i] = SettingsLayout::ReadNumber(*App()->ItsPrefs, SettingsLayout::KeyCodes[i]);
    TheKeyConfig()->SetKeyCode(code[0], code[1], code[2], code[3]);
    // The timer is prepared and started after the view has its codes, so the first ConfigStep sees
    // the stored codes.
    ConfigHeltz()->Setup(20, 100);
    ConfigHeltz()->TimerStart(0);
}

// The class keyword names the type, which this same-named function would otherwise hide.
Ref<class KeyConfigWindow> KeyConfigWindow() { return Window::Implicit<class KeyConfigWindow>(); }
