/*
 * Tests the help window: its fixed frame, a tab panel whose six tabs each show one read-only text
 * area, the exact texts with CR line breaks, and the Close menu item, which acts only while the
 * help window is in front. Lines splits a text at each CR so that per-line rules can be checked.
 * HelpWindow() returns the open window, with its tab, while it exists, and a new window on the
 * first tab once it has closed. SetUp boots the shell for every test.
 */
#include "ShellTestFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "HelpWindow.h"
#include "Label.h"
#include "Menu.h"
#include "TabPanel.h"
#include "TextArea.h"

using fw::Int32;
using fw::Ref;

namespace {

// U+3000 takes three bytes in UTF-8. The signature size check below counts those bytes.
const std::string Ideo = "\u3000";  // the ideographic space that opens a paragraph

// Byte for byte, as the window must show them.
const std::string Purpose =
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
const std::string Operation =
"　「ゲーム」メニューの「開始」を選ぶと、ゲーム開始です。\r"
    "\r"
    "　上下左右の矢印キーで輪を移動します。このキーの組合せは操作キー設定のダイアログで変更可能です。\r"
    "　「ゲーム」メニューの「操作キーの設定...」を選ぶと、操作キー設定のダイアログが開きます。設定したいキーの文字にマウスポインタを合わせて対応するキーを押してください。\r"
    "\r"
    "　「ゲーム」メニューの「高速処理」にチェックを付けると、動作速度が速くなります。WindowsXP版でのみ効果が有ります。\r"
    "\r"
    "　「ゲーム」メニューの「効果音」で音量を調節できます。";
// Tab 3 up to its closing signature, which is ours to word.
const std::string Commentary =
"　「Zorvelo」はボールを的に当てるゲームです。\r"
    "\r"
    "　丸い輪でボールを跳ね返してコントロールするので、慣れるまでは思うようにボールが動かすのが難しいです。慣れれば、そこそこコントロールできるようになるので、最初は気長に練習してみてください。\r"
    "\r"
    "　高速処理はWindowsXP版で動作が遅くなる現象に対応したものです。MacOSXでは効果が無いので規定値のオフのままにしておいてください。Windowsでもオフにして動作速度の低下が無いようならオフにしておく事が望ましいです。\r"
    "\r";
// Both content lines consist only of the ideographic space, so the paragraph rule still holds for
// this tab.
const std::string Terms = "\u3000\r\r\u3000\r";

// Splits at each CR and drops it, so the result always has one more element than there are CRs.
// Example: "a\r\rb\r" gives "a", "", "b", "".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1)
        lines.push_back(text.substr(start, cr - start));
    lines.push_back(text.substr(start));  // after the last CR ("" when the text ends with one)
    return lines;
}

// rfind from position 0 can only match at the start. An empty prefix is always accepted.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class HelpWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Boot();
    }

    // Area i here is EditField(i+1), which should be ControlAt(i+1) and sit on panel index i+1.
    static std::vector<Ref<fw::TextArea>> Areas(class HelpWindow& w) {
        return {w.EditField1(), w.EditField2(), w.EditField3(), w.EditField4(), w.EditField5(), w.EditField6()};
    }
};

TEST_F(HelpWindowTest, IsAFixedWindowWithSixTabsOfReadOnlyText) {
    Ref<class HelpWindow> w = HelpWindow();
    EXPECT_EQ(w->Title(), "Zorveloの説明");
    EXPECT_EQ(w->Width(), 400);
    EXPECT_EQ(w->Height(), 370);
    EXPECT_EQ(w->MinWidth(), 400);
    EXPECT_EQ(w->MaxHeight(), 370);
    EXPECT_EQ(w->Frame(), 0);
    EXPECT_TRUE(w->CloseButton());
    EXPECT_TRUE(w->MinimizeButton());
    EXPECT_FALSE(w->MaximizeButton());
    EXPECT_FALSE(w->Resizeable());

    Ref<fw::TabPanel> panel = w->TabPanel1();
    EXPECT_EQ(panel->Left(), 0);
    EXPECT_EQ(panel->Top(), 1);
    EXPECT_EQ(panel->Width(), 400);
    EXPECT_EQ(panel->Height(), 369);
    EXPECT_EQ(panel->TextSize(), 9);
    EXPECT_TRUE(panel->SmallTabs());
    const char* captions[] = {"目的", "操作", "解説", "履歴", "使用条件", "感謝"};
    ASSERT_EQ(panel->TabCount(), 6);
    for (Int32 i = 0; i < 6; ++i) EXPECT_EQ(panel->TabCaption(i), captions[i]);
    // The definition joins the six captions with CR and has no trailing CR.
    EXPECT_EQ(panel->TabDefinition(), "目的\r操作\r解説\r履歴\r使用条件\r感謝");

    ASSERT_EQ(w->ControlCount(), 7);
    EXPECT_EQ(w->ControlAt(0)->Name(), "TabPanel1");
    Int32 n = 1;
    for (const Ref<fw::TextArea>& a : Areas(*w)) {
        SCOPED_TRACE(n);
        ASSERT_NE(a, nullptr);
        // Control 0 is the panel, and areas 1 to 6 follow in creation order. Their panel index is
        // 1-based while the panel's Value is 0-based.
        EXPECT_EQ(w->ControlAt(n)->Name(), "EditField" + std::to_string(n)) << "creation order";
        EXPECT_EQ(a->InitialParent(), "TabPanel1");
        EXPECT_EQ(a->TabPanelIndex(), n);
        EXPECT_EQ(a->Left(), 6);
        EXPECT_EQ(a->Top(), 23);
        EXPECT_EQ(a->Width(), 388);
        EXPECT_EQ(a->Height(), 342);
        EXPECT_EQ(a->TextSize(), 12);
        EXPECT_TRUE(a->ReadOnly());
        EXPECT_TRUE(a->Multiline());
        EXPECT_TRUE(a->ScrollbarVertical());
        EXPECT_FALSE(a->ScrollbarHorizontal());
        ++n;
    }
}

