/*
 * Builds the help window: a fixed 400 by 370 frame holding a six-tab panel, with one read-only,
 * multiline text area per tab, each filled from the HelpText table. The tab titles come from a
 * CR-separated TabDefinition string. The text areas are tied to their tabs by TabPanelIndex 1 to
 * 6, so the number of titles, table entries and loop passes must match. A FileClose menu handler
 * closes the window, and Event_EnableMenuItems enables that item while this window is in front.
 */
#include "HelpWindow.h"

#include <functional>

#include "Menu.h"
#include "MenuItem.h"
#include "PropertyValue.h"
#include "TabPanel.h"
#include "TextArea.h"

using namespace fw;

namespace {

// The help texts: CR line breaks, paragraphs opened with U+3000.
// Tab 1.
const char* const HelpText1 =
    "　輪の内側でボールが輪に跳ね返りながら動いています。輪を移動してボールの動きをコントロールし、的を狙ってください。\r"
    "\r"
    "　ボールが輪に当たると、ボールの動く方向のみが変わり速さは不変です。輪の移動速度も跳ね返る結果には影響しません。\r"
    "\r"
    "　的は16個のランプで、点灯したランプの上をボールが通過するとランプが消えて得点が入ります。\r"
    "　ボールは的をかすった程度では当たりになりません。ボールが的の領域の上に完全に入ってしまう必要があります。\r"
    "\r"
    "　的はランダムに２個点灯します。２個の的を消してしまうと、次にボールが輪に跳ね返った時に、ランダムに２個点灯します。\r"
    "\r"
    "　ボールには最初80の寿命があって、壁に跳ね返るたびに１ずつ減り、的を２個消すたびに２ずつ増えます。\r"
    "　寿命が０になるとボールは消えてゲーム終了になります。\r"
    "\r"
    "　的を消した時の得点は、的が点灯した時に10点で、ボールが輪に跳ね返るたびに１ずつ減っていきますが、最少の１より少なくはなりません。\r";

// Tab 2.
const char* const HelpText2 =
    "　「ゲーム」メニューの「開始」を選ぶと、ゲーム開始です。\r"
    "\r"
    "　上下左右の矢印キーで輪を移動します。このキーの組合せは操作キー設定のダイアログで変更可能です。\r"
    "　「ゲーム」メニューの「操作キーの設定...」を選ぶと、操作キー設定のダイアログが開きます。設定したいキーの文字にマウスポインタを合わせて対応するキーを押してください。\r"
    "\r"
    "　「ゲーム」メニューの「高速処理」にチェックを付けると、動作速度が速くなります。WindowsXP版でのみ効果が有ります。\r"
    "\r"
    "　「ゲーム」メニューの「効果音」で音量を調節できます。";

// Tab 3.
const char* const HelpText3 =
    "　「Zorvelo」はボールを的に当てるゲームです。\r"
    "\r"
    "　丸い輪でボールを跳ね返してコントロールするので、慣れるまでは思うようにボールが動かすのが難しいです。慣れれば、そこそこコントロールできるようになるので、最初は気長に練習してみてください。\r"
    "\r"
    "　高速処理はWindowsXP版で動作が遅くなる現象に対応したものです。MacOSXでは効果が無いので規定値のオフのままにしておいてください。Windowsでもオフにして動作速度の低下が無いようならオフにしておく事が望ましいです。\r"
    "\r"
    "　2012年6月　Quorvatech\r";

// Tab 4.
const char* const HelpText4 =
    "2012.06.02　10.0.0\r"
    "　　　　　Mac OS X版を作り直しました。\r"
    "　　　　　操作キーの設定ダイアログを追加しました。\r"
    "　　　　　効果音の音量を調節できるようにしました。\r"
    "2006.03.18　1.1.0\r"
    "　　　　　高速処理を追加しました。\r"
    "　　　　　得点の計算を見直しました。\r"
    "2005.11.05　1.0.0\r"
    "　　　　　最初の公開版です。\r";

// Tab 5.
const char* const HelpText5 =
    "　\r"
    "\r"
    "　\r";

// Tab 6.
const char* const HelpText6 =
    "このゲームは次の製品を使って作りました。\r"
    "\r"
    "Qt 6.4 / The Qt Company\r"
    "SDL2 2.26 / SDL Community\r"
    "Boost.Context 1.74 / Boost Community\r"
    "GCC 12.2 / GNU Project\r"
    "CMake 3.25 / Kitware\r"
    "\r"
    "Debian GNU/Linux 12 / Debian Project\r";

// The creation loop reads this table at n - 1, so reordering the entries moves texts to other
// tabs.
const char* const HelpText[6] = {HelpText1, HelpText2, HelpText3, HelpText4, HelpText5, HelpText6};

}  // namespace

HelpWindow::HelpWindow() = default;

HelpWindow::~HelpWindow() = default;

void HelpWindow::Layout() {
    // Frame 0, with the close and minimize buttons shown, unlike the About box's frame 2 with
    // none. The size is locked by equal min and max values.
    ApplyRecord(*this, {{"Placement", 1},
                        {"Width", 400},
                        {"Height", 370},
                        {"MinWidth", 400},
                        {"MinHeight", 370},
                        {"MaxWidth", 400},
                        {"MaxHeight", 370},
                        {"Frame", 0},
                        {"Composite", false},
                        {"HasBackColor", true},
                        {"BackColor", 0xFFFFFF},
                        {"Title", String("Zorveloの説明")},
                        {"Visible", true},
                        {"FullScreen", false},
                        {"MenuBarVisible", true},
                        {"CloseButton", true},
                        {"Resizeable", false},
                        {"LiveResize", true},
                        {"MaximizeButton", false},
                        {"MinimizeButton", true},
                        {"MacProcID", 0}});
}

