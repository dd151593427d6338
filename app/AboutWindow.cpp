/*
 * Builds the About box. Layout gives it a fixed 200 by 80 white frame with no buttons.
 * CreateControls adds two labels, an icon canvas and the target-system badge; each control is set
 * up through a property record after AddControl registers it under a name. The accessors fetch
 * each control back by that same name, so the string passed to AddControl, the "Name" property and
 * the accessor's string must agree. The icon swaps between two pictures as the pointer enters and
 * leaves it, and any key or mouse press closes the box.
 */
#include "AboutWindow.h"

#include "Canvas.h"
#include "Label.h"
#include "Picture.h"
#include "PropertyValue.h"
#include "Resources.h"
#include "TargetSystemDisplay.h"

using namespace fw;

namespace {

// Sets every property a label on this form uses in one record. Only the text, tab index, width,
// position and name vary; the rest is fixed, such as height 16, the system font and Selectable
// off.
void ApplyLabelRecord(Label& l, const char* text, Int32 tabIndex, Int32 width, Int32 top, Int32 left,
                      const char* name) {
    ApplyRecord(l, {{"InitialParent", String()},
                    {"DataField", String()},
                    {"DataSource", String()},
                    {"Underline", false},
                    {"Italic", false},
                    {"Bold", false},
                    {"TextFont", String("System")},
                    {"AutoDeactivate", true},
                    {"HelpTag", String()},
                    {"Transparent", false},
                    {"Selectable", false},
                    {"Visible", true},
                    {"Enabled", true},
                    {"Multiline", false},
                    {"TextColor", 0x000000},
                    {"TextAlign", 0},
                    {"Text", String(text)},
                    {"TabIndex", tabIndex},
                    {"TabPanelIndex", 0},
                    {"LockBottom", false},
                    {"LockRight", false},
                    {"LockTop", false},
                    {"LockLeft", false},
                    {"Height", 16},
                    {"Width", width},
                    {"Top", top},
                    {"Left", left},
                    {"Index", NoIndex},
                    {"Name", String(name)},
                    {"TabStop", true}});
}

// The canvas counterpart of the label helper. It also takes a height, and it keeps the canvas out
// of tab and focus handling with TabStop and AcceptFocus false.
void ApplyCanvasRecord(Canvas& c, Int32 tabIndex, Int32 height, Int32 width, Int32 top, Int32 left,
                       const char* name) {
    ApplyRecord(c, {{"InitialParent", String()},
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
                    {"TabIndex", tabIndex},
                    {"TabPanelIndex", 0},
                    {"LockBottom", false},
                    {"LockRight", false},
                    {"LockTop", false},
                    {"LockLeft", false},
                    {"Height", height},
                    {"Width", width},
                    {"Top", top},
                    {"Left", left},
                    {"Index", NoIndex},
                    {"Name", String(name)}});
}

}  // namespace

AboutWindow::AboutWindow() = default;

AboutWindow::~AboutWindow() = default;

void AboutWindow::Layout() {
    // The min and max sizes equal the size, and Resizeable is false, so the box stays 200 by 80.
    ApplyRecord(*this, {{"Placement", 1},
                        {"Width", 200},
                        {"Height", 80},
                        {"MinWidth", 200},
                        {"MinHeight", 80},
                        {"MaxWidth", 200},
                        {"MaxHeight", 80},
                        {"Frame", 2},
                        {"Composite", false},
                        {"HasBackColor", true},
                        {"BackColor", 0xFFFFFF},
                        {"Title", String("Zorveloについて")},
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

void AboutWindow::CreateControls() { _CreateControls0(); }

// Each accessor call looks the control up again by name, so the size and text calls must follow
// AddControl. Example: AppName sits at left 64, top 24, 100 wide, which is to the right of the
// 32-pixel icon at left 16 (16 + 32 = 48).
void AboutWindow::_CreateControls0() {
    AddControl(New<Label>(), "AppName");
    AppName()->SetTextUnit(0);
    AppName()->SetTextSize(12);
    ApplyLabelRecord(*AppName(), "Zorvelo 10.0.0", 0, 100, 24, 64, "AppName");

    AddControl(New<Label>(), "AppCopy");
    AppCopy()->SetTextUnit(0);
    AppCopy()->SetTextSize(12);
    ApplyLabelRecord(*AppCopy(), "Copyright © 2012 Quorvatech", 1, 180, 56, 16, "AppCopy");

    AddControl(New<Canvas>(), "AppIcon");
    // The icon starts with the same plain picture that AppIcon_MouseExit restores, so leaving
    // without entering changes nothing visible.
    AppIcon()->SetBackdrop(IconPict());
    ApplyCanvasRecord(*AppIcon(), 2, 32, 32, 16, 16, "AppIcon");
    Ref<Canvas> icon = AppIcon();
    // The closures capture the raw canvas pointer rather than the Ref, so they hold no extra
    // reference to the control they are stored on.
    icon->MouseExit = [this, v = icon.get()] { AppIcon_MouseExit(*v); };
    icon->MouseEnter = [this, v = icon.get()] { AppIcon_MouseEnter(*v); };

    AddControl(New<TargetSystemDisplay>(), "TheTargetSystemDisplay");
    // The badge is 16 by 8 at left 180, top 3, in the top right corner of the 200-wide box: 180 +
    // 16 = 196.
    ApplyCanvasRecord(*TheTargetSystemDisplay(), 3, 8, 16, 3, 180, "TheTargetSystemDisplay");
}

Ref<Label> AboutWindow::AppName() const { return ControlAs<Label>("AppName"); }
Ref<Label> AboutWindow::AppCopy() const { return ControlAs<Label>("AppCopy"); }
Ref<Canvas> AboutWindow::AppIcon() const { return ControlAs<Canvas>("AppIcon"); }
Ref<TargetSystemDisplay> AboutWindow::TheTargetSystemDisplay() const {
    return ControlAs<TargetSystemDisplay>("TheTargetSystemDisplay");
}

void AboutWindow::AppIcon_MouseExit(Canvas& sender) { sender.SetBackdrop(IconPict()); }

void AboutWindow::AppIcon_MouseEnter(Canvas& sender) { sender.SetBackdrop(QuorvatechPict()); }

// The key value is ignored; every key closes the box.
bool AboutWindow::Event_KeyDown(const String& /*key*/) {
    Close();
    return false;
}

bool AboutWindow::Event_MouseDown(Int32 /*x*/, Int32 /*y*/) {
    Close();
    return false;
}

// The class keyword names the type, which this function of the same name would otherwise hide.
Ref<class AboutWindow> AboutWindow() { return Window::Implicit<class AboutWindow>(); }