TEST_F(HelpWindowTest, TabsShowExactlyTheirOwnTextArea) {
    Ref<class HelpWindow> w = HelpWindow();
    EXPECT_EQ(w->TabPanel1()->Value(), 0) << "a new window shows 目的";
    for (Int32 tab : {0, 3, 5, 1, 4, 2}) {
        w->TabPanel1()->SetValue(tab);
        Int32 n = 1;
        for (const Ref<fw::TextArea>& a : Areas(*w)) {
            // Worked: after SetValue(3), only EditField4 may report itself shown.
            EXPECT_EQ(a->PanelShown(), n == tab + 1) << "tab " << tab << ", EditField" << n;
            ++n;
        }
    }
}

TEST_F(HelpWindowTest, TextsAreExactWithCrBreaks) {
    Ref<class HelpWindow> w = HelpWindow();
    EXPECT_EQ(w->EditField1()->Text(), Purpose);
    EXPECT_EQ(w->EditField2()->Text(), Operation);
    EXPECT_EQ(w->EditField5()->Text(), Terms);

    // Rules every text keeps: no LF; tab 2 alone has no CR after its last
    // line; in tabs 1, 2, 3 and 5 each non-empty line opens with U+3000.
    struct Rule {
        Ref<fw::TextArea> area;
        bool endsWithCr;
        bool paragraphsOpenWithIdeo;
    };
    // Only tab 2 lacks a final CR. Tabs 4 and 6 are exempt from the opening-space rule.
    const Rule rules[] = {{w->EditField1(), true, true},  {w->EditField2(), false, true},
                          {w->EditField3(), true, true},  {w->EditField4(), true, false},
                          {w->EditField5(), true, true},  {w->EditField6(), true, false}};
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.area->Name());
        const std::string text = r.area->Text();
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find('\n'), std::string::npos);
        // back() is safe only because of the non-empty assertion above.
        EXPECT_EQ(text.back() == '\r', r.endsWithCr);
        if (!r.paragraphsOpenWithIdeo) continue;
        for (const std::string& line : Lines(text)) {
            if (line.empty()) continue;
            EXPECT_TRUE(StartsWith(line, Ideo)) << line;
        }
    }
    EXPECT_TRUE(StartsWith(w->EditField3()->Text(), "\u3000「Zorvelo」はボールを的に当てるゲームです。\r\r"));

    // Commentary: every paragraph as written, then one signature line (a
    // paragraph like the others) and the closing CR.
    const std::string commentary = w->EditField3()->Text();
    ASSERT_TRUE(StartsWith(commentary, Commentary)) << commentary;
    // Whatever follows the known paragraphs is the signature. Its only CR must be its last byte,
    // and it must be longer than the ideographic space plus CR, which is 4 bytes, so the line has
    // content.
    const std::string signature = commentary.substr(Commentary.size());
    EXPECT_EQ(signature.find('\r'), signature.size() - 1) << "one line after the paragraphs: " << signature;
    EXPECT_GT(signature.size(), Ideo.size() + 1) << "the signature line is empty";

    // History: three entries, newest first, with three, two and one changes
    // indented by five U+3000; the newest version is the About box's.
    std::vector<std::string> history = Lines(w->EditField4()->Text());
    // History ends with a CR, so the last piece from Lines is empty and is dropped before parsing.
    ASSERT_EQ(history.back(), "");
    history.pop_back();
    // An entry is a dotted year, month and day, then U+3000, then a version with no whitespace.
    // The three groups are joined without dots so that plain string comparison orders the dates.
    const std::regex entry("(\\d{4})\\.(\\d{2})\\.(\\d{2})\u3000(\\S+)");
    const std::string indent = Ideo + Ideo + Ideo + Ideo + Ideo;
    std::vector<std::string> dates, versions;
    std::vector<int> changes;
    for (const std::string& line : history) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) {
            dates.push_back(m[1].str() + m[2].str() + m[3].str());
            versions.push_back(m[4]);
            changes.push_back(0);
        } else {
            ASSERT_FALSE(changes.empty()) << "a change before the first entry: " << line;
            // A change line has exactly five ideographic spaces, not six, followed by some text.
            EXPECT_TRUE(StartsWith(line, indent) && !StartsWith(line, indent + Ideo) && line.size() > indent.size())
                << line;
            ++changes.back();
        }
    }
    // The counts are in listing order, newest entry first.
    EXPECT_THAT(changes, testing::ElementsAre(3, 2, 1));
    ASSERT_EQ(dates.size(), 3u);
    EXPECT_GT(dates[0], dates[1]);
    EXPECT_GT(dates[1], dates[2]);
    Ref<class AboutWindow> about = AboutWindow();
    // The newest entry's version must be the one in the About box's name text.
    EXPECT_EQ(about->AppName()->Text(), "Zorvelo " + versions[0]);
    about->Close();

    // Thanks: a heading, an empty line, five "product version / maker"
    // lines, an empty line and the platform with its maker.
    std::vector<std::string> thanks = Lines(w->EditField6()->Text());
    // Ten pieces means nine CRs, and the last piece is the empty remainder after the final CR.
    ASSERT_EQ(thanks.size(), 10u);
    EXPECT_FALSE(thanks[0].empty());
    EXPECT_EQ(thanks[1], "");
    // A product line is a name, a space, a version beginning with a digit, " / ", and a maker.
    const std::regex product(".+ [0-9][^ ]* / .+");
    for (int i = 2; i < 7; ++i) EXPECT_TRUE(std::regex_match(thanks[i], product)) << thanks[i];
    // Among them the three libraries the program links, at the versions
    // (major.minor) it is built with.
    for (const std::string library :
         {"Qt " ZORVELO_QT_VERSION, "SDL2 " ZORVELO_SDL2_VERSION, "Boost.Context " ZORVELO_BOOST_VERSION}) {
        EXPECT_EQ(std::count_if(thanks.begin() + 2, thanks.begin() + 7,
                                [&](const std::string& line) { return StartsWith(line, library + " / "); }),
                  1)
            << library;
    }
    EXPECT_EQ(thanks[7], "");
    EXPECT_NE(thanks[8].find(" / "), std::string::npos);
    EXPECT_EQ(thanks[9], "");
    // Unlike tabs 1, 2, 3 and 5, no line of this tab starts with U+3000.
    for (const std::string& line : thanks) EXPECT_FALSE(StartsWith(line, Ideo)) << line;
}