void HelpWindow::CreateControls() { _CreateControls0(); }

void HelpWindow::_CreateControls0() {
    AddControl(New<TabPanel>(), "TabPanel1");
    TabPanel1()->SetTextUnit(0);
    TabPanel1()->SetTextSize(9);
    // TabDefinition lists six titles split by CR, and Value 0 opens the first tab. The panel is
    // 400 wide and 369 high from top 1, and each text area (left 6, top 23, 388 by 342) fits
    // inside it: 6 + 388 = 394 and 23 + 342 = 365.
    ApplyRecord(*TabPanel1(), {{"InitialParent", String()},
                               {"Underline", false},
                               {"Italic", false},
                               {"Bold", false},
                               {"TextFont", String("System")},
                               {"Enabled", true},
                               {"AutoDeactivate", true},
                               {"HelpTag", String()},
                               {"Visible", true},
                               {"Value", 0},
                               {"SmallTabs", true},
                               {"TabDefinition", String("目的\r操作\r解説\r履歴\r使用条件\r感謝")},
                               {"TabStop", true},
                               {"TabIndex", 0},
                               {"TabPanelIndex", 0},
                               {"LockBottom", false},
                               {"LockRight", false},
                               {"LockTop", false},
                               {"LockLeft", false},
                               {"Height", 369},
                               {"Width", 400},
                               {"Top", 1},
                               {"Left", 0},
                               {"Index", NoIndex},
                               {"Name", String("TabPanel1")}});

    // n runs 1 to 6 and serves both as the name suffix (EditField1 to EditField6, matching the
    // accessors) and as TabPanelIndex. HelpText is read at n - 1 because the table starts at 0.
    for (Int32 n = 1; n <= 6; ++n) {
        // For n = 3 this gives "EditField3", which is used both as the lookup key and as the Name
        // property.
        const String name = "EditField" + std::to_string(n);
        AddControl(New<TextArea>(), name);
        ControlAs<TextArea>(name)->SetTextUnit(0);
        ControlAs<TextArea>(name)->SetTextSize(12);
        // InitialParent "TabPanel1" with TabPanelIndex n puts the area on tab n. ReadOnly keeps
        // the text fixed, while the vertical scrollbar still lets long texts scroll.
        ApplyRecord(*ControlAs<TextArea>(name), {{"InitialParent", String("TabPanel1")},
                                                 {"DataField", String()},
                                                 {"DataSource", String()},
                                                 {"AutomaticallyCheckSpelling", false},
                                                 {"Alignment", 0},
                                                 {"AcceptTabs", false},
                                                 {"LimitText", 0},
                                                 {"ReadOnly", true},
                                                 {"Mask", String()},
                                                 {"Text", String(HelpText[n - 1])},
                                                 {"Underline", false},
                                                 {"Italic", false},
                                                 {"Bold", false},
                                                 {"TextFont", String("System")},
                                                 {"HideSelection", true},
                                                 {"AutoDeactivate", true},
                                                 {"HelpTag", String()},
                                                 {"Visible", true},
                                                 {"Format", String()},
                                                 {"Enabled", true},
                                                 {"BackColor", 0xFFFFFF},
                                                 {"TextColor", 0x000000},
                                                 {"UseFocusRing", false},
                                                 {"Styled", false},
                                                 {"ScrollbarVertical", true},
                                                 {"ScrollbarHorizontal", false},
                                                 {"Multiline", true},
                                                 {"Border", true},
                                                 {"TabStop", true},
                                                 {"TabIndex", 0},
                                                 {"TabPanelIndex", n},
                                                 {"LockBottom", false},
                                                 {"LockRight", false},
                                                 {"LockTop", false},
                                                 {"LockLeft", false},
                                                 {"Height", 342},
                                                 {"Width", 388},
                                                 {"Top", 23},
                                                 {"Left", 6},
                                                 {"Index", NoIndex},
                                                 {"Name", name}});
    }
}

// Each accessor looks its control up by the name given to AddControl, so it is only meaningful
// after CreateControls has run.
Ref<TabPanel> HelpWindow::TabPanel1() const { return ControlAs<TabPanel>("TabPanel1"); }
Ref<TextArea> HelpWindow::EditField1() const { return ControlAs<TextArea>("EditField1"); }
Ref<TextArea> HelpWindow::EditField2() const { return ControlAs<TextArea>("EditField2"); }
Ref<TextArea> HelpWindow::EditField3() const { return ControlAs<TextArea>("EditField3"); }
Ref<TextArea> HelpWindow::EditField4() const { return ControlAs<TextArea>("EditField4"); }
Ref<TextArea> HelpWindow::EditField5() const { return ControlAs<TextArea>("EditField5"); }
Ref<TextArea> HelpWindow::EditField6() const { return ControlAs<TextArea>("EditField6"); }

void HelpWindow::AddMenuHandlers() {
    // Routes the FileClose item to the virtual _FileClose_Action, so an override changes what the
    // item does in this window.
    AddMenuHandler("FileClose", std::function<bool()>([this] { return _FileClose_Action(); }));
}

// Enables the close item each time the menus are refreshed with this window in front.
void HelpWindow::Event_EnableMenuItems() { FileClose()->Enable(); }

bool HelpWindow::_FileClose_Action() {
    // Closes the window and returns false, whereas the main window's menu handlers return true.
    Close();
    return false;
}

// The class keyword names the type, which this same-named function would otherwise hide.
Ref<class HelpWindow> HelpWindow() { return Window::Implicit<class HelpWindow>(); }
