// Renders a small demo (a window with a canvas, a menu with a shortcut and
// a check mark, a modal dialog with a button) to PNG files for a visual check.
// The images go to $GUI_DEMO_DIR and stay there; without it, to a new
// temporary folder that the test removes again.

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Application.h"
#include "Canvas.h"
#include "EventLoop.h"
#include "Label.h"
#include "MenuBar.h"
#include "PushButton.h"
#include "TempFolder.h"
#include "WidgetHandle.h"
#include "Window.h"

using namespace fw;

namespace {

// Where the images go; `scratch` holds the folder made when none is named.
std::filesystem::path DemoDir(std::optional<TempFolder>& scratch) {
    if (const char* env = std::getenv("GUI_DEMO_DIR")) {
        std::filesystem::create_directories(env);
        return env;
    }
    scratch.emplace("zorvelo-gui-demo");
    return scratch->Path();
}

Ref<MenuItem> Item(const String& name, const String& text, const String& shortcut = "") {
    auto i = New<MenuItem>(text);
    i->SetName(name);
    i->SetKeyboardShortcut(shortcut);
    return i;
}

}  // namespace

TEST(GuiDemo, RendersWindowMenuAndModalDialog) {
    auto app = New<Application>();
    auto bar = New<MenuBar>();
    bar->Append(Item("Game", "ゲーム"));
    bar->Child("Game")->Append(Item("Start", "開始", "Cmd+T"));
    bar->Child("Game")->Append(Item("Sep", "-"));
    bar->Child("Game")->Append(Item("Fast", "高速処理"));
    bar->Append(Item("Help", "help"));
    app->SetMenuBar(bar);
    app->EnableMenuItems = [&] { bar->Lookup("Fast")->SetChecked(true); };
    Application::SetCurrent(app);
    app->Start();

    auto main = New<Window>();
    main->SetWidth(200);
    main->SetHeight(150);
    main->SetTitle("Zorvelo");
    main->SetMenuBar(bar);
    main->Construct();
    auto canvas = New<Canvas>();
    canvas->SetWidth(200);
    canvas->SetHeight(150);
    main->AddControl(canvas, "Field");
    Ref<Picture> ball = Picture::Create(20, 20, 32);
    ball->Graphics()->SetForeColor(0xFFFFFF);
    ball->Graphics()->FillRect(0, 0, 20, 20);
    ball->Graphics()->SetForeColor(0xD02020);
    ball->Graphics()->FillRect(5, 5, 10, 10);
    ball->SetTransparent(1);
    canvas->Paint = [&](Graphics& g) {
        g.SetForeColor(0x203060);
        g.FillRect(0, 0, g.Width(), g.Height());
        for (Int32 i = 0; i < 4; ++i) g.DrawPicture(ball, 20 + 40 * i, 60);
        g.SetForeColor(0xFFFFFF);
        g.SetTextSize(14);
        g.DrawString("Zorvelo 操作キー", 10, 30);
    };
    main->UpdateNow();
    EventLoop::ProcessPending();
    QImage shot = main->NativeWidget()->grab().toImage();
    std::optional<TempFolder> scratch;
    auto dir = DemoDir(scratch);
    ASSERT_TRUE(shot.save(QString::fromStdString((dir / "main.png").string())));

    // The Game menu, opened as the user would (the update sets the mark).
    auto* qbar = main->NativeWidget()->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    QMenu* game = qbar->actions()[0]->menu();
    game->popup(main->NativeWidget()->mapToGlobal(QPoint(0, 20)));
    EventLoop::ProcessPending();
    QImage menuShot = game->grab().toImage();
    game->hide();
    ASSERT_TRUE(menuShot.save(QString::fromStdString((dir / "menu.png").string())));
    EXPECT_TRUE(bar->Lookup("Fast")->Checked());

    // A modal dialog with a button that closes it.
    auto dialog = New<Window>();
    dialog->SetFrame(2);
    dialog->SetWidth(150);
    dialog->SetHeight(100);
    dialog->SetHasBackColor(true);
    dialog->SetBackColor(0xBABABA);
    dialog->SetTitle("操作キーの設定");
    dialog->Construct();
    auto label = New<Label>();
    label->SetLeft(10);
    label->SetTop(10);
    label->SetWidth(90);
    label->SetHeight(16);
    label->SetTextSize(12);
    label->SetText("標準に戻す");
    dialog->AddControl(label, "Text");
    auto ok = New<PushButton>();
    ok->SetLeft(105);
    ok->SetTop(70);
    ok->SetWidth(40);
    ok->SetHeight(20);
    ok->SetTextSize(12);
    ok->SetCaption("設定");
    dialog->AddControl(ok, "OkButton");
    ok->Action = [&] { dialog->Close(); };
    QImage dialogShot;
    QTimer::singleShot(0, [&] {
        dialogShot = dialog->NativeWidget()->grab().toImage();
        ok->Push();
    });
    dialog->ShowModal();
    EXPECT_TRUE(dialog->IsClosed());
    ASSERT_TRUE(dialogShot.save(QString::fromStdString((dir / "dialog.png").string())));
    EXPECT_EQ(dialogShot.pixel(2, 50) & 0xFFFFFF, 0xBABABAu);

    main->CloseForQuit();
    Application::SetCurrent(nullptr);
    EventLoop::ProcessPending();
    EventLoop::ClearQuit();
}