TEST_F(HelpWindowTest, CloseItemWorksOnlyWhileTheHelpWindowIsInFront) {
    Ref<fw::MenuItem> close = FileClose();
    ASSERT_NE(close, nullptr);
    fw::MenuBar::UpdateMenus();
    EXPECT_FALSE(close->Enabled()) << "only the main window open";
    // With the item disabled, the shortcut is refused and the main window stays open.
    EXPECT_FALSE(fw::MenuBar::PressShortcut("Cmd+W")) << "a disabled item is not chosen";
    EXPECT_TRUE(main->IsOpen());

    struct Case {
        const char* how;
        bool (*choose)();
    };
    // The shortcut route fires without a refresh. The menu route refreshes the enabled state
    // before choosing.
    const Case cases[] = {
        {"shortcut", [] { return fw::MenuBar::PressShortcut("Cmd+W"); }},
        {"menu", [] {
             fw::MenuBar::UpdateMenus();
             return fw::MenuBar::ChooseItem(FileClose());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Ref<class HelpWindow> w = HelpWindow();
        w->Show();
        ASSERT_EQ(fw::Window::Front(), Ref<fw::Window>(w));
        fw::MenuBar::UpdateMenus();
        EXPECT_TRUE(close->Enabled());
        c.choose();
        EXPECT_TRUE(w->IsClosed());
        // Only the help window closes. The main window stays open through both routes.
        EXPECT_TRUE(main->IsOpen()) << "the help window alone closes";
        fw::MenuBar::UpdateMenus();
        EXPECT_FALSE(close->Enabled());
        // Pending close work is flushed so the next case gets a new help window. Only main is left
        // at the end.
        fw::EventLoop::ProcessPending();
    }
    EXPECT_EQ(fw::Window::WindowCount(), 1);
}

TEST_F(HelpWindowTest, AskingAgainShowsTheSameWindowWithItsTab) {
    Ref<class HelpWindow> w = HelpWindow();
    w->Show();
    w->TabPanel1()->SetValue(3);
    // Raising main does not affect the reuse: the same window comes back, still on tab 3, and no
    // third window appears.
    main->BringToFront();
    Ref<class HelpWindow> again = HelpWindow();
    again->Show();
    EXPECT_EQ(again, w);
    EXPECT_EQ(fw::Window::WindowCount(), 2);
    EXPECT_EQ(again->TabPanel1()->Value(), 3);
    // Called directly, the close handler returns false yet still closes the window. A later
    // request then builds a new window on tab 0.
    EXPECT_FALSE(w->_FileClose_Action()) << "the close handler reports False";
    EXPECT_TRUE(w->IsClosed());
    Ref<class HelpWindow> fresh = HelpWindow();
    EXPECT_NE(fresh, w);
    EXPECT_EQ(fresh->TabPanel1()->Value(), 0);
}

}  // namespace
